// PNG images through libpng: every colour type and bit depth, interlaced or not. No OpenGL.
#pragma once

#include "assets/DecodedImage.h"

// Pixels as B, G, R, A (TPixelLayout::BGRA), bottom row first. Grey and palette images are
// expanded to colour, 16-bit channels scaled to 8 bits, transparency chunks become alpha, and
// images without alpha get alpha 255. No gamma correction is applied. Throws EImageError:
//   Unsupported  not a PNG (signature)
//   TooLarge     a side longer than MaxImageSide, more pixel data than the compressed data
//                can hold or than WithinPixelBudget allows, or no memory for the pixels
//   Malformed    a chunk that declares more bytes than follow it, or anything libpng
//                rejects (bad chunks, CRC errors, corrupt or missing image data), with
//                libpng's own description
TDecodedImage DecodePNG(const std::uint8_t* data, std::size_t size, const std::string& fileName);
