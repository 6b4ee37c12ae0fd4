// Deterministic noise for the procedural assets: integer hashing, gradient noise that can
// repeat with a whole-number period (for seamless tiles and the sky's seam), sums of octaves,
// and a small random number generator. Everything depends only on its arguments and seeds,
// so the generated package is the same on every run.
#pragma once

#include <cstdint>

std::uint32_t HashInts(std::int32_t x, std::int32_t y, std::uint32_t seed);
float HashUnit(std::int32_t x, std::int32_t y, std::uint32_t seed); // 0 <= value < 1

// Gradient noise, about -1..1, zero at the lattice points. With period > 0 the lattice wraps,
// so the noise repeats every `period` units in x and y.
float GradientNoise(float x, float y, std::uint32_t seed, int period = 0);

// Octaves of gradient noise at doubling frequency and `gain` times the amplitude each,
// divided by the sum of the amplitudes (about -1..1). With basePeriod > 0 every octave repeats
// over basePeriod units of the first octave.
float FractalNoise(float x, float y, std::uint32_t seed, int octaves, float gain = 0.5f, int basePeriod = 0);

// Octaves of 1 - |noise|, squared: sharp crests along the noise's zero lines (0..1).
float RidgedNoise(float x, float y, std::uint32_t seed, int octaves, float gain = 0.5f);

float SmoothStep(float edge0, float edge1, float x);

// PCG32: a small generator with good statistics; the same seed gives the same sequence.
class TRandom {
public:
    explicit TRandom(std::uint64_t seed);
    std::uint32_t Next();
    float Unit(); // 0 <= value < 1
    float Range(float low, float high);

private:
    std::uint64_t State_;
};
