// The heightmap's encoding (see HeightmapEncoding.h).
#include "assets/HeightmapEncoding.h"

int TerrainLevel(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
    // In integers, so that the truncation is exact: a grey g gives g * 65793 * 255 / 16777215 = g.
    const std::int64_t colour = red + 256 * green + 65536 * blue;
    return static_cast<int>(colour * 255 / 16777215);
}
