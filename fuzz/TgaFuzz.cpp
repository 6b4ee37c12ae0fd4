// Decodes arbitrary bytes as a TGA image.
#include "assets/TgaDecoder.h"
#include "fuzz/ImageDecodersFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return FuzzImageDecoder<DecodeTGA>(data, size);
}
