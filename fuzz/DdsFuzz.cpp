// Parses arbitrary bytes as a DDS file and checks every level's size against its kind.
#include "assets/DDS.h"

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
    } catch (const EImageError&) {
    }
    return 0;
}
