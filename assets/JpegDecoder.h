// JPEG images through libjpeg-turbo: baseline and progressive, colour or greyscale. No OpenGL.
#pragma once

#include "assets/DecodedImage.h"

// Pixels as R, G, B, 255 (TPixelLayout::RGBA), bottom row first; greyscale gives R = G = B.
// Throws EImageError:
//   Unsupported  not a JPEG (no start-of-image marker)
//   TooLarge     more pixels than the compressed data can describe, or a side longer than
//                MaxImageSide
//   Truncated    the data ends before the image is complete
//   Malformed    anything else libjpeg rejects, with libjpeg's own description
TDecodedImage DecodeJPEG(const std::uint8_t* data, std::size_t size, const std::string& fileName);
