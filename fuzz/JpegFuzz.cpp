// Decodes arbitrary bytes as a JPEG image.
#include "assets/JpegDecoder.h"
#include "fuzz/ImageDecodersFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return FuzzImageDecoder<DecodeJPEG, true>(data, size);
}
