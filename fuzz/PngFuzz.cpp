// Decodes arbitrary bytes as a PNG image.
#include "assets/PngDecoder.h"
#include "fuzz/ImageDecodersFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return FuzzImageDecoder<DecodePNG>(data, size);
}
