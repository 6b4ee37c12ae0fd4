// RGBA picture in memory.
#include "tools/Image.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace {

// Clamps before scaling, then rounds to nearest: 0.5 gives 127.5, which lround takes to 128, and
// 1.2 gives 255.
std::uint8_t ToByte(float v) {
    return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
}

} // namespace

// t is not clamped, so values outside 0..1 extrapolate; t = 0 gives a.
TColor MixColor(const TColor& a, const TColor& b, float t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

TColor ScaleColor(const TColor& c, float s) {
    return {c.r * s, c.g * s, c.b * s, c.a};
}

// Zero or negative sides throw before allocating. The fill goes through Set, so it is clamped and
// rounded like any drawn colour.
TImage::TImage(int width, int height, TColor fill) : Width_(width), Height_(height) {
    if (width <= 0 || height <= 0)
        throw std::invalid_argument("TImage: width and height must be positive");
    Pixels_.resize(static_cast<std::size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            Set(x, y, fill);
}

// Precondition: x and y lie inside the picture. The index is built in size_t so that large
// pictures do not overflow int.
TColor TImage::Get(int x, int y) const {
    const std::uint8_t* p = &Pixels_[(static_cast<std::size_t>(y) * Width_ + x) * 4];
    return {p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f, p[3] / 255.0f};
}

void TImage::Set(int x, int y, const TColor& c) {
    std::uint8_t* p = &Pixels_[(static_cast<std::size_t>(y) * Width_ + x) * 4];
    p[0] = ToByte(c.r);
    p[1] = ToByte(c.g);
    p[2] = ToByte(c.b);
    p[3] = ToByte(c.a);
}

// Unlike Set, this ignores points outside the picture. Colours are not premultiplied, so
// half-transparent red over opaque white gives (1, 0.5, 0.5) with alpha 1.
void TImage::Blend(int x, int y, const TColor& c, float coverage) {
    if (x < 0 || y < 0 || x >= Width_ || y >= Height_)
        return;
    const float alpha = std::clamp(coverage, 0.0f, 1.0f) * c.a;
    if (alpha <= 0.0f)
        return;
    const TColor under = Get(x, y);
    const float outAlpha = alpha + under.a * (1.0f - alpha);
    if (outAlpha <= 0.0f)
        return;
    auto channel = [&](float over, float below) {
        return (over * alpha + below * under.a * (1.0f - alpha)) / outAlpha;
    };
    Set(x, y, {channel(c.r, under.r), channel(c.g, under.g), channel(c.b, under.b), outAlpha});
}

// Averages the 2 x 2 block at (2x, 2y), rounding half up through (sum + 2) / 4. Sources are
// clamped to the last column and row, so a side of 1 reuses its one line and an odd side drops its
// last.
TImage TImage::Downsampled() const {
    const int width = std::max(1, Width_ / 2);
    const int height = std::max(1, Height_ / 2);
    TImage half(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int channel = 0; channel < 4; ++channel) {
                int sum = 0;
                int count = 0;
                for (int dy = 0; dy < 2; ++dy)
                    for (int dx = 0; dx < 2; ++dx) {
                        const int sx = std::min(2 * x + dx, Width_ - 1);
                        const int sy = std::min(2 * y + dy, Height_ - 1);
                        sum += Pixels_[(static_cast<std::size_t>(sy) * Width_ + sx) * 4 + channel];
                        ++count;
                    }
                half.Pixels_[(static_cast<std::size_t>(y) * width + x) * 4 + channel] =
                    static_cast<std::uint8_t>((sum + count / 2) / count);
            }
    return half;
}

// A distance of -0.5 gives full coverage, 0 on the edge gives one half, and +0.5 gives none.
float EdgeCoverage(float distance) {
    return std::clamp(0.5f - distance, 0.0f, 1.0f);
}
