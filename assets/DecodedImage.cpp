// Decoded images and their errors.
#include "assets/DecodedImage.h"

// RGBA and BGRA, and any other value that is not RGB, count as 4 bytes.
int BytesPerPixel(TPixelLayout layout) {
    return layout == TPixelLayout::RGB ? 3 : 4;
}

const char* LayoutName(TPixelLayout layout) {
    switch (layout) {
    case TPixelLayout::RGB:
        return "RGB";
    case TPixelLayout::RGBA:
        return "RGBA";
    case TPixelLayout::BGRA:
        return "BGRA";
    }
    // This is reached only for a value outside the three enumerators.
    return "?";
}

// An image passes if it is within the free pixel count, or if it has at least one input byte per
// 16 pixels, rounded down. For example, 8192 x 8192 is 67108864 pixels, which needs 4194304 bytes
// of input.
bool WithinPixelBudget(std::uint64_t width, std::uint64_t height, std::uint64_t inputBytes) {
    const std::uint64_t pixels = width * height; // both at most 2^32: no overflow
    return pixels <= FreeImagePixels || pixels / MaxPixelsPerInputByte <= inputBytes;
}

EImageError::EImageError(TImageFault fault, const std::string& fileName, const std::string& detail)
    : std::runtime_error(fileName.empty() ? detail : fileName + ": " + detail), Fault(fault),
      FileName(fileName), Detail(detail) {}

EImageError OutOfMemoryError(const std::string& format, const std::string& fileName) {
    return EImageError(TImageFault::TooLarge, fileName, format + " image needs more memory than is free");
}
