// Decodes arbitrary bytes as a PNG image. Chunk checksums are set right first, so that
// mutations reach the image data and the conversions instead of stopping at a CRC error.
#include "assets/PngDecoder.h"
#include "fuzz/ImageDecodersFuzz.h"

#include <vector>
#include <zlib.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::uint8_t> png(data, data + size);
    std::size_t at = 8; // after the signature: length, type, data, CRC of each chunk
    while (at + 12 <= png.size()) {
        const std::size_t length =
            (std::size_t{png[at]} << 24) | (png[at + 1] << 16) | (png[at + 2] << 8) | png[at + 3];
        if (length > png.size() - at - 12)
            break;
        const std::uint32_t crc =
            static_cast<std::uint32_t>(::crc32(0, png.data() + at + 4, static_cast<uInt>(length + 4)));
        for (int i = 0; i < 4; ++i)
            png[at + 8 + length + i] = static_cast<std::uint8_t>(crc >> (24 - 8 * i));
        at += length + 12;
    }
    return FuzzImageDecoder<DecodePNG, true>(png.data(), png.size());
}
