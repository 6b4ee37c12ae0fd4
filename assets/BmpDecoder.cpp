// Windows bitmap decoder.
#include "assets/BmpDecoder.h"

#include <cstdlib>

namespace {

// The smallest file accepted holds both headers, 14 + 40 = 54 bytes.
constexpr std::size_t FileHeaderSize = 14;
constexpr std::size_t InfoHeaderSize = 40; // BITMAPINFOHEADER; V4 and V5 headers are longer

// Each check runs before the bytes it relies on are read. Size sums are done in 64-bit, so a
// header value near 4 GiB cannot wrap past the size checks.
TDecodedImage DecodeBMPData(const std::uint8_t* data, std::size_t size, const std::string& fileName) {
    auto fail = [&](TImageFault fault, const std::string& detail) -> EImageError {
        return EImageError(fault, fileName, "BMP " + detail);
    };
    if (size < FileHeaderSize + InfoHeaderSize)
        throw fail(TImageFault::Truncated, "headers truncated: the file has " + std::to_string(size) +
                                               " bytes, the headers need " +
                                               std::to_string(FileHeaderSize + InfoHeaderSize));
    if (data[0] != 'B' || data[1] != 'M')
        throw fail(TImageFault::Unsupported, "signature missing: the file does not start with \"BM\"");

    // Every field is read at a fixed offset below 54, which the first size check already places
    // inside the file.
    const std::uint32_t pixelOffsetField = ReadLE32(data + 10);
    const std::uint32_t infoSize = ReadLE32(data + 14);
    // Width and height are signed 32-bit values in the file. Widening them to 64-bit lets llabs
    // take the magnitude of the most negative height without overflow.
    const std::int64_t width = static_cast<std::int32_t>(ReadLE32(data + 18));
    const std::int64_t height = static_cast<std::int32_t>(ReadLE32(data + 22)); // negative: top-down
    const std::uint16_t bitCount = ReadLE16(data + 28);
    const std::uint32_t compression = ReadLE32(data + 30);
    const std::uint32_t coloursUsed = ReadLE32(data + 46);

    if (infoSize < InfoHeaderSize)
        throw fail(TImageFault::Unsupported, "information header of " + std::to_string(infoSize) +
                                                 " bytes at byte 14 is not supported");
    if (bitCount != 24)
        throw fail(TImageFault::Unsupported,
                   "with " + std::to_string(bitCount) + " bits per pixel is not supported (only 24)");
    if (compression != 0)
        throw fail(TImageFault::Unsupported,
                   "compression " + std::to_string(compression) + " is not supported (only uncompressed)");
    const std::int64_t rows = std::llabs(height);
    if (width <= 0 || rows == 0)
        throw fail(TImageFault::Malformed, "size " + std::to_string(width) + " x " + std::to_string(height) +
                                               " at byte 18 is not an image");
    if (width > MaxImageSide || rows > MaxImageSide)
        throw fail(TImageFault::TooLarge, "size " + std::to_string(width) + " x " + std::to_string(rows) +
                                              " is larger than " + std::to_string(MaxImageSide));

    // infoSize, not the 40-byte minimum, decides where the headers end, so longer headers are
    // skipped whole.
    const std::uint64_t headersEnd = FileHeaderSize + static_cast<std::uint64_t>(infoSize);
    if (headersEnd > size)
        throw fail(TImageFault::Truncated, "information header truncated: it needs " +
                                               std::to_string(infoSize) + " bytes at byte 14, the file has " +
                                               std::to_string(size));
    // The colour table is not used for 24-bit pixels, but its length is checked because its end is
    // where the rows start when the offset field points into the headers.
    const std::uint64_t tableEnd = headersEnd + static_cast<std::uint64_t>(coloursUsed) * 4;
    if (tableEnd > size)
        throw fail(TImageFault::TruncatedPalette,
                   "colour table truncated: " + std::to_string(coloursUsed) + " entries at byte " +
                       std::to_string(headersEnd) + " need " + std::to_string(tableEnd - headersEnd) +
                       " bytes, " + std::to_string(size - headersEnd) + " remain");
    // The file header says where the rows start; writers that leave it 0 put them right
    // after the colour table.
    const std::uint64_t pixelOffset = pixelOffsetField >= headersEnd ? pixelOffsetField : tableEnd;

    // Rows are padded to a multiple of four bytes; the last row's padding may be missing.
    const std::uint64_t rowBytes = static_cast<std::uint64_t>(width) * 3;
    // Rounds up to a multiple of 4: a 5-pixel row is 15 bytes and has a stride of 16.
    const std::uint64_t stride = (rowBytes + 3) & ~std::uint64_t{3};
    // The last row needs only its own bytes: for a 5 x 2 image, 16 + 15 = 31 bytes.
    const std::uint64_t needed = stride * static_cast<std::uint64_t>(rows - 1) + rowBytes;
    // pixelOffset is compared with size first, so the subtraction cannot underflow.
    if (pixelOffset > size || size - pixelOffset < needed)
        throw fail(TImageFault::Truncated, "pixel data truncated at byte " + std::to_string(pixelOffset) +
                                               " (need " + std::to_string(needed) + " bytes, have " +
                                               std::to_string(pixelOffset > size ? 0 : size - pixelOffset) +
                                               ")");

    TDecodedImage image;
    image.Width = static_cast<int>(width);
    image.Height = static_cast<int>(rows);
    image.Layout = TPixelLayout::RGB;
    // Output rows are packed without padding, width * 3 bytes each.
    image.Pixels.resize(rowBytes * static_cast<std::uint64_t>(rows));
    const bool topDown = height < 0;
    for (std::int64_t row = 0; row < rows; ++row) {
        // A top-down file (negative height) stores the top row first, so output row 0 takes the
        // file's last row. With 3 rows, output row 0 reads file row 2.
        const std::int64_t fileRow = topDown ? rows - 1 - row : row; // output row 0 is the bottom
        const std::uint8_t* source = data + pixelOffset + stride * static_cast<std::uint64_t>(fileRow);
        std::uint8_t* target = image.Pixels.data() + rowBytes * static_cast<std::uint64_t>(row);
        for (std::int64_t x = 0; x < width; ++x, source += 3, target += 3) {
            target[0] = source[2]; // stored B, G, R
            target[1] = source[1];
            target[2] = source[0];
        }
    }
    return image;
}

} // namespace

// Only bad_alloc is translated; the EImageError thrown by the checks passes through unchanged.
TDecodedImage DecodeBMP(const std::uint8_t* data, std::size_t size, const std::string& fileName) {
    try {
        return DecodeBMPData(data, size, fileName);
    } catch (const std::bad_alloc&) {
        throw OutOfMemoryError("BMP", fileName);
    }
}
