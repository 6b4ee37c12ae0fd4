// Tank skin atlas: camouflage blotches from thresholded noise, panel lines with rivets, and
// the painted wheel and sprocket faces drawn by signed distance.
#include "tools/TankSkinGenerator.h"

#include "tools/Noise.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Each noise layer below uses this seed plus its own small offset (+1, +2, +5), so the layers give
// different patterns.
constexpr std::uint32_t SkinSeed = 0x5C1A7Au;
constexpr float Pi = 3.14159265f;

const TColor Sand{0.68f, 0.60f, 0.43f};
const TColor Olive{0.42f, 0.43f, 0.28f};
const TColor DarkBrown{0.25f, 0.21f, 0.16f};
const TColor Rubber{0.13f, 0.13f, 0.13f};
const TColor Steel{0.30f, 0.30f, 0.28f};

// Brightness rises linearly over the shade tiles: tile 0 gives 0.38, tile 11 gives 1.0, and each
// step adds 0.62 / 11 ≈ 0.056, so tile 5 gives about 0.66.
float TileShade(int tile) {
    return SkinShadeLow + (SkinShadeHigh - SkinShadeLow) * tile / (SkinShadeTiles - 1);
}

// The camouflage at world position (x, y) on a face, before shading.
TColor Camouflage(float x, float y) {
    // The second layer uses a different scale, shifted coordinates and seed + 1, so its dark brown
    // patches do not follow the olive ones.
    const float large = FractalNoise(x / 9.0f, y / 9.0f, SkinSeed, 4, 0.5f);
    const float second = FractalNoise(x / 7.0f + 31.0f, y / 7.0f - 17.0f, SkinSeed + 1u, 4, 0.5f);
    TColor color = Sand;
    color = MixColor(color, Olive, SmoothStep(0.02f, 0.08f, large));
    // Dark brown is mixed in last, so where both thresholds are passed it paints over the olive.
    color = MixColor(color, DarkBrown, SmoothStep(0.22f, 0.28f, second));
    // Weathering: fine mottling and faint dust.
    const float grime = FractalNoise(x * 1.5f, y * 1.5f, SkinSeed + 2u, 3, 0.5f);
    // The grime noise changes brightness by 7 % of its value around 1.
    return ScaleColor(color, 1.0f + 0.07f * grime);
}

// Dark panel seams with rivets, at irregular places of the tile (a, b in 0..1).
float PanelDarkening(float a, float b, float pixelsPerUnit) {
    // Seam positions are fractions of the tile's usable part. Each seam is fully dark within
    // lineHalfWidth of its line and fades out by 2.5 times that distance.
    const float seamsA[] = {0.38f, 0.79f};
    const float seamsB[] = {0.56f};
    const float lineHalfWidth = 0.7f / (SkinTilePixels);
    float dark = 0.0f;
    auto seam = [&](float distance) {
        return 1.0f - SmoothStep(lineHalfWidth, lineHalfWidth * 2.5f, distance);
    };
    for (float s : seamsA)
        dark = std::max(dark, seam(std::fabs(a - s)));
    for (float s : seamsB)
        dark = std::max(dark, seam(std::fabs(b - s)));
    // Rivets beside each seam, one every world unit.
    const float rivetRadius = 0.09f * pixelsPerUnit / SkinTilePixels;
    // pixelsPerUnit / SkinTilePixels gives the rivet pitch as a fraction of the tile, and the
    // rivet radius is 0.09 of that pitch.
    const float spacing = pixelsPerUnit / SkinTilePixels; // one world unit in tile units
    const float offset = 2.5f / SkinTilePixels;
    for (float s : seamsA) {
        // The fmod value minus half the pitch is the distance along the seam to the middle of the
        // current pitch cell, where the rivet sits. Rivets sit 2.5 pixels to one side of the seam
        // and reach only 0.8 darkness, so they stay lighter than the seam line.
        const float along = std::fmod(b, spacing) - spacing / 2;
        dark = std::max(dark, 0.8f * (1.0f - SmoothStep(rivetRadius * 0.6f, rivetRadius,
                                                        std::hypot(a - s - offset, along))));
    }
    for (float s : seamsB) {
        const float along = std::fmod(a, spacing) - spacing / 2;
        dark = std::max(dark, 0.8f * (1.0f - SmoothStep(rivetRadius * 0.6f, rivetRadius,
                                                        std::hypot(b - s - offset, along))));
    }
    return dark;
}

