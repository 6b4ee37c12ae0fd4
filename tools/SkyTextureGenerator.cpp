// Sky: a vertical gradient plus clouds from fractal noise on a flat cloud layer, sampled along
// each texel's view direction (so the clouds shrink toward the horizon and meet without a seam).
#include "tools/SkyTextureGenerator.h"

#include "tools/Noise.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr std::uint32_t SkySeed = 0x5C1E5u;
constexpr float Pi = 3.14159265f;

const TColor Zenith{0.16f, 0.35f, 0.68f};
const TColor Horizon{101.0f / 255.0f, 145.0f / 255.0f, 194.0f / 255.0f}; // the scene's fog colour
const TColor Nadir{0.30f, 0.40f, 0.52f};
const TColor CloudLight{0.97f, 0.97f, 0.98f};
const TColor CloudShade{0.62f, 0.67f, 0.76f};

} // namespace

TImage GenerateSkyTexture() {
    TImage image(SkyTextureWidth, SkyTextureHeight);
    for (int row = 0; row < SkyTextureHeight; ++row) {
        const float elevation = Pi / 2.0f - (row + 0.5f) / SkyTextureHeight * Pi; // +pi/2 at the zenith
        const float sinE = std::sin(elevation), cosE = std::cos(elevation);
        for (int column = 0; column < SkyTextureWidth; ++column) {
            if (elevation <= 0.0f) {
                const float depth = std::min(1.0f, -elevation / (Pi / 2.0f) * 1.6f);
                image.Set(column, row, MixColor(Horizon, Nadir, depth));
                continue;
            }
            // Gradient: fog colour at the horizon, deep blue above.
            TColor color = MixColor(Horizon, Zenith, std::pow(sinE, 0.55f));

            // The view direction meets a flat cloud layer at distance 1 / sin(elevation).
            const float azimuth = (column + 0.5f) / SkyTextureWidth * 2.0f * Pi;
            const float reach = cosE / std::max(sinE, 0.04f);
            const float cx = std::cos(azimuth) * reach * 1.6f + 7.3f;
            const float cz = std::sin(azimuth) * reach * 1.6f - 2.1f;
            // Fine structure fades with distance, so far clouds stay soft instead of speckled.
            const float nearness = SmoothStep(5.0f, 1.0f, reach);
            const float density = 0.88f * FractalNoise(cx, cz, SkySeed, 3, 0.5f) +
                                  0.2f * nearness * FractalNoise(cx * 8.0f, cz * 8.0f, SkySeed + 2u, 3, 0.5f);
            const float coverage = SmoothStep(0.05f, 0.42f, density);
            // Darker undersides where the cloud is thick, light edges.
            const float thickness =
                SmoothStep(0.2f, 0.7f, density + 0.15f * FractalNoise(cx * 3.0f, cz * 3.0f, SkySeed + 1u, 3));
            const TColor cloud = MixColor(CloudLight, CloudShade, thickness * 0.7f);
            // Clouds thin out into haze close to the horizon.
            const float haze = SmoothStep(0.12f, 0.5f, sinE);
            color = MixColor(color, cloud, coverage * haze * 0.92f);
            image.Set(column, row, color);
        }
    }
    return image;
}
