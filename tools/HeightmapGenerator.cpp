// Heightmap: a sum of shaped noise fields, normalised to the full grey range, with flat
// areas blended in afterwards so that their levels are exact.
#include "tools/HeightmapGenerator.h"

#include "tools/Noise.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

constexpr std::uint32_t HeightmapSeed = 0x5EED7E44u;

struct TFlatArea {
    float Px, Pz;      // centre in grid cells
    float FlatRadius;  // fully flat inside, in cells
    float BlendRadius; // back to the surrounding ground at this radius
};

constexpr float StartPx = TankStartX / TerrainGridSpacing + HeightmapSize / 2.0f; // 113
constexpr float StartPz = TankStartZ / TerrainGridSpacing + HeightmapSize / 2.0f; // 118

// Flat areas take the mean level of the ground they replace, so they sit in the landscape
// instead of standing out of it. The tank's start plateau comes first.
const std::array<TFlatArea, 4> FlatAreas = {{
    {StartPx, StartPz, 8.0f, 16.0f},
    {181.0f, 70.0f, 6.0f, 12.0f},  // a meadow on the valley floor
    {64.0f, 188.0f, 7.0f, 14.0f},  // table land in the south-west
    {126.0f, 202.0f, 5.0f, 10.0f}, // a shelf below the southern hills
}};

// The start plateau lies 5 to 40 units below the tank's raised start height (about 11 world
// units), so the tank drops a little onto it: levels 194..200 are y = -4.5..0.
constexpr float StartLevelLow = 194.0f;
constexpr float StartLevelHigh = 200.0f;

// The valley's centre line: runs from north (pz = 0) to south, wandering in x.
float ValleyCentre(float pz) {
    return 172.0f + 24.0f * std::sin(pz / 37.0f) + 8.0f * std::sin(pz / 13.0f + 1.3f) +
           10.0f * GradientNoise(pz / 45.0f, 3.7f, HeightmapSeed + 11u);
}

float Bump(float px, float pz, float cx, float cz, float radius) {
    const float dx = px - cx, dz = pz - cz;
    return std::exp(-(dx * dx + dz * dz) / (2.0f * radius * radius));
}

// Unnormalised height, roughly in grey levels.
float RawHeight(float px, float pz) {
    // Rolling hills everywhere, on an upland west of the valley where the tank starts.
    float h = 85.0f * FractalNoise(px / 50.0f, pz / 50.0f, HeightmapSeed, 5, 0.48f);
    h += 12.0f * FractalNoise(px / 12.0f, pz / 12.0f, HeightmapSeed + 3u, 3, 0.5f);
    h += 175.0f * Bump(px, pz, StartPx - 8.0f, StartPz + 4.0f, 38.0f);

    // Steep ridges in the north-west and south-east.
    const float ridgeMask = std::max(SmoothStep(90.0f, 35.0f, std::hypot(px - 58.0f, pz - 48.0f)),
                                     SmoothStep(75.0f, 25.0f, std::hypot(px - 218.0f, pz - 210.0f)));
    const float ridge = RidgedNoise(px / 60.0f, pz / 60.0f, HeightmapSeed + 5u, 4, 0.45f);
    h += ridgeMask * 160.0f * ridge * ridge;

    // Mountains along the border keep the tank in the world and frame the view.
    const float border = std::min(std::min(px, pz), std::min(255.0f - px, 255.0f - pz));
    const float borderRise = SmoothStep(40.0f, 0.0f, border);
    h += borderRise * (90.0f + 80.0f * RidgedNoise(px / 40.0f, pz / 40.0f, HeightmapSeed + 7u, 4, 0.5f));

    // The valley: a broad trough with a flat floor, shallower under the border mountains.
    const float distance = std::fabs(px - ValleyCentre(pz));
    const float trough = SmoothStep(46.0f, 10.0f, distance);
    h -= trough * (120.0f + 0.6f * std::max(h, 0.0f)) * (1.0f - 0.7f * borderRise);
    return h;
}