// Tile-local coordinates of a pixel: a, b in 0..1 across the tile's usable part (b upwards).
void TileLocal(int px, int py, float& a, float& b) {
    // The modulo lets this take atlas pixels as well as tile pixels. The +0.5 samples the pixel
    // centre, and y is flipped so b runs upwards. Margin pixels get a or b outside 0..1 (px = 0
    // gives a ≈ -0.041), so the pattern carries on into the margin.
    const float localX = (px % SkinTilePixels + 0.5f) / SkinTilePixels;
    const float localY = 1.0f - (py % SkinTilePixels + 0.5f) / SkinTilePixels;
    a = (localX - SkinTileMargin) / (1.0f - 2.0f * SkinTileMargin);
    b = (localY - SkinTileMargin) / (1.0f - 2.0f * SkinTileMargin);
}

// The camouflage with panel lines, unshaded; the same for every shade tile.
TColor CamouflagePanel(float a, float b) {
    const float x = a * SkinTileWorldSize, y = b * SkinTileWorldSize;
    // The usable part is 256 × 0.92 ≈ 235.5 pixels across 24 world units, so about 9.8 pixels per
    // world unit.
    const float pixelsPerUnit = SkinTilePixels * (1.0f - 2.0f * SkinTileMargin) / SkinTileWorldSize;
    return ScaleColor(Camouflage(x, y), 1.0f - 0.45f * PanelDarkening(a, b, pixelsPerUnit));
}

// A road wheel seen from the side, centred in the tile, its rim on the circle of radius 0.5.
TColor RoadWheelTile(float a, float b) {
    // The wheel is painted from the outside in. Each later MixColor covers the earlier colour,
    // weighted by EdgeCoverage of that layer's signed distance measured in pixels. pixel is one
    // pixel's size in a, b units (1 / 235.5).
    const float dx = a - 0.5f, dy = b - 0.5f;
    const float r = std::hypot(dx, dy);
    const float pixel = 1.0f / (SkinTilePixels * (1.0f - 2.0f * SkinTileMargin));
    const float shade = 0.62f;
    TColor color = ScaleColor(Rubber, 1.0f + 0.3f * SmoothStep(0.47f, 0.5f, r)); // tyre
    // Painted steel disc inside the tyre, dished toward the hub.
    const TColor paint = ScaleColor(Camouflage(dx * 6.0f + 40.0f, dy * 6.0f),
                                    shade * (0.85f + 0.3f * SmoothStep(0.1f, 0.38f, r)));
    color = MixColor(color, paint, EdgeCoverage((r - 0.38f) / pixel));
    // Lightening holes.
    for (int i = 0; i < 6; ++i) {
        // Six holes of radius 0.065 lie 60 degrees apart on the circle of radius 0.25.
        const float holeAngle = i * Pi / 3.0f;
        const float hx = 0.25f * std::cos(holeAngle), hy = 0.25f * std::sin(holeAngle);
        const float d = std::hypot(dx - hx, dy - hy) - 0.065f;
        color = MixColor(color, ScaleColor(Rubber, 0.6f), EdgeCoverage(d / pixel));
    }
    // Hub cap with bolts.
    color = MixColor(color, ScaleColor(Steel, 1.4f * shade), EdgeCoverage((r - 0.12f) / pixel));
    color = MixColor(color, ScaleColor(Steel, 0.9f * shade),
                     EdgeCoverage((std::fabs(r - 0.12f) - 0.006f) / pixel));
    for (int i = 0; i < 8; ++i) {
        const float boltAngle = i * Pi / 4.0f + 0.2f;
        const float d =
            std::hypot(dx - 0.085f * std::cos(boltAngle), dy - 0.085f * std::sin(boltAngle)) - 0.014f;
        color = MixColor(color, ScaleColor(Steel, 0.6f), EdgeCoverage(d / pixel));
    }
    return color;
}

// Like the road wheel, this is a steel base under a painted disc of radius 0.36 with five holes at
// 72 degrees, a hub of radius 0.11 and a dark centre of radius 0.04. The Camouflage offsets differ
// from the wheel's, so the two faces show different patches.
TColor SprocketTile(float a, float b) {
    const float dx = a - 0.5f, dy = b - 0.5f;
    const float r = std::hypot(dx, dy);
    const float pixel = 1.0f / (SkinTilePixels * (1.0f - 2.0f * SkinTileMargin));
    const float shade = 0.6f;
    TColor color = ScaleColor(Steel, shade * 1.1f);
    color = MixColor(color, ScaleColor(Camouflage(dx * 6.0f, dy * 6.0f + 20.0f), shade),
                     EdgeCoverage((r - 0.36f) / pixel));
    for (int i = 0; i < 5; ++i) {
        const float holeAngle = i * 2.0f * Pi / 5.0f;
        const float d =
            std::hypot(dx - 0.23f * std::cos(holeAngle), dy - 0.23f * std::sin(holeAngle)) - 0.07f;
        color = MixColor(color, ScaleColor(Rubber, 0.5f), EdgeCoverage(d / pixel));
    }
    color = MixColor(color, ScaleColor(Steel, 1.3f * shade), EdgeCoverage((r - 0.11f) / pixel));
    color = MixColor(color, ScaleColor(Steel, 0.5f), EdgeCoverage((r - 0.04f) / pixel));
    return color;
}

