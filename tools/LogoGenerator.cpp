// Logo: shapes by signed distance with a dark halo, lettering by FreeType with an outline.
#include "tools/LogoGenerator.h"

#include "tools/TextRenderer.h"

#include <algorithm>
#include <cmath>

namespace {

const TColor Light{0.95f, 0.95f, 0.92f, 1.0f};
const TColor Accent{0.98f, 0.66f, 0.22f, 1.0f};
const TColor Halo{0.05f, 0.06f, 0.08f, 0.75f};

float SegmentDistance(float px, float py, float ax, float ay, float bx, float by) {
    const float dx = bx - ax, dy = by - ay;
    const float t = std::clamp(((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy), 0.0f, 1.0f);
    return std::hypot(px - ax - t * dx, py - ay - t * dy);
}

// Distance to a square of half side h centred at (cx, cy), turned by `angle`.
float BoxDistance(float px, float py, float cx, float cy, float h, float angle) {
    const float c = std::cos(angle), s = std::sin(angle);
    const float x = std::fabs((px - cx) * c + (py - cy) * s) - h;
    const float y = std::fabs(-(px - cx) * s + (py - cy) * c) - h;
    return std::hypot(std::max(x, 0.0f), std::max(y, 0.0f)) + std::min(std::max(x, y), 0.0f);
}

// The emblem's signed distance at a pixel and whether that part is the accent colour.
float EmblemDistance(float px, float py, bool& accent) {
    const float cx = 36.0f, cy = 36.0f;
    const float ring = std::fabs(std::hypot(px - cx, py - cy) - 30.0f) - 2.2f;
    // The path: an arc from lower left rising over the middle, dotted.
    float path = 1e9f;
    for (int i = 0; i < 7; ++i) {
        const float t = (i + 0.5f) / 7.0f;
        const float ax = cx - 20.0f + 34.0f * t, ay = cy + 14.0f - 40.0f * t * (1.0f - t) * 1.6f;
        path = std::min(path, std::hypot(px - ax, py - ay) - 1.6f);
    }
    const float box = BoxDistance(px, py, cx + 15.0f, cy + 7.0f, 8.0f, 0.45f);
    const float ground = SegmentDistance(px, py, cx - 22.0f, cy + 18.0f, cx + 24.0f, cy + 18.0f) - 1.6f;
    accent = box < std::min({ring, path, ground});
    return std::min({ring, path, box, ground});
}

} // namespace

TImage GenerateLogo() {
    TImage image(LogoWidth, LogoHeight, {0, 0, 0, 0});
    // Halo first, then the emblem.
    for (int y = 0; y < LogoHeight; ++y)
        for (int x = 0; x < LogoWidth; ++x) {
            bool accent = false;
            const float d = EmblemDistance(x + 0.5f, y + 0.5f, accent);
            image.Blend(x, y, Halo, EdgeCoverage(d - 2.5f));
        }
    for (int y = 0; y < LogoHeight; ++y)
        for (int x = 0; x < LogoWidth; ++x) {
            bool accent = false;
            const float d = EmblemDistance(x + 0.5f, y + 0.5f, accent);
            image.Blend(x, y, accent ? Accent : Light, EdgeCoverage(d));
        }

    TTextRenderer bold(DejaVuSansBold);
    TTextRenderer condensed(DejaVuSansCondensed);
    struct TLine {
        TTextRenderer* Font;
        const char* Text;
        int Size;
        float X, Baseline, Spacing;
    };
    const TLine lines[] = {{&bold, "RIGID BODY", 20, 76.0f, 32.0f, 1.5f},
                           {&condensed, "physics", 27, 76.0f, 60.0f, 1.0f}};
    for (const TLine& line : lines) {
        for (int dy = -2; dy <= 2; ++dy)
            for (int dx = -2; dx <= 2; ++dx)
                if (dx * dx + dy * dy <= 5 && (dx || dy))
                    line.Font->DrawText(image, line.Text, line.Size, line.X + dx, line.Baseline + dy,
                                        {Halo.r, Halo.g, Halo.b, 0.35f}, line.Spacing);
        line.Font->DrawText(image, line.Text, line.Size, line.X, line.Baseline, Light, line.Spacing);
    }
    return image;
}
