// A z-buffered, flat-shaded software rendering of the tank model for the icon.
#include "tools/IconGenerator.h"

#include "tools/TankModelGenerator.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Each icon is drawn this many times larger and halved down to its size (4 x 4 samples a pixel).
constexpr int Supersampling = 4;

struct TScreenTriangle {
    TVector3f Corner[3]; // x, y in pixels (y down), z = depth along the view
    TColor Color;
};

// The view: from in front of the tank (its gun points to -z), to its left and above.
struct TView {
    TVector3f Right, Up, Forward;
};

TView IconView() {
    TVector3f toEye = MakeVector3(-0.75f, 0.65f, -1.0f);
    VectorNormalize(toEye);
    TView view;
    view.Forward = VectorScale(toEye, -1.0f);
    view.Right = VectorCross(view.Forward, MakeVector3(0, 1, 0));
    VectorNormalize(view.Right);
    view.Up = VectorCross(view.Right, view.Forward);
    return view;
}

bool Contains(const std::string& name, const char* part) {
    std::string lower = name;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    return lower.find(part) != std::string::npos;
}

// Sand for hull and turret, dark grey for the tracks and wheels; lit from the upper left.
std::vector<TScreenTriangle> ShadedTriangles(const TModel& model, const TView& view) {
    const TColor sand{0.78f, 0.67f, 0.46f, 1.0f};
    const TColor rubber{0.24f, 0.23f, 0.22f, 1.0f};
    TVector3f light = MakeVector3(-0.5f, 1.0f, -0.3f);
    VectorNormalize(light);
    std::vector<TScreenTriangle> triangles;
    for (const TModelMesh& mesh : model.Meshes) {
        const bool dark = Contains(mesh.Name, "track") || Contains(mesh.Name, "wheel");
        for (const TTriangleCorners& face : mesh.Faces) {
            // Vertices are in model space already; a wheel's matrix only names its centre.
            const TVector3f world[3] = {mesh.Vertices[face[0]], mesh.Vertices[face[1]],
                                        mesh.Vertices[face[2]]};
            TVector3f normal =
                VectorCross(VectorSubtract(world[1], world[0]), VectorSubtract(world[2], world[0]));
            VectorNormalize(normal);
            if (VectorDot(normal, view.Forward) > 0) // lit on the side that faces the viewer
                normal = VectorScale(normal, -1.0f);
            const float lambert = std::max(0.0f, VectorDot(normal, light));
            TScreenTriangle triangle;
            triangle.Color = ScaleColor(dark ? rubber : sand, 0.45f + 0.65f * lambert);
            triangle.Color.a = 1.0f;
            for (int i = 0; i < 3; ++i)
                triangle.Corner[i] =
                    MakeVector3(VectorDot(world[i], view.Right), -VectorDot(world[i], view.Up),
                                VectorDot(world[i], view.Forward));
            triangles.push_back(triangle);
        }
    }
    return triangles;
}

// Scales and moves the triangles so that the tank fills 92 % of a size x size picture, centred.
void FitToPicture(std::vector<TScreenTriangle>& triangles, int size) {
    float minX = std::numeric_limits<float>::max(), minY = minX, maxX = -minX, maxY = -minX;
    for (const TScreenTriangle& triangle : triangles)
        for (const TVector3f& corner : triangle.Corner) {
            minX = std::min(minX, corner.x), maxX = std::max(maxX, corner.x);
            minY = std::min(minY, corner.y), maxY = std::max(maxY, corner.y);
        }
    const float scale = 0.92f * static_cast<float>(size) / std::max(maxX - minX, maxY - minY);
    const float offsetX = 0.5f * static_cast<float>(size) - scale * 0.5f * (minX + maxX);
    const float offsetY = 0.5f * static_cast<float>(size) - scale * 0.5f * (minY + maxY);
    for (TScreenTriangle& triangle : triangles)
        for (TVector3f& corner : triangle.Corner)
            corner = MakeVector3(corner.x * scale + offsetX, corner.y * scale + offsetY, corner.z);
}

float EdgeFunction(const TVector3f& a, const TVector3f& b, float x, float y) {
    return (b.x - a.x) * (y - a.y) - (b.y - a.y) * (x - a.x);
}

// Fills every triangle into the picture, the nearest one winning at each pixel centre.
void Rasterise(const std::vector<TScreenTriangle>& triangles, TImage& picture) {
    const int size = picture.Width();
    std::vector<float> depth(static_cast<std::size_t>(size) * size, std::numeric_limits<float>::max());
    for (const TScreenTriangle& triangle : triangles) {
        const TVector3f& a = triangle.Corner[0];
        const TVector3f& b = triangle.Corner[1];
        const TVector3f& c = triangle.Corner[2];
        const float area = EdgeFunction(a, b, c.x, c.y);
        if (std::fabs(area) < 1e-6f)
            continue;
        const int x0 = std::max(0, static_cast<int>(std::floor(std::min({a.x, b.x, c.x}))));
        const int x1 = std::min(size - 1, static_cast<int>(std::ceil(std::max({a.x, b.x, c.x}))));
        const int y0 = std::max(0, static_cast<int>(std::floor(std::min({a.y, b.y, c.y}))));
        const int y1 = std::min(size - 1, static_cast<int>(std::ceil(std::max({a.y, b.y, c.y}))));
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) {
                const float px = static_cast<float>(x) + 0.5f, py = static_cast<float>(y) + 0.5f;
                const float wa = EdgeFunction(b, c, px, py) / area;
                const float wb = EdgeFunction(c, a, px, py) / area;
                const float wc = 1.0f - wa - wb;
                if (wa < 0 || wb < 0 || wc < 0)
                    continue;
                const float z = wa * a.z + wb * b.z + wc * c.z;
                float& nearest = depth[static_cast<std::size_t>(y) * size + x];
                if (z < nearest) {
                    nearest = z;
                    picture.Set(x, y, triangle.Color);
                }
            }
    }
}

} // namespace

std::vector<TIcon> GenerateIcons() {
    const TModel tank = GenerateTankModel();
    const TView view = IconView();
    std::vector<TIcon> icons;
    for (const int size : IconSizes) {
        std::vector<TScreenTriangle> triangles = ShadedTriangles(tank, view);
        FitToPicture(triangles, size * Supersampling);
        TImage picture(size * Supersampling, size * Supersampling, TColor{0, 0, 0, 0});
        Rasterise(triangles, picture);
        for (int factor = Supersampling; factor > 1; factor /= 2)
            picture = picture.Downsampled();
        icons.push_back({size, std::move(picture)});
    }
    return icons;
}
