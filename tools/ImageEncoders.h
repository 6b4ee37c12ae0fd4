// The file encodings the generated textures are stored in, each through a well-kept library
// where one exists: PNG (libpng), JPEG (libjpeg-turbo), DXT1/DXT5 blocks (libsquish) in a DDS
// container with the full mipmap chain, and the two simple ones written directly: TGA with
// run-length packets and 24-bit uncompressed BMP.
#pragma once

#include "tools/Image.h"

#include <cstdint>
#include <stdexcept>
#include <vector>

class EImageEncodeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// 8-bit RGBA when `alpha`, else 8-bit RGB. No time stamp, so equal pictures give equal bytes.
std::vector<std::uint8_t> EncodePNG(const TImage& image, bool alpha);

// Baseline colour JPEG of R, G, B; quality 1..100.
std::vector<std::uint8_t> EncodeJPEG(const TImage& image, int quality);

// Run-length true-colour TGA (image type 10), 24-bit or 32-bit with alpha, rows bottom-up
// (the usual lower-left origin). Packets never cross a row.
std::vector<std::uint8_t> EncodeTGA(const TImage& image, bool alpha);

// Uncompressed 24-bit BMP, bottom-up, no colour table. The width must be a multiple of 4 so
// that rows need no padding (the program's reader takes rows unpadded).
std::vector<std::uint8_t> EncodeBMP(const TImage& image);

enum class EDxtFormat { Dxt1, Dxt5 };

// DDS with every mipmap level down to 1 x 1, each compressed by libsquish. Sides must be
// powers of two. DXT1 is stored opaque (the picture's alpha is dropped); DXT5 keeps it.
std::vector<std::uint8_t> EncodeDDS(const TImage& image, EDxtFormat format);

// What a DXT encoding of one level looks like after decoding, for previews and tests.
TImage DxtRoundTrip(const TImage& image, EDxtFormat format);
