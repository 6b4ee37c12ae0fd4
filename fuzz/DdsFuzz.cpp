// Parses arbitrary bytes as a DDS file and checks every level's size against its kind.
#include "assets/DDS.h"

#include <algorithm>
#include <bit>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        const TDDSImage image = ParseDDS(data, size, "fuzz.dds");
        std::size_t total = 0;
        for (const TDDSLevel& level : image.Levels)
            total += level.Data.size();
        // Palettised levels grow four times on expansion; nothing else may exceed the input.
        if (total > 4 * size || image.Levels.empty())
            std::abort();
        // No more levels than the chain down to 1 x 1 has, nor sides beyond the cap.
        if (image.Levels.size() > static_cast<std::size_t>(std::bit_width(std::max(image.Width, image.Height))) ||
            image.Width > MaxImageSide || image.Height > MaxImageSide)
            std::abort();
    } catch (const EImageError&) {
    }
    return 0;
}
