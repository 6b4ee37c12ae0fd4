// Bitmaps against ImageMagick's reading of the same files (odd widths with padded rows,
// top-down rows, long information headers), and one case per kind of bad file.
#include "assets/BmpDecoder.h"

#include "support/AssetFiles.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Decodes a whole buffer under the fixed name "test.bmp". The size passed is the buffer's, so a
// cut-short buffer really ends early.
TDecodedImage Decode(const TBytes& bytes) {
    return DecodeBMP(bytes.data(), bytes.size(), "test.bmp");
}

// Gives the fault class DecodingFault reports for these bytes, so the cases compare classes rather
// than message text.
TImageFault FaultOf(const TBytes& bytes) {
    return DecodingFault(DecodeBMP, bytes, "test.bmp", "BMP");
}

} // namespace

TEST(Bmp, MatchesImageMagickForPaddedBottomUpAndTopDownRows) {
    TScratchFolder folder;
    // 37 pixels make 111-byte rows, padded to 112. BMP3 has the 40-byte header; the default
    // writer a longer one.
    for (const std::string kind : {"BMP3", "BMP"}) {
        const auto file = folder / (kind + ".bmp");
        ASSERT_TRUE(
            Convert("-seed 4 -size 37x23 plasma:fractal -type TrueColor " + kind + ":" + file.string()));
        const TDecodedImage image = Decode(FileContents(file));
        EXPECT_EQ(image.Width, 37);
        EXPECT_EQ(image.Height, 23);
        EXPECT_EQ(image.Layout, TPixelLayout::RGB);
        EXPECT_EQ(TopFirstRGBA(image), ImageMagickRGBA(file)) << kind;
    }

    // The same picture stored top-down: negative height, rows reversed.
    TBytes bottomUp = FileContents(folder / "BMP3.bmp");
    // Offset 10 of the file header holds where the pixel rows start. The rows come from the BMP3
    // file, whose 40-byte header puts the height at offset 22.
    const std::size_t pixels = ReadLE32(bottomUp.data() + 10), stride = 112, rows = 23;
    TBytes topDown = bottomUp;
    // Row r of the stored bottom-up data lands in slot 22 - r, so the first stored row, the bottom
    // of the picture, becomes the last.
    for (std::size_t row = 0; row < rows; ++row)
        std::copy_n(bottomUp.begin() + pixels + row * stride, stride,
                    topDown.begin() + pixels + (rows - 1 - row) * stride);
    PutLE32(topDown, 22, static_cast<std::uint32_t>(-23));
    folder.Write("topdown.bmp", topDown);
    const TDecodedImage image = Decode(topDown);
    EXPECT_EQ(image.Height, 23);
    EXPECT_EQ(TopFirstRGBA(image), ImageMagickRGBA(folder / "topdown.bmp"));
    // Both orders must give the same pixel buffer, so the decoder hands out rows in one order
    // whichever way the file stores them.
    EXPECT_EQ(image.Pixels, Decode(bottomUp).Pixels);
}

TEST(Bmp, EveryKindOfBadFileIsRejected) {
    TScratchFolder folder;
    const auto file = folder / "good.bmp";
    ASSERT_TRUE(Convert("-size 6x5 xc:teal -type TrueColor BMP3:" + file.string()));
    const TBytes good = FileContents(file);
    // Confirms the unpatched file decodes, so every failure below comes from its one change.
    ASSERT_EQ(Decode(good).Width, 6);

    struct Case {
        const char* what;
        TBytes bytes;
        TImageFault fault;
    };
    // Each call copies the good file and overwrites one little-endian 32-bit field.
    auto patched = [&](std::size_t at, std::uint32_t value) {
        TBytes bytes = good;
        PutLE32(bytes, at, value);
        return bytes;
    };
    TBytes notBitmap = good;
    notBitmap[0] = 'X';
    TBytes sixteenBits = good;
    sixteenBits[28] = 16;
    // The offsets follow the 14-byte file header and the 40-byte information header: 10 is the
    // pixel offset, 14 the header size, 18 the width, 22 the height, 28 the bits per pixel, 30 the
    // compression and 46 the colours used. The 6 x 5 file has 20-byte rows (18 bytes padded), so
    // cutting 20 bytes removes exactly one row. A height of 16000 would need 320000 bytes of rows.
    const Case cases[] = {
        {"header cut short", TBytes(good.begin(), good.begin() + 40), TImageFault::Truncated},
        {"no BM signature", notBitmap, TImageFault::Unsupported},
        {"16 bits per pixel", sixteenBits, TImageFault::Unsupported},
        {"run-length compressed", patched(30, 1), TImageFault::Unsupported},
        {"OS/2 12-byte header", patched(14, 12), TImageFault::Unsupported},
        {"zero width", patched(18, 0), TImageFault::Malformed},
        {"negative width", patched(18, static_cast<std::uint32_t>(-6)), TImageFault::Malformed},
        {"wider than 16384", patched(18, 16385), TImageFault::TooLarge},
        {"colour table beyond the end", patched(46, 0x10000000), TImageFault::TruncatedPalette},
        {"last row cut short", TBytes(good.begin(), good.end() - 20), TImageFault::Truncated},
        {"height far beyond the data", patched(22, 16000), TImageFault::Truncated},
        {"pixel offset beyond the end", patched(10, 0x7FFFFFFF), TImageFault::Truncated},
        {"empty file", TBytes{}, TImageFault::Truncated},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FaultOf(c.bytes), c.fault) << c.what;
}
