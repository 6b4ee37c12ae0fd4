// Truevision TGA: uncompressed (image type 2) and run-length (type 10) true-colour images of
// 24 or 32 bits per pixel. No OpenGL.
#pragma once

#include "assets/DecodedImage.h"

// Pixels as R, G, B (24 bit) or R, G, B, A (32 bit), bottom row first: rows are taken in
// file order, which is bottom-up for the usual lower-left origin; an image stored with its
// origin at the top (descriptor bit 5) is turned the right way up. The image ID field that
// follows the 18-byte header is skipped.
//
// Throws EImageError, checking in this order:
//   Unsupported       image type other than 2 or 10
//   ColourMapped      colour-map type other than 0
//   UnsupportedDepth  pixel depth other than 24 or 32
//   TooLarge          a side longer than MaxImageSide, or no memory for the pixels
//   Truncated         header, ID field, pixel data or run-length packets cut short
TDecodedImage DecodeTGA(const std::uint8_t* data, std::size_t size, const std::string& fileName);
