// The plain result of every image decoder: pixels in one of the byte orders the texture
// upload accepts, with no OpenGL involved. Decoders are tested and fuzzed on this form; the
// upload step (Textures: CreateTexture) turns it into a texture.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

// Channel order of one pixel, 8 bits per channel.
enum class TPixelLayout : std::uint8_t {
    RGB,  // R, G, B
    RGBA, // R, G, B, A
    BGRA, // B, G, R, A
};

int BytesPerPixel(TPixelLayout layout);
const char* LayoutName(TPixelLayout layout); // "RGB", "RGBA", "BGRA"

struct TDecodedImage {
    int Width = 0;  // pixels, 0..MaxImageSide
    int Height = 0; // pixels, 0..MaxImageSide
    TPixelLayout Layout = TPixelLayout::RGB;
    // Height rows of Width pixels, tightly packed (no row padding), the picture's BOTTOM row
    // first (OpenGL's origin). The pixel in picture column x, counted from the left, and row
    // y, counted from the top, starts at ((Height - 1 - y) * Width + x) * BytesPerPixel.
    std::vector<std::uint8_t> Pixels;
};

// The largest texture side the program uses (and the GL_MAX_TEXTURE_SIZE of current
// hardware); a larger image is an error. The upload checks the context's own limit as well.
constexpr int MaxImageSide = 16384;

// The compressing formats (PNG, JPEG) can declare far more pixels than their data hold. Any
// image up to 4096 x 4096 pixels is decoded whatever its size; a larger one needs at least a
// byte of input per 16 pixels, so that no input under 2 MB makes a decoder allocate more than
// 128 MB of pixels (a flat 8192 x 8192 picture needs 4 MB of file). Real photographs and
// textures stay far inside this: a JPEG photo takes about a byte per 4 to 8 pixels.
constexpr std::uint64_t FreeImagePixels = 4096 * 4096;
constexpr std::uint64_t MaxPixelsPerInputByte = 16;
bool WithinPixelBudget(std::uint64_t width, std::uint64_t height, std::uint64_t inputBytes);

// What is wrong with an image, so that each decoder can show its own message for it.
enum class TImageFault {
    Unsupported,      // not this format, or a kind of it that the decoder does not read
    ColourMapped,     // a colour-mapped (palette) image where only true colour is read
    UnsupportedDepth, // a pixel depth the decoder does not read
    TruncatedPalette, // the colour table runs past the end of the data
    Truncated,        // the header or the pixel data runs past the end of the data
    Malformed,        // inconsistent header fields or corrupt compressed data
    TooLarge,         // wider or higher than MaxImageSide, more pixels than the data can hold, or
                      // more memory than is free
};

// what() is "<file>: <detail>", or the detail alone when no file name was given. The detail
// names the format and, where there is one, the byte offset.
class EImageError : public std::runtime_error {
public:
    EImageError(TImageFault fault, const std::string& fileName, const std::string& detail);
    TImageFault Fault;
    std::string FileName;
    std::string Detail;
};

// The error of a decoder that ran out of memory (std::bad_alloc): TooLarge, "<format> image
// needs more memory than is free".
EImageError OutOfMemoryError(const std::string& format, const std::string& fileName);

// Little-endian fields of a header whose length was checked before.
inline std::uint16_t ReadLE16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
inline std::uint32_t ReadLE32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
