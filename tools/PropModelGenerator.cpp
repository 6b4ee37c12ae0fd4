// The playground's models, built from flat faces and lathes (see PropModelGenerator.h).
#include "tools/PropModelGenerator.h"

#include "tools/MeshBuilder.h"
#include "tools/TankModelGenerator.h"

#include <cmath>

namespace {

// Segments around a lathe: a barrel reads as round from the camera's usual distance, a shell
// is too small to show more.
constexpr int BarrelSegments = 16;
constexpr int ShellSegments = 10;

TModel SingleMeshModel(TModelMesh mesh, const std::string& texture) {
    TModel model;
    if (!texture.empty())
        model.Textures.push_back(texture);
    model.Meshes.push_back(std::move(mesh));
    ScaleModelPositions(model, 1.0f / TankModelScale);
    return model;
}

TModelMaterial TexturedMaterial(const char* texture) {
    TModelMaterial material;
    material.Color = {0.9f, 0.9f, 0.9f};
    material.TextureFile = texture;
    return material;
}

} // namespace

TModel GenerateCrateModel() {
    // Six faces, each showing the whole crate-side picture (planks inside a frame).
    const float h = 0.5f * CrateSide;
    const TVector3f c[8] = {{-h, -h, -h}, {h, -h, -h}, {h, h, -h}, {-h, h, -h},
                            {-h, -h, h},  {h, -h, h},  {h, h, h},  {-h, h, h}};
    const std::vector<std::vector<TVector3f>> polygons = {{c[0], c[1], c[2], c[3]}, {c[4], c[5], c[6], c[7]},
                                                          {c[0], c[1], c[5], c[4]}, {c[3], c[2], c[6], c[7]},
                                                          {c[0], c[3], c[7], c[4]}, {c[1], c[2], c[6], c[5]}};
    TMeshBuilder builder;
    for (const TFace& face : ConvexSolidFaces(polygons, {0, 0, 0})) {
        // The picture upright on the sides: u across, v down from the top edge.
        const TVector3f normal = face.Normals[0];
        const TVector3f up = std::fabs(normal.y) > 0.5f ? TVector3f{0, 0, 1} : TVector3f{0, 1, 0};
        const TVector3f across = VectorCross(up, normal);
        std::vector<std::array<float, 2>> coords;
        for (const TVector3f& corner : face.Corners)
            coords.push_back(
                {0.5f + VectorDot(corner, across) / CrateSide, 0.5f - VectorDot(corner, up) / CrateSide});
        builder.AddFace(face, coords);
    }
    return SingleMeshModel(builder.Build("crate", {TexturedMaterial(CrateTextureFile)}), CrateTextureFile);
}

TModel GenerateBarrelModel() {
    // A drum with a chamfered rim at each end and two rolling hoops; its axis is y, its middle
    // at the origin. The side takes the picture once around, the ends its lid corner.
    const float r = BarrelRadius, h = BarrelHeight;
    const std::vector<std::array<float, 2>> profile = {{0.0f, r - 0.15f},
                                                       {0.2f, r},
                                                       {0.3f * h - 0.15f, r},
                                                       {0.3f * h, r + 0.08f},
                                                       {0.3f * h + 0.2f, r + 0.08f},
                                                       {0.3f * h + 0.35f, r},
                                                       {0.7f * h - 0.35f, r},
                                                       {0.7f * h - 0.2f, r + 0.08f},
                                                       {0.7f * h, r + 0.08f},
                                                       {0.7f * h + 0.15f, r},
                                                       {h - 0.2f, r},
                                                       {h, r - 0.15f}};
    TMeshBuilder builder;
    for (const TFace& face : LatheFaces({0, -0.5f * h, 0}, {0, 1, 0}, {1, 0, 0}, profile, BarrelSegments)) {
        std::vector<std::array<float, 2>> coords;
        for (std::size_t i = 0; i < face.Corners.size(); ++i) {
            if (face.Kind == TFace::LatheBand)
                // The side: the left three quarters of the picture around, top to bottom.
                coords.push_back({0.75f * face.Around[i], 1.0f - face.Along[i] / h});
            else
                // The lids: the picture's right quarter, a square of bare steel.
                coords.push_back(
                    {0.875f + 0.1f * face.Corners[i].x / r, 0.5f + 0.4f * face.Corners[i].z / r});
        }
        builder.AddFace(face, coords);
    }
    return SingleMeshModel(builder.Build("barrel", {TexturedMaterial(BarrelTextureFile)}), BarrelTextureFile);
}

TModel GenerateShellModel() {
    // A flat base, a straight body with a driving band, and an ogive nose toward -z; the origin
    // lies on the axis near the solid's centroid.
    const float r = ShellRadius, l = ShellLength;
    const std::vector<std::array<float, 2>> profile = {
        {0.0f, r},  {0.25f, r},        {0.3f, r + 0.03f}, {0.45f, r + 0.03f}, {0.5f, r},
        {1.05f, r}, {1.35f, 0.8f * r}, {1.6f, 0.45f * r}, {l, 0.0f}};
    TMeshBuilder builder;
    for (const TFace& face : LatheFaces({0, 0, 0.75f}, {0, 0, -1}, {1, 0, 0}, profile, ShellSegments))
        builder.AddFace(face, std::vector<std::array<float, 2>>(face.Corners.size(), {0.0f, 0.0f}));
    TModelMaterial brass;
    brass.Color = {0.78f, 0.6f, 0.25f};
    brass.Specular = {0.5f, 0.45f, 0.3f};
    TModelMesh mesh = builder.Build("shell", {brass});
    mesh.TexCoords.clear(); // untextured
    return SingleMeshModel(std::move(mesh), "");
}
