// TGA decoder.
#include "assets/TgaDecoder.h"

#include <algorithm>
#include <cstring>

namespace {

// The fixed TGA header: ID length at byte 0, colour-map type at 1, image type at 2, width at 12,
// height at 14, pixel depth at 16 and descriptor at 17.
constexpr std::size_t HeaderSize = 18;
constexpr std::uint8_t TopOriginBit = 0x20;    // image descriptor: first row is the top row
constexpr std::uint32_t MaxPacketPixels = 128; // a packet header's low 7 bits hold count - 1

// Copies one stored B, G, R(, A) pixel as R, G, B(, A).
inline void CopySwapped(std::uint8_t* target, const std::uint8_t* source, int bytesPerPixel) {
    // Handles both depths: a 24-bit pixel copies three bytes with the first and third swapped, and
    // a 32-bit pixel also keeps its alpha byte in place.
    target[0] = source[2];
    target[1] = source[1];
    target[2] = source[0];
    if (bytesPerPixel == 4)
        target[3] = source[3];
}

TDecodedImage DecodeTGAData(const std::uint8_t* data, std::size_t size, const std::string& fileName) {
    // Returns the exception rather than throwing it, so each check reads `throw fail(...)` and
    // every path visibly ends in a throw.
    auto fail = [&](TImageFault fault, const std::string& detail) -> EImageError {
        return EImageError(fault, fileName, "TGA " + detail);
    };
    if (size < HeaderSize)
        throw fail(TImageFault::Truncated,
                   "header truncated: the file has " + std::to_string(size) + " bytes, the header needs 18");
    const std::uint8_t idLength = data[0];
    const std::uint8_t colourMapType = data[1];
    const std::uint8_t imageType = data[2];
    // Width and height come from 16-bit fields, so each is at most 65535 before the MaxImageSide
    // check.
    const std::uint32_t width = ReadLE16(data + 12);
    const std::uint32_t height = ReadLE16(data + 14);
    const std::uint8_t depth = data[16];
    const std::uint8_t descriptor = data[17];

    if (imageType != 2 && imageType != 10)
        throw fail(TImageFault::Unsupported, "image type " + std::to_string(imageType) +
                                                 " is not supported (only 2 and 10, true colour)");
    if (colourMapType != 0)
        throw fail(TImageFault::ColourMapped, "colour-map type " + std::to_string(colourMapType) +
                                                  " is not supported (colour-mapped images)");
    if (depth != 24 && depth != 32)
        throw fail(TImageFault::UnsupportedDepth,
                   "pixel depth " + std::to_string(depth) + " is not supported (only 24 and 32)");
    if (width > MaxImageSide || height > MaxImageSide)
        throw fail(TImageFault::TooLarge, "size " + std::to_string(width) + " x " + std::to_string(height) +
                                              " is larger than " + std::to_string(MaxImageSide));

    const int bytesPerPixel = depth / 8;
    // The ID length is a single byte, so the pixel data starts between byte 18 and byte 273.
    const std::size_t pixelStart = HeaderSize + idLength;
    if (pixelStart > size)
        throw fail(TImageFault::Truncated, "image ID field of " + std::to_string(idLength) +
                                               " bytes at byte 18 runs past the end of the file");
    const std::uint8_t* input = data + pixelStart;
    const std::size_t available = size - pixelStart;
    // Computed in 64 bits, so even 65535 × 65535 pixels at 4 bytes each cannot overflow.
    const std::uint64_t pixelCount = static_cast<std::uint64_t>(width) * height;
    const std::uint64_t imageBytes = pixelCount * bytesPerPixel;

    TDecodedImage image;
    image.Width = static_cast<int>(width);
    image.Height = static_cast<int>(height);
    image.Layout = bytesPerPixel == 4 ? TPixelLayout::RGBA : TPixelLayout::RGB;

    if (imageType == 2) {
        // Uncompressed data must hold every pixel; any bytes after them are ignored.
        if (available < imageBytes)
            throw fail(TImageFault::Truncated, "pixel data truncated at byte " + std::to_string(pixelStart) +
                                                   " (need " + std::to_string(imageBytes) + " bytes, have " +
                                                   std::to_string(available) + ")");
        image.Pixels.resize(imageBytes);
        for (std::uint64_t i = 0; i < pixelCount; ++i)
            CopySwapped(image.Pixels.data() + i * bytesPerPixel, input + i * bytesPerPixel, bytesPerPixel);
    } else {
        // The cheapest packet, a run, costs 1 + bytesPerPixel bytes for at most 128 pixels:
        // an image that needs more pixels than that is cut short, whatever the packets say.
        const std::uint64_t mostPixels = (available + bytesPerPixel) / (1 + bytesPerPixel) * MaxPacketPixels;
        if (pixelCount > mostPixels)
            throw fail(TImageFault::Truncated, "run-length data truncated: " + std::to_string(available) +
                                                   " bytes from byte " + std::to_string(pixelStart) +
                                                   " cannot hold " + std::to_string(pixelCount) + " pixels");
        image.Pixels.resize(imageBytes);
        std::uint8_t* output = image.Pixels.data();
        std::size_t in = 0;
        std::uint64_t produced = 0;
        while (produced < pixelCount) {
            if (in >= available)
                throw fail(TImageFault::Truncated, "run-length data ends at byte " + std::to_string(size) +
                                                       " after " + std::to_string(produced) + " of " +
                                                       std::to_string(pixelCount) + " pixels");
            const std::uint8_t header = input[in++];
            // The high bit marks a run and the low seven bits hold the count minus one. Header
            // 0x83 is a run of 4 pixels; header 0x05 is a raw packet of 6 pixels.
            const std::uint32_t count = (header & 0x7F) + 1u;
            // The last packet may reach past the image. Only the pixels still missing are written,
            // but the packet's bytes are still checked and consumed in full.
            const std::uint64_t written = std::min<std::uint64_t>(count, pixelCount - produced);
            const bool isRun = header >= 128;
            const std::size_t packetBytes =
                isRun ? bytesPerPixel : static_cast<std::size_t>(count) * bytesPerPixel;
            // in has not passed available at this point, so the subtraction cannot wrap.
            if (available - in < packetBytes)
                throw fail(TImageFault::Truncated, std::string(isRun ? "run" : "raw") + " packet at byte " +
                                                       std::to_string(pixelStart + in - 1) +
                                                       " is truncated (needs " + std::to_string(packetBytes) +
                                                       " bytes, " + std::to_string(available - in) +
                                                       " remain)");
            for (std::uint64_t i = 0; i < written; ++i) {
                // A run repeats its single stored pixel; a raw packet takes consecutive stored
                // pixels.
                const std::uint8_t* source = input + in + (isRun ? 0 : i * bytesPerPixel);
                CopySwapped(output + (produced + i) * bytesPerPixel, source, bytesPerPixel);
            }
            in += packetBytes;
            produced += written;
        }
    }

    // Bit 5 of the descriptor means the rows are stored top first, so rows are swapped in pairs
    // from both ends to give bottom-first order. An odd middle row stays where it is, and a
    // single-row image needs no swap.
    if ((descriptor & TopOriginBit) != 0 && height > 1) {
        const std::size_t rowBytes = static_cast<std::size_t>(width) * bytesPerPixel;
        for (std::uint32_t top = 0, bottom = height - 1; top < bottom; ++top, --bottom)
            std::swap_ranges(image.Pixels.begin() + top * rowBytes,
                             image.Pixels.begin() + (top + 1) * rowBytes,
                             image.Pixels.begin() + bottom * rowBytes);
    }
    return image;
}

} // namespace

// A bad_alloc from resizing the pixel buffer becomes the error that OutOfMemoryError builds.
TDecodedImage DecodeTGA(const std::uint8_t* data, std::size_t size, const std::string& fileName) {
    try {
        return DecodeTGAData(data, size, fileName);
    } catch (const std::bad_alloc&) {
        throw OutOfMemoryError("TGA", fileName);
    }
}
