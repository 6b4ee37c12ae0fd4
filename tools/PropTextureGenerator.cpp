// Crate and barrel textures: noise for the grain and the wear, hashed nail heads, flat bands
// for the frame and the hoops.
#include "tools/PropTextureGenerator.h"

#include "tools/Noise.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

constexpr std::uint32_t CrateSeed = 0xC4A7Eu;
constexpr std::uint32_t BarrelSeed = 0xBA44E1u;
constexpr int FrameWidth = 14; // pixels of the frame boards around the crate side
constexpr int Planks = 5;      // horizontal planks inside the frame

const TColor Wood{0.66f, 0.49f, 0.29f};
const TColor DarkWood{0.45f, 0.31f, 0.17f};
const TColor Paint{0.62f, 0.16f, 0.1f};
const TColor Steel{0.55f, 0.56f, 0.57f};

} // namespace

TImage GenerateCrateTexture() {
    TImage image(PropTextureSize, PropTextureSize);
    const int inner = PropTextureSize - 2 * FrameWidth;
    for (int y = 0; y < PropTextureSize; ++y)
        for (int x = 0; x < PropTextureSize; ++x) {
            const bool frame = x < FrameWidth || y < FrameWidth || x >= PropTextureSize - FrameWidth ||
                               y >= PropTextureSize - FrameWidth;
            const float u = (x + 0.5f) / PropTextureSize, v = (y + 0.5f) / PropTextureSize;
            // Grain runs along each board: along x on the planks and the top and bottom
            // boards, along y on the side boards.
            const bool upright = frame && (x < FrameWidth || x >= PropTextureSize - FrameWidth) &&
                                 y >= FrameWidth && y < PropTextureSize - FrameWidth;
            const float grain = upright ? FractalNoise(u * 2.0f, v * 24.0f, CrateSeed, 4)
                                        : FractalNoise(u * 24.0f, v * 2.0f, CrateSeed, 4);
            int board = 0;
            float joint = 1.0f;
            if (!frame) {
                const int plankHeight = inner / Planks;
                board = 1 + (y - FrameWidth) / plankHeight;
                const int within = (y - FrameWidth) % plankHeight;
                joint = within < 2 ? 0.55f : 1.0f; // the dark gap above each plank
            } else {
                joint = (x == FrameWidth - 1 || y == FrameWidth - 1 || x == PropTextureSize - FrameWidth ||
                         y == PropTextureSize - FrameWidth)
                            ? 0.6f
                            : 1.0f;
            }
            const float shade = 0.92f + 0.08f * HashUnit(board, frame ? 1 : 0, CrateSeed + 1u);
            TColor colour = MixColor(Wood, DarkWood, std::clamp(0.5f + 0.6f * grain, 0.0f, 1.0f));
            colour = ScaleColor(colour, shade * joint * (frame ? 0.85f : 1.0f));
            image.Set(x, y, colour);
        }
    // Nail heads at the frame's corners and where the planks meet the side boards.
    const int nails[][2] = {{7, 7},
                            {PropTextureSize - 8, 7},
                            {7, PropTextureSize - 8},
                            {PropTextureSize - 8, PropTextureSize - 8},
                            {7, PropTextureSize / 2},
                            {PropTextureSize - 8, PropTextureSize / 2}};
    for (const auto& nail : nails)
        for (int dy = -2; dy <= 2; ++dy)
            for (int dx = -2; dx <= 2; ++dx) {
                const float distance = std::sqrt(static_cast<float>(dx * dx + dy * dy)) - 1.6f;
                image.Blend(nail[0] + dx, nail[1] + dy, {0.25f, 0.25f, 0.27f, 1.0f}, EdgeCoverage(distance));
            }
    return image;
}

TImage GenerateBarrelTexture() {
    TImage image(PropTextureSize, PropTextureSize);
    const int sideWidth = PropTextureSize * 3 / 4;
    for (int y = 0; y < PropTextureSize; ++y)
        for (int x = 0; x < PropTextureSize; ++x) {
            const float u = (x + 0.5f) / PropTextureSize, v = (y + 0.5f) / PropTextureSize;
            if (x >= sideWidth) {
                // The lid: bare steel, brushed in rings.
                const float brushed = FractalNoise(u * 16.0f, v * 16.0f, BarrelSeed + 2u, 3);
                image.Set(x, y, ScaleColor(Steel, 0.9f + 0.1f * brushed));
                continue;
            }
            // The paint wears off in patches down to the steel, mostly near the rims. The side
            // wraps around once, so the noise repeats across it.
            const float wear = FractalNoise(u * 8.0f / 0.75f, v * 4.0f, BarrelSeed, 4, 0.5f, 8);
            const float rim = std::min(v, 1.0f - v);
            const float bare = SmoothStep(0.35f, 0.6f, wear + 0.5f * (0.12f - std::min(rim, 0.12f)) * 4.0f);
            TColor colour = MixColor(Paint, Steel, bare);
            // Dark rings where the hoops stand out (30 % and 70 % of the height).
            const float hoop = std::min(std::fabs(v - 0.3f), std::fabs(v - 0.7f));
            if (hoop < 0.03f)
                colour = ScaleColor(colour, 0.7f);
            image.Set(x, y, ScaleColor(colour, 0.95f + 0.05f * HashUnit(x, y, BarrelSeed + 1u)));
        }
    return image;
}
