// Terrain texture: smooth heights by bicubic interpolation of a lightly blurred heightmap,
// surface classes from slope and level, Lambert shading plus a little cavity darkening.
#include "tools/TerrainTextureGenerator.h"

#include "tools/DetailTextureGenerator.h"
#include "tools/Noise.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr std::uint32_t TerrainSeed = 0x7E4A1Bu;

class TGrid {
public:
    TGrid(int size) : Size(size), Values(static_cast<std::size_t>(size) * size) {}
    float& At(int x, int z) { return Values[static_cast<std::size_t>(z) * Size + x]; }
    float Clamped(int x, int z) const {
        x = std::clamp(x, 0, Size - 1);
        z = std::clamp(z, 0, Size - 1);
        return Values[static_cast<std::size_t>(z) * Size + x];
    }
    // Separable box blur repeated `passes` times (three passes approximate a Gaussian).
    TGrid Blurred(int radius, int passes) const {
        TGrid result = *this;
        for (int pass = 0; pass < passes; ++pass) {
            TGrid horizontal(Size);
            for (int z = 0; z < Size; ++z)
                for (int x = 0; x < Size; ++x) {
                    float sum = 0;
                    for (int d = -radius; d <= radius; ++d)
                        sum += result.Clamped(x + d, z);
                    horizontal.At(x, z) = sum / (2 * radius + 1);
                }
            for (int z = 0; z < Size; ++z)
                for (int x = 0; x < Size; ++x) {
                    float sum = 0;
                    for (int d = -radius; d <= radius; ++d)
                        sum += horizontal.Clamped(x, z + d);
                    result.At(x, z) = sum / (2 * radius + 1);
                }
        }
        return result;
    }
    // Catmull-Rom interpolation and its derivatives (per grid cell) at (gx, gz).
    float Sample(float gx, float gz, float* dgx = nullptr, float* dgz = nullptr) const {
        const int ix = static_cast<int>(std::floor(gx));
        const int iz = static_cast<int>(std::floor(gz));
        const float fx = gx - ix, fz = gz - iz;
        float wx[4], dwx[4], wz[4], dwz[4];
        Weights(fx, wx, dwx);
        Weights(fz, wz, dwz);
        float value = 0, derivativeX = 0, derivativeZ = 0;
        for (int j = 0; j < 4; ++j)
            for (int i = 0; i < 4; ++i) {
                const float v = Clamped(ix - 1 + i, iz - 1 + j);
                value += v * wx[i] * wz[j];
                derivativeX += v * dwx[i] * wz[j];
                derivativeZ += v * wx[i] * dwz[j];
            }
        if (dgx)
            *dgx = derivativeX;
        if (dgz)
            *dgz = derivativeZ;
        return value;
    }

    int Size;
    std::vector<float> Values;

private:
    static void Weights(float t, float w[4], float dw[4]) {
        const float t2 = t * t, t3 = t2 * t;
        w[0] = 0.5f * (-t3 + 2 * t2 - t);
        w[1] = 0.5f * (3 * t3 - 5 * t2 + 2);
        w[2] = 0.5f * (-3 * t3 + 4 * t2 + t);
        w[3] = 0.5f * (t3 - t2);
        dw[0] = 0.5f * (-3 * t2 + 4 * t - 1);
        dw[1] = 0.5f * (9 * t2 - 10 * t);
        dw[2] = 0.5f * (-9 * t2 + 8 * t + 1);
        dw[3] = 0.5f * (3 * t2 - 2 * t);
    }
};

const TColor GrassLush{0.23f, 0.33f, 0.14f};
const TColor Grass{0.33f, 0.40f, 0.19f};
const TColor GrassDry{0.47f, 0.46f, 0.27f};
const TColor Heath{0.45f, 0.40f, 0.27f};
const TColor Earth{0.45f, 0.35f, 0.24f};
const TColor Rock{0.48f, 0.46f, 0.43f};
const TColor RockLight{0.64f, 0.62f, 0.58f};
const TColor Sand{0.72f, 0.65f, 0.47f};

