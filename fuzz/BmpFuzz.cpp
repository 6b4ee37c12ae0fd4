// Decodes arbitrary bytes as a BMP image.
#include "assets/BmpDecoder.h"
#include "fuzz/ImageDecodersFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return FuzzImageDecoder<DecodeBMP>(data, size);
}
