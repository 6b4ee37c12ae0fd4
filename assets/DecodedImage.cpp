// Decoded images and their errors.
#include "assets/DecodedImage.h"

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
    return "?";
}

EImageError::EImageError(TImageFault fault, const std::string& fileName, const std::string& detail)
    : std::runtime_error(fileName.empty() ? detail : fileName + ": " + detail), Fault(fault),
      FileName(fileName), Detail(detail) {}
