// An 8-bit RGBA picture in memory, as the generators paint it and the encoders take it:
// rows from the top of the picture down, four bytes R, G, B, A per pixel. Drawing works in
// floats 0..1 and is clamped and rounded on store.
#pragma once

#include <cstdint>
#include <vector>

struct TColor {
    float r = 0, g = 0, b = 0, a = 1;
};

TColor MixColor(const TColor& a, const TColor& b, float t); // a + (b - a) * t, alpha too
TColor ScaleColor(const TColor& c, float s);                // r, g, b times s; alpha kept

class TImage {
public:
    TImage() = default;
    TImage(int width, int height, TColor fill = {0, 0, 0, 1});

    int Width() const { return Width_; }
    int Height() const { return Height_; }
    const std::vector<std::uint8_t>& Pixels() const { return Pixels_; }
    std::vector<std::uint8_t>& Pixels() { return Pixels_; }

    TColor Get(int x, int y) const;
    void Set(int x, int y, const TColor& c);
    // Paints c over the pixel with coverage (0..1) times c's alpha ("over" compositing).
    void Blend(int x, int y, const TColor& c, float coverage);

    // Half the size in each direction (at least 1), each pixel the mean of up to four.
    TImage Downsampled() const;

private:
    int Width_ = 0;
    int Height_ = 0;
    std::vector<std::uint8_t> Pixels_;
};

// Helpers for shapes drawn by signed distance (negative inside, in pixels): the coverage of a
// pixel whose centre lies at distance d, with a one-pixel soft edge.
float EdgeCoverage(float distance);
