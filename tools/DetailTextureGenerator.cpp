// Detail texture: periodic noise in three scales (pebbles, grain, fine speckle).
#include "tools/DetailTextureGenerator.h"

#include "tools/Noise.h"

#include <cmath>

namespace {
constexpr std::uint32_t DetailSeed = 0xDE7A11u;
}

// Each pixel is sampled at its centre and scaled so the tile spans 16 lattice cells of clump noise
// and 64 of grain noise. The last argument to FractalNoise is that same span.
TImage GenerateDetailTexture() {
    TImage image(DetailTextureSize, DetailTextureSize);
    constexpr float scale = 16.0f; // lattice cells of the coarsest octave across the tile
    for (int y = 0; y < DetailTextureSize; ++y)
        for (int x = 0; x < DetailTextureSize; ++x) {
            const float u = (x + 0.5f) / DetailTextureSize * scale;
            const float v = (y + 0.5f) / DetailTextureSize * scale;
            const float clumps = FractalNoise(u, v, DetailSeed, 2, 0.5f, static_cast<int>(scale));
            const float grain =
                FractalNoise(u * 4.0f, v * 4.0f, DetailSeed + 1u, 2, 0.6f, static_cast<int>(scale * 4));
            // The speckle is hashed from the integer pixel position, so it has no lattice and no
            // smoothness between neighbours.
            const float speckle = HashUnit(x, y, DetailSeed + 2u) - 0.5f;
            // The three terms are added around DetailMeanGrey with weights 0.10, 0.07 and 0.05.
            // Set clamps any sum outside 0..1.
            const float grey = DetailMeanGrey + 0.10f * clumps + 0.07f * grain + 0.05f * speckle;
            image.Set(x, y, {grey, grey, grey, 1.0f});
        }
    return image;
}