float FlatBlend(const TFlatArea& area, float px, float pz) {
    return SmoothStep(area.BlendRadius, area.FlatRadius, std::hypot(px - area.Px, pz - area.Pz));
}

} // namespace

THeightmap GenerateHeightmap() {
    std::vector<float> levels(HeightmapSize * HeightmapSize);
    for (int pz = 0; pz < HeightmapSize; ++pz)
        for (int px = 0; px < HeightmapSize; ++px)
            levels[pz * HeightmapSize + px] = RawHeight(static_cast<float>(px), static_cast<float>(pz));
    // Stretch to the whole grey range. The curve lifts the middle of the range: most of the
    // land lies well above the valley, and the peaks still reach white.
    const auto [low, high] = std::minmax_element(levels.begin(), levels.end());
    const float minimum = *low;
    const float range = *high - minimum;
    for (float& level : levels)
        level = std::pow((level - minimum) / range, 0.62f) * 255.0f;

    for (std::size_t i = 0; i < FlatAreas.size(); ++i) {
        const TFlatArea& area = FlatAreas[i];
        double sum = 0.0, weight = 0.0;
        for (int pz = 0; pz < HeightmapSize; ++pz)
            for (int px = 0; px < HeightmapSize; ++px)
                if (std::hypot(px - area.Px, pz - area.Pz) <= area.BlendRadius) {
                    sum += levels[pz * HeightmapSize + px];
                    weight += 1.0;
                }
        float flatLevel = static_cast<float>(sum / weight);
        if (i == 0)
            flatLevel = std::clamp(flatLevel, StartLevelLow, StartLevelHigh);
        for (int pz = 0; pz < HeightmapSize; ++pz)
            for (int px = 0; px < HeightmapSize; ++px) {
                float& level = levels[pz * HeightmapSize + px];
                level +=
                    (flatLevel - level) * FlatBlend(area, static_cast<float>(px), static_cast<float>(pz));
            }
    }

    THeightmap heightmap;
    heightmap.Levels.resize(levels.size());
    for (std::size_t i = 0; i < levels.size(); ++i)
        heightmap.Levels[i] = static_cast<std::uint8_t>(std::clamp(std::lround(levels[i]), 0L, 255L));
    return heightmap;
}

TImage HeightmapImage(const THeightmap& heightmap) {
    TImage image(HeightmapSize, HeightmapSize);
    for (int pz = 0; pz < HeightmapSize; ++pz)
        for (int px = 0; px < HeightmapSize; ++px) {
            const float grey = heightmap.Level(px, pz) / 255.0f;
            image.Set(px, pz, {grey, grey, grey, 1.0f});
        }
    return image;
}

TGroundSample SampleGround(const THeightmap& heightmap, float x, float z) {
    const float gx = x / TerrainGridSpacing + HeightmapSize / 2.0f;
    const float gz = z / TerrainGridSpacing + HeightmapSize / 2.0f;
    const int cx = std::clamp(static_cast<int>(std::floor(gx)), 0, HeightmapSize - 2);
    const int cz = std::clamp(static_cast<int>(std::floor(gz)), 0, HeightmapSize - 2);
    const float fx = gx - cx;
    const float fz = gz - cz;
    const float h00 = heightmap.GridHeight(cx, cz), h10 = heightmap.GridHeight(cx + 1, cz);
    const float h01 = heightmap.GridHeight(cx, cz + 1), h11 = heightmap.GridHeight(cx + 1, cz + 1);
    float height, dx, dz; // world height and its change per world unit along x and z
    if (fx + fz <= 1.0f) {
        dx = (h10 - h00) / TerrainGridSpacing;
        dz = (h01 - h00) / TerrainGridSpacing;
        height = h00 + (h10 - h00) * fx + (h01 - h00) * fz;
    } else {
        dx = (h11 - h01) / TerrainGridSpacing;
        dz = (h11 - h10) / TerrainGridSpacing;
        height = h11 + (h01 - h11) * (1.0f - fx) + (h10 - h11) * (1.0f - fz);
    }
    const float slope = std::atan(std::sqrt(dx * dx + dz * dz)) * 57.2957795f;
    return {height, slope};
}
