// Windows bitmaps: uncompressed 24-bit images, bottom-up or top-down, with rows padded to
// four bytes as the format requires. Other kinds are rejected. No OpenGL.
#pragma once

#include "assets/DecodedImage.h"

// Pixels as R, G, B (TPixelLayout::RGB), bottom row first. Throws EImageError:
//   Unsupported       not a bitmap ("BM"), or not uncompressed 24-bit with a 40-byte or larger
//                     information header
//   TruncatedPalette  the colour table (colours-used entries of 4 bytes) runs past the end
//   Truncated         the headers or the pixel rows run past the end
//   Malformed         a width or height of 0 or a negative width
//   TooLarge          a side longer than MaxImageSide, or no memory for the pixels
TDecodedImage DecodeBMP(const std::uint8_t* data, std::size_t size, const std::string& fileName);