TColor SurfaceColor(float level, float slope, float u, float v) {
    const float patches = FractalNoise(u * 10.0f, v * 10.0f, TerrainSeed, 5, 0.5f);
    const float fine = FractalNoise(u * 160.0f, v * 160.0f, TerrainSeed + 1u, 3, 0.5f);
    const float wobble = 18.0f * patches; // moves zone borders so they do not follow contour lines

    // Height zones: lush valley meadows, grass, dry upland grass, heath on the heights.
    TColor color = MixColor(GrassLush, Grass, SmoothStep(60.0f, 110.0f, level + wobble));
    color = MixColor(color, GrassDry, SmoothStep(165.0f, 215.0f, level + wobble) * 0.8f);
    color = MixColor(color, Heath, SmoothStep(212.0f, 240.0f, level + wobble));
    color = MixColor(color, GrassDry, 0.25f * SmoothStep(0.1f, 0.6f, patches));
    // Bare earth on moderate slopes.
    const float earth = SmoothStep(14.0f, 21.0f, slope + 5.0f * patches + 3.0f * fine);
    color = MixColor(color, Earth, earth);
    // Rock on steep slopes and the highest crests, with darker cracks.
    const float grain = FractalNoise(u * 90.0f, v * 90.0f, TerrainSeed + 2u, 4, 0.55f);
    const float cracks = RidgedNoise(u * 70.0f, v * 70.0f, TerrainSeed + 4u, 2, 0.5f);
    TColor rock = MixColor(Rock, RockLight, SmoothStep(-0.5f, 0.6f, grain));
    rock = ScaleColor(rock, 1.0f - 0.25f * SmoothStep(0.75f, 0.95f, cracks));
    const float rockAmount = std::max(SmoothStep(22.0f, 29.0f, slope + 4.0f * fine),
                                      SmoothStep(240.0f, 252.0f, level + 0.5f * wobble));
    color = MixColor(color, rock, rockAmount);
    // A little sand in the lowest, flattest parts of the valley.
    const float sand = SmoothStep(48.0f, 36.0f, level + wobble) * SmoothStep(9.0f, 4.0f, slope);
    color = MixColor(color, Sand, sand);
    return ScaleColor(color, 1.0f + 0.07f * fine);
}

} // namespace

TImage GenerateTerrainTexture(const THeightmap& heightmap) {
    TGrid levels(HeightmapSize);
    for (int pz = 0; pz < HeightmapSize; ++pz)
        for (int px = 0; px < HeightmapSize; ++px)
            levels.At(px, pz) = heightmap.Level(px, pz);
    const TGrid smooth = levels.Blurred(1, 1); // hides the 0.75-unit steps of whole levels
    const TGrid broad = levels.Blurred(5, 3);  // the surroundings, for cavity shading

    // Sun 50 degrees above the horizon from +x/-z; with the sky term below every slope is a
    // little darker than flat ground whichever way it faces, so the relief reads from any side.
    const float lx = 0.454f, ly = 0.766f, lz = -0.454f;
    const float cellsPerTexel = static_cast<float>(HeightmapSize) / TerrainTextureSize;

    TImage image(TerrainTextureSize, TerrainTextureSize);
    for (int row = 0; row < TerrainTextureSize; ++row) {
        const int fromBottom = TerrainTextureSize - 1 - row;
        const float gz = (fromBottom + 0.5f) * cellsPerTexel;
        for (int column = 0; column < TerrainTextureSize; ++column) {
            const float gx = (column + 0.5f) * cellsPerTexel;
            float dgx, dgz;
            const float level = smooth.Sample(gx, gz, &dgx, &dgz);
            // Height change per world unit along x and z.
            const float sx = dgx * TerrainLevelHeight / TerrainGridSpacing;
            const float sz = dgz * TerrainLevelHeight / TerrainGridSpacing;
            const float normalLength = std::sqrt(sx * sx + 1.0f + sz * sz);
            const float ny = 1.0f / normalLength;
            const float slope = std::acos(ny) * 57.2957795f;

            const float u = gx / HeightmapSize, v = gz / HeightmapSize;
            TColor color = SurfaceColor(level, slope, u, v);

            // The terrain is gentle (most slopes under 15 degrees), so the shading uses slopes
            // three times as steep, as relief maps do.
            const float ex = 3.0f * sx, ez = 3.0f * sz;
            const float shadeLength = std::sqrt(ex * ex + 1.0f + ez * ez);
            const float snx = -ex / shadeLength, sny = 1.0f / shadeLength, snz = -ez / shadeLength;
            const float lambert = std::max(0.0f, snx * lx + sny * ly + snz * lz);
            const float sky = sny * sny;
            const float cavity = std::clamp((level - broad.Sample(gx, gz)) * 0.02f, -0.15f, 0.1f);
            const float shade = (0.28f + 0.6f * lambert + 0.35f * sky + cavity) / DetailMeanGrey;
            color = ScaleColor(color, shade);
            image.Set(column, row, color);
        }
    }
    return image;
}
