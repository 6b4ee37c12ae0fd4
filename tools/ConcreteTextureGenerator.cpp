// Concrete: periodic noise for the mottle and stains, hashed speckles for the aggregate, and
// joints of one flat colour (long runs, which the run-length TGA stores compactly).
#include "tools/ConcreteTextureGenerator.h"

#include "tools/Noise.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr std::uint32_t ConcreteSeed = 0xC0C4E7Eu;
constexpr int SlabSize = ConcreteTextureSize / 2;
constexpr int JointWidth = 3;
const TColor JointColor{0.27f, 0.27f, 0.26f};
} // namespace

TImage GenerateConcreteTexture() {
    TImage image(ConcreteTextureSize, ConcreteTextureSize);
    for (int y = 0; y < ConcreteTextureSize; ++y)
        for (int x = 0; x < ConcreteTextureSize; ++x) {
            // Joints lie on the tile's edges and middle lines, so the tile repeats seamlessly.
            const int jx = (x + JointWidth / 2) % SlabSize, jy = (y + JointWidth / 2) % SlabSize;
            if (jx < JointWidth || jy < JointWidth) {
                image.Set(x, y, JointColor);
                continue;
            }
            const float u = (x + 0.5f) / ConcreteTextureSize, v = (y + 0.5f) / ConcreteTextureSize;
            const int slab = (x / SlabSize) + 2 * (y / SlabSize);
            const float mottle = FractalNoise(u * 8.0f, v * 8.0f, ConcreteSeed, 5, 0.55f, 8);
            const float stains = FractalNoise(u * 3.0f, v * 3.0f, ConcreteSeed + 1u, 3, 0.5f, 3);
            float grey = 0.62f + 0.035f * slab + 0.07f * mottle - 0.09f * SmoothStep(0.15f, 0.55f, stains);
            const float speck = HashUnit(x, y, ConcreteSeed + 2u);
            if (speck > 0.94f)
                grey -= 0.12f * (speck - 0.94f) / 0.06f;
            else if (speck < 0.03f)
                grey += 0.08f;
            // Worn, slightly darker rims along the joints.
            const int edge = std::min(std::min(jx, SlabSize - jx), std::min(jy, SlabSize - jy)) - JointWidth;
            if (edge < 3)
                grey -= 0.03f * (3 - edge);
            image.Set(x, y, {grey * 1.02f, grey, grey * 0.96f, 1.0f});
        }
    return image;
}
