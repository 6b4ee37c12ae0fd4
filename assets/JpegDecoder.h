// JPEG images through libjpeg-turbo: baseline and progressive, colour or greyscale. No OpenGL.
#pragma once

#include "assets/DecodedImage.h"

// Pixels as R, G, B, 255 (TPixelLayout::RGBA), bottom row first; greyscale gives R = G = B.
// Throws EImageError:
//   Unsupported  not a JPEG (no start-of-image marker)
//   TooLarge     more pixels than the compressed data up to the end-of-image marker can
//                describe (bytes after it do not count), more than the pixel budget of
//                WithinPixelBudget, a side longer than MaxImageSide, or more memory than
//                libjpeg may use or than is free
//   Truncated    the data ends before the image is complete
//   Malformed    anything else libjpeg rejects, with libjpeg's own description
TDecodedImage DecodeJPEG(const std::uint8_t* data, std::size_t size, const std::string& fileName);
