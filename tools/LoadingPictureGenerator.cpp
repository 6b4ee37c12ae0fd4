// Loading picture: sky gradient with a sun glow, three hill silhouettes from 1D noise, the
// tank's side view rasterised from its triangles with 4 x 4 samples per pixel, and lettering.
#include "tools/LoadingPictureGenerator.h"

#include "tools/Noise.h"
#include "tools/TextRenderer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace {

// Each ridge layer adds its index to this seed, so the three hills follow different noise.
constexpr std::uint32_t LoadingSeed = 0x10AD1u;
constexpr int Width = LoadingPictureWidth, Height = LoadingPictureHeight;

// Sky stops from the top down: SkyHigh at row 0, SkyMiddle at t = 0.55, SkyLow at t = 1.
const TColor SkyHigh{0.10f, 0.12f, 0.26f};
const TColor SkyMiddle{0.42f, 0.30f, 0.42f};
const TColor SkyLow{0.98f, 0.62f, 0.30f};
const TColor Sun{1.0f, 0.86f, 0.55f};

// Returns a picture row, so a larger noise value lifts the ridge; the noise coordinate is x / 260,
// x / 210 and x / 160 for layers 0 to 2, so nearer layers vary faster.
float RidgeHeight(float x, int layer) {
    // Picture rows from the top; nearer layers lie lower and roll more.
    const float base[] = {470.0f, 520.0f, 575.0f};
    const float amplitude[] = {45.0f, 55.0f, 40.0f};
    return base[layer] - amplitude[layer] * FractalNoise(x / (260.0f - 50.0f * layer), 0.5f + layer,
                                                         LoadingSeed + layer, 4, 0.5f);
}

// Coverage (0..1) of the tank's side view, tank facing right (its -z to the right).
std::vector<float> TankSilhouette(const TModel& tank, float scale, float originX, float groundY) {
    // One flag per sample rather than a running count, so a sample covered by two overlapping
    // triangles still counts once.
    constexpr int samples = 4;
    std::vector<float> coverage(static_cast<std::size_t>(Width) * Height, 0.0f);
    std::vector<std::uint8_t> hit(static_cast<std::size_t>(Width) * Height * samples * samples, 0);
    for (const TModelMesh& mesh : tank.Meshes)
        for (const TTriangleCorners& face : mesh.Faces) {
            float px[3], py[3];
            for (int k = 0; k < 3; ++k) {
                const TVector3f& v = mesh.Vertices[face[k]];
                // Model z maps to screen x negated, so the tank's -z points right; model y up
                // becomes rows up from groundY.
                px[k] = originX - v.z * scale;
                py[k] = groundY - v.y * scale;
            }
            // Twice the signed screen area; near-zero triangles are skipped, which also keeps the
            // division below finite.
            const float area = (px[1] - px[0]) * (py[2] - py[0]) - (px[2] - px[0]) * (py[1] - py[0]);
            if (std::fabs(area) < 1e-6f)
                continue;
            // Bounding box clamped to the picture; a triangle wholly outside gives x0 > x1 or y0 >
            // y1 and no loop runs.
            const int x0 = std::max(0, static_cast<int>(std::floor(std::min({px[0], px[1], px[2]}))));
            const int x1 = std::min(Width - 1, static_cast<int>(std::ceil(std::max({px[0], px[1], px[2]}))));
            const int y0 = std::max(0, static_cast<int>(std::floor(std::min({py[0], py[1], py[2]}))));
            const int y1 = std::min(Height - 1, static_cast<int>(std::ceil(std::max({py[0], py[1], py[2]}))));
            for (int y = y0; y <= y1; ++y)
                for (int x = x0; x <= x1; ++x)
                    for (int s = 0; s < samples * samples; ++s) {
                        // Samples sit at the centres of a 4 x 4 grid: offsets 0.125, 0.375, 0.625
                        // and 0.875 in each direction.
                        const float sx = x + (s % samples + 0.5f) / samples,
                                    sy = y + (s / samples + 0.5f) / samples;
                        float w[3];
                        for (int k = 0; k < 3; ++k) {
                            const int a = (k + 1) % 3, b = (k + 2) % 3;
                            // Dividing by the signed area makes all three weights non-negative
                            // inside whichever way the corners wind, so both windings are filled.
                            w[k] = ((px[b] - px[a]) * (sy - py[a]) - (py[b] - py[a]) * (sx - px[a])) / area;
                        }
                        if (w[0] >= 0 && w[1] >= 0 && w[2] >= 0)
                            hit[(static_cast<std::size_t>(y) * Width + x) * samples * samples + s] = 1;
                    }
        }
    // Coverage is the fraction of samples hit: 12 of 16 gives 0.75.
    for (std::size_t i = 0; i < coverage.size(); ++i) {
        int count = 0;
        for (int s = 0; s < samples * samples; ++s)
            count += hit[i * samples * samples + s];
        coverage[i] = static_cast<float>(count) / (samples * samples);
    }
    return coverage;
}

} // namespace