TColor RubberTile(float a, float b) {
    const float grain = FractalNoise(a * 40.0f, b * 40.0f, SkinSeed + 5u, 3, 0.5f);
    return ScaleColor(Rubber, 1.0f + 0.15f * grain);
}

// The cosine makes 14 slats across b. frame is the distance to the nearest tile edge, and below
// about 0.03 it is painted as the olive frame.
TColor GrilleTile(float a, float b) {
    // Slats across b, in a frame.
    const float slat = 0.5f + 0.5f * std::cos(b * 2.0f * Pi * 14.0f);
    TColor color =
        MixColor(ScaleColor(Steel, 0.25f), ScaleColor(Olive, 0.55f), SmoothStep(0.55f, 0.9f, slat));
    const float frame = std::min(std::min(a, 1.0f - a), std::min(b, 1.0f - b));
    color = MixColor(ScaleColor(Olive, 0.7f), color, SmoothStep(0.03f, 0.045f, frame));
    return color;
}

} // namespace

// This inverts TileLocal and works row by row with row 0 at the top, while v counts from the
// bottom. Because v also divides by SkinTileColumns, the grid must be square. For example, tile 0
// with a = b = 0 gives u = 0.04 / 4 = 0.01 and v = 1 - 0.96 / 4 = 0.76.
std::array<float, 2> SkinTileTexCoord(int tile, float a, float b) {
    const int column = tile % SkinTileColumns, row = tile / SkinTileColumns; // row 0 at the top
    const float localX = SkinTileMargin + a * (1.0f - 2.0f * SkinTileMargin);
    const float localY = SkinTileMargin + b * (1.0f - 2.0f * SkinTileMargin); // upwards in the tile
    const float u = (column + localX) / SkinTileColumns;
    const float v = 1.0f - (row + 1.0f - localY) / SkinTileColumns;
    return {u, v};
}

float SkinShadeOfNormal(const TVector3f& n) {
    // The light vector (0, 0.857, -0.514) has unit length. A face pointing up gets 0.30 + 0.386 +
    // 0.28 ≈ 0.97, and a side face gets 0.30 + 0.14 = 0.44. A face pointing down gets 0.30, which
    // is clamped up to 0.38.
    constexpr float lightY = 0.857f, lightZ = -0.514f; // 59 degrees above the front (-z)
    const float sun = std::max(0.0f, n.y * lightY + n.z * lightZ);
    const float sky = 0.5f + 0.5f * n.y;
    return std::clamp(0.30f + 0.45f * sun + 0.28f * sky, SkinShadeLow, SkinShadeHigh);
}

int SkinShadeTile(float shade) {
    // This inverts TileShade and rounds to the nearest tile: shade 0.97 gives t ≈ 10.6, which is
    // tile 11. Values outside the range are clamped to tile 0 or tile 11.
    const float t = (shade - SkinShadeLow) / (SkinShadeHigh - SkinShadeLow) * (SkinShadeTiles - 1);
    return std::clamp(static_cast<int>(std::lround(t)), 0, SkinShadeTiles - 1);
}

TImage GenerateTankSkin() {
    // All shade tiles hold the same pattern at different brightness, so the pattern is computed
    // once and only scaled for each tile.
    std::vector<TColor> panel(SkinTilePixels * SkinTilePixels);
    for (int py = 0; py < SkinTilePixels; ++py)
        for (int px = 0; px < SkinTilePixels; ++px) {
            float a, b;
            TileLocal(px, py, a, b);
            panel[py * SkinTilePixels + px] = CamouflagePanel(a, b);
        }
    TImage image(TankSkinSize, TankSkinSize);
    for (int py = 0; py < TankSkinSize; ++py)
        for (int px = 0; px < TankSkinSize; ++px) {
            // Tiles are numbered row by row; tile 15 and anything unmatched fall to the grille.
            const int tile = (py / SkinTilePixels) * SkinTileColumns + px / SkinTilePixels;
            float a, b;
            TileLocal(px, py, a, b);
            TColor color;
            if (tile < SkinShadeTiles)
                color = ScaleColor(panel[(py % SkinTilePixels) * SkinTilePixels + px % SkinTilePixels],
                                   TileShade(tile));
            else if (tile == SkinRoadWheelTile)
                color = RoadWheelTile(a, b);
            else if (tile == SkinRubberTile)
                color = RubberTile(a, b);
            else if (tile == SkinSprocketTile)
                color = SprocketTile(a, b);
            else
                color = GrilleTile(a, b);
            // Alpha is set to opaque, whatever the tile painters left in it.
            color.a = 1.0f;
            image.Set(px, py, color);
        }
    return image;
}
