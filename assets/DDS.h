// DirectDraw Surface files: S3TC-compressed (DXT1, DXT3, DXT5), uncompressed 32/24/16-bit
// and 8-bit palettised images with their mipmap levels, and 8-bit volumes. ParseDDS turns
// the bytes into levels without OpenGL; render/glDDSUpload hands them to a texture.
#pragma once

#include "assets/DecodedImage.h"
#include "base/MemoryStream.h"

#include <cstdint>
#include <optional>
#include <vector>

// The pixel formats the reader accepts, in the order the pixel-format block is tested.
enum class TDDSKind : std::uint8_t {
    DXT1,     // 4 x 4 blocks of 8 bytes
    DXT3,     // 4 x 4 blocks of 16 bytes
    DXT5,     // 4 x 4 blocks of 16 bytes
    BGRA8,    // 32 bits: masks R FF0000, G FF00, B FF, A FF000000 (bytes B, G, R, A)
    BGR8,     // 24 bits: masks R FF0000, G FF00, B FF (bytes B, G, R)
    BGR5A1,   // 16-bit little-endian words: masks R 7C00, G 3E0, B 1F, A 8000
    RGB565,   // 16-bit little-endian words: masks R F800, G 7E0, B 1F
    Palette8, // 8-bit indices into 256 B, G, R, A entries; expanded to B, G, R, A on parsing
    Volume,   // a 3D image of 8-bit luminance (header depth flag), one level
};

const char* DDSKindName(TDDSKind kind); // "DXT1", ..., "BGRA8", "palette8", "volume-luminance8"
bool IsCompressed(TDDSKind kind);

struct TDDSLevel {
    std::uint32_t Width = 0;  // pixels
    std::uint32_t Height = 0; // pixels
    // Compressed kinds: the 4 x 4 blocks as stored. Palette8: B, G, R, A per pixel. Other
    // kinds: the pixels as stored. Tightly packed rows, in file order; Volume: Depth slices.
    std::vector<std::uint8_t> Data;
};

struct TDDSImage {
    std::uint32_t Width = 0; // of level 0, pixels
    std::uint32_t Height = 0;
    std::uint32_t Depth = 0; // slices of a Volume, 0 otherwise
    TDDSKind Kind = TDDSKind::DXT1;
    // Level 0 first (always at least one level); each side halves, rounding down, at least 1.
    std::vector<TDDSLevel> Levels;
};

// Whether a DXT1 image has a transparent texel anywhere in its levels: a block in the mode of
// three colours (colour 0 not above colour 1) that uses index 3. Without one, the image is the
// same in DXT1's opaque form. False for other kinds.
bool HasTransparentDXT1Texels(const TDDSImage& image);

// Throws EImageError:
//   Unsupported  magic not "DDS ", header size not 124, caps or pixel-format flag missing,
//                or a pixel format outside TDDSKind (the file is rejected)
//   Malformed    a width or height of 0, a palettised row pitch shorter than the width, or
//                more mipmap levels than the chain down to 1 x 1 has
//   TooLarge     a side longer than MaxImageSide, or no memory for the levels
//   Truncated    the header, palette or a level runs past the end of the data
TDDSImage ParseDDS(const std::uint8_t* data, std::size_t size, const std::string& fileName);

// Width and height (in that order of the result, whatever the header's order) of a file whose
// magic, header size and required flags were accepted, or nothing: what a rejected file can
// still report about itself.
struct TDDSSize {
    std::uint32_t Width = 0;
    std::uint32_t Height = 0;
};
std::optional<TDDSSize> DDSHeaderSize(const std::uint8_t* data, std::size_t size);