// Layers are painted in order, sky and sun, hills, tank, lettering, each blended over the last.
TImage GenerateLoadingPicture(const TModel& tank) {
    TImage image(Width, Height);
    const float sunX = 700.0f, sunY = 430.0f;
    // Ridge rows are computed once per column instead of once per pixel.
    std::vector<std::array<float, 3>> ridges(Width);
    for (int x = 0; x < Width; ++x)
        for (int layer = 0; layer < 3; ++layer)
            ridges[x][layer] = RidgeHeight(static_cast<float>(x), layer);
    for (int y = 0; y < Height; ++y)
        for (int x = 0; x < Width; ++x) {
            // t reaches 1 at row 480, not at the picture's bottom; rows below it give t above 1.
            const float t = static_cast<float>(y) / 480.0f;
            TColor color = t < 0.55f ? MixColor(SkyHigh, SkyMiddle, SmoothStep(0.0f, 0.55f, t))
                                     : MixColor(SkyMiddle, SkyLow, SmoothStep(0.55f, 1.0f, t));
            // Glow decays by e every 140 pixels, with vertical distance counted 1.6 times, so it
            // spreads wider than tall.
            const float glow = std::exp(-std::hypot(x - sunX, (y - sunY) * 1.6f) / 140.0f);
            color = MixColor(color, Sun, 0.85f * glow);
            // The disc is 38 pixels in radius; inside it the distance is negative.
            color = MixColor(color, Sun, EdgeCoverage(std::hypot(x - sunX, y - sunY) - 38.0f));
            // Hills, farthest first, each darker and less hazy.
            const TColor hills[] = {{0.36f, 0.24f, 0.30f}, {0.20f, 0.14f, 0.20f}, {0.07f, 0.06f, 0.09f}};
            // Below a ridge line ridges[x][layer] - y is negative, the same sign as inside the
            // sun's disc, so each layer covers what lies beneath it and later layers paint over
            // earlier ones.
            for (int layer = 0; layer < 3; ++layer)
                color = MixColor(color, hills[layer], EdgeCoverage(ridges[x][layer] - y));
            image.Set(x, y, color);
        }

    // The tank on the nearest ridge, where the ridge is highest near the right third.
    const float tankX = 760.0f;
    // The ground sits 6 rows below the nearest ridge at x = 760.
    const float groundY = RidgeHeight(tankX, 2) + 6.0f;
    const float scale = 6.2f * 0.1f; // pixels per model unit: about 250 pixels for the whole tank
    // The origin drops a further 10 model units, 10 x 0.62 = 6.2 pixels.
    const std::vector<float> silhouette = TankSilhouette(tank, scale, tankX, groundY + 1.0f * 10.0f * scale);
    const TColor tankColor{0.05f, 0.045f, 0.06f};
    for (int y = 0; y < Height; ++y)
        for (int x = 0; x < Width; ++x)
            image.Blend(x, y, tankColor, silhouette[static_cast<std::size_t>(y) * Width + x]);

    // Lettering with a soft shadow.
    TTextRenderer bold(DejaVuSansBold);
    TTextRenderer regular(DejaVuSans);
    const char* title = "VORKATT";
    const int titleSize = 132;
    const float spacing = 14.0f;
    // Seven letters leave six gaps of the extra spacing; the subtitle's 20 characters leave 19.
    const float titleWidth = bold.MeasureText(title, titleSize) + spacing * 6;
    const float titleX = (Width - titleWidth) / 2.0f, titleY = 235.0f;
    // Six copies with alpha 0.12, each 0.8 pixel further right and 1 pixel lower, build a soft
    // shadow; they go first so the title covers them.
    for (int d = 6; d >= 1; d -= 1)
        bold.DrawText(image, title, titleSize, titleX + d * 0.8f, titleY + d, {0.0f, 0.0f, 0.05f, 0.12f},
                      spacing);
    bold.DrawText(image, title, titleSize, titleX, titleY, {0.96f, 0.92f, 0.84f, 1.0f}, spacing);
    const char* subtitle = "tracked tank physics";
    const float subtitleWidth = regular.MeasureText(subtitle, 34) + 6.0f * 19;
    regular.DrawText(image, subtitle, 34, (Width - subtitleWidth) / 2.0f, 292.0f, {0.85f, 0.78f, 0.80f, 0.9f},
                     6.0f);
    regular.DrawText(image, "loading ...", 30, 60.0f, 720.0f, {0.85f, 0.82f, 0.78f, 1.0f}, 2.0f);
    return image;
}
