// Hash, gradient noise and PCG32.
#include "tools/Noise.h"

#include <algorithm>
#include <cmath>

namespace {

// A period of zero or less turns wrapping off. Otherwise the result is brought into 0..period-1
// even for negative i: for Wrap(-1, 4), -1 % 4 is -1 in C++, and adding 4 gives 3.
int Wrap(int i, int period) {
    if (period <= 0)
        return i;
    const int m = i % period;
    return m < 0 ? m + period : m;
}

// This is 6t^5 - 15t^4 + 10t^3. It is 0 at t=0 and 1 at t=1, and its first and second derivatives
// vanish at both ends, so neighbouring cells join without visible creases.
float Fade(float t) {
    return t * t * t * (t * (t * 6.0f - 15.0f) + 10.0f);
}

// 32 unit gradients evenly around the circle (cos, sin of k * 2 pi / 32).
struct TGradients {
    float X[32], Y[32];
    TGradients() {
        for (int k = 0; k < 32; ++k) {
            X[k] = static_cast<float>(std::cos(k * 6.283185307179586 / 32));
            Y[k] = static_cast<float>(std::sin(k * 6.283185307179586 / 32));
        }
    }
};
// Built once when the program starts; LatticeGradient only reads it.
const TGradients Gradients;

// Dot product of the lattice point's pseudo-random unit gradient with the offset (dx, dy).
float LatticeGradient(int ix, int iy, std::uint32_t seed, float dx, float dy) {
    // The hash's top 5 bits give an index 0..31 into the gradient table.
    const std::uint32_t k = HashInts(ix, iy, seed) >> 27;
    return Gradients.X[k] * dx + Gradients.Y[k] * dy;
}

} // namespace

std::uint32_t HashInts(std::int32_t x, std::int32_t y, std::uint32_t seed) {
    // Murmur-style mixing of the two coordinates and the seed.
    std::uint32_t h = seed * 0x9E3779B1u;
    h ^= static_cast<std::uint32_t>(x) * 0x85EBCA77u;
    h = (h << 13) | (h >> 19);
    h ^= static_cast<std::uint32_t>(y) * 0xC2B2AE3Du;
    h *= 0x27D4EB2Fu;
    h ^= h >> 15;
    h *= 0x85EBCA6Bu;
    h ^= h >> 13;
    h *= 0xC2B2AE35u;
    h ^= h >> 16;
    return h;
}

float HashUnit(std::int32_t x, std::int32_t y, std::uint32_t seed) {
    // The top 24 bits are scaled by 2^-24. A float holds 24 bits exactly, so the largest value is
    // (2^24-1)/2^24 and the result never rounds up to 1.
    return static_cast<float>(HashInts(x, y, seed) >> 8) * (1.0f / 16777216.0f);
}

float GradientNoise(float x, float y, std::uint32_t seed, int period) {
    // Taking the floor before converting to int sends negative coordinates to the cell below. A
    // plain cast would truncate -0.5 to 0 instead of -1.
    const float fx = std::floor(x);
    const float fy = std::floor(y);
    const int ix = static_cast<int>(fx);
    const int iy = static_cast<int>(fy);
    const float dx = x - fx;
    const float dy = y - fy;
    // Both corners wrap, so with period 4 a point in cell 3 blends toward lattice column 0, and
    // the last cell joins the first.
    const int x0 = Wrap(ix, period), x1 = Wrap(ix + 1, period);
    const int y0 = Wrap(iy, period), y1 = Wrap(iy + 1, period);
    const float n00 = LatticeGradient(x0, y0, seed, dx, dy);
    const float n10 = LatticeGradient(x1, y0, seed, dx - 1.0f, dy);
    const float n01 = LatticeGradient(x0, y1, seed, dx, dy - 1.0f);
    const float n11 = LatticeGradient(x1, y1, seed, dx - 1.0f, dy - 1.0f);
    const float u = Fade(dx);
    const float v = Fade(dy);
    const float nx0 = n00 + (n10 - n00) * u;
    const float nx1 = n01 + (n11 - n01) * u;
    return (nx0 + (nx1 - nx0) * v) * 1.41421356f; // the raw range is about +-0.707
}

float FractalNoise(float x, float y, std::uint32_t seed, int octaves, float gain, int basePeriod) {
    float sum = 0.0f;
    float amplitude = 1.0f;
    float total = 0.0f;
    float frequency = 1.0f;
    int period = basePeriod;
    for (int i = 0; i < octaves; ++i) {
        // Each octave gets its own seed offset so its pattern is unrelated to the others. The
        // period doubles along with the frequency, so every octave still repeats over basePeriod
        // units of x. For example, with basePeriod 4, octave 1 samples 2x with period 8.
        sum += amplitude * GradientNoise(x * frequency, y * frequency, seed + 1013u * i, period);
        total += amplitude;
        amplitude *= gain;
        frequency *= 2.0f;
        period *= 2;
    }
    // Dividing by the summed amplitudes keeps the result in the range of a single octave, whatever
    // octaves and gain are.
    return sum / total;
}

float RidgedNoise(float x, float y, std::uint32_t seed, int octaves, float gain) {
    float sum = 0.0f;
    float amplitude = 1.0f;
    float total = 0.0f;
    float frequency = 1.0f;
    for (int i = 0; i < octaves; ++i) {
        // Where the noise crosses zero the ridge value is 1; where |noise| reaches 1 it is 0.
        // Squaring sharpens the crests. These octaves take no period, so the result does not tile.
        const float ridge = 1.0f - std::fabs(GradientNoise(x * frequency, y * frequency, seed + 7919u * i));
        sum += amplitude * ridge * ridge;
        total += amplitude;
        amplitude *= gain;
        frequency *= 2.0f;
    }
    return sum / total;
}

float SmoothStep(float edge0, float edge1, float x) {
    const float t = std::clamp((x - edge0) / (edge1 - edge0), 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
}

// The seed is passed through one step of the same linear step Next uses, and Next is then called
// once. The first value a caller sees therefore already comes from a stepped state.
TRandom::TRandom(std::uint64_t seed) : State_(seed * 6364136223846793005ULL + 1442695040888963407ULL) {
    Next();
}

std::uint32_t TRandom::Next() {
    const std::uint64_t old = State_;
    State_ = old * 6364136223846793005ULL + 1442695040888963407ULL;
    // The output is taken from the state before the step. Its top 5 bits pick a rotation of 0..31.
    const auto xorshifted = static_cast<std::uint32_t>(((old >> 18u) ^ old) >> 27u);
    const auto rotation = static_cast<std::uint32_t>(old >> 59u);
    // The & 31 turns a left shift by 32 (when rotation is 0) into a shift by 0, because shifting a
    // 32-bit value by 32 is not defined in C++.
    return (xorshifted >> rotation) | (xorshifted << ((32u - rotation) & 31u));
}

float TRandom::Unit() {
    // The same 24-bit scaling as HashUnit, so the value stays below 1.
    return static_cast<float>(Next() >> 8) * (1.0f / 16777216.0f);
}

float TRandom::Range(float low, float high) {
    // Scales Unit's 0..1 onto low..high; with low greater than high the range runs downward.
    return low + (high - low) * Unit();
}
