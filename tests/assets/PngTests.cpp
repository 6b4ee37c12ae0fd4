// PNG against ImageMagick for every colour type the format has (RGB, RGBA, grey, grey with
// alpha, palette with transparency, 16-bit, interlaced, 1-bit), and the bad-file classes.
#include "assets/PngDecoder.h"

#include "support/AssetFiles.h"

#include <gtest/gtest.h>
#include <zlib.h>

namespace {

TDecodedImage Decode(const TBytes& bytes) {
    return DecodePNG(bytes.data(), bytes.size(), "test.png");
}

TImageFault FaultOf(const TBytes& bytes) {
    return DecodingFault(DecodePNG, bytes, "test.png", "PNG");
}

// Rewrites the IHDR size fields and the chunk's CRC.
TBytes WithSize(TBytes png, std::uint32_t width, std::uint32_t height) {
    for (int i = 0; i < 4; ++i) {
        png[16 + i] = static_cast<std::uint8_t>(width >> (24 - 8 * i));
        png[20 + i] = static_cast<std::uint8_t>(height >> (24 - 8 * i));
    }
    const std::uint32_t crc = static_cast<std::uint32_t>(::crc32(0, png.data() + 12, 17));
    for (int i = 0; i < 4; ++i)
        png[29 + i] = static_cast<std::uint8_t>(crc >> (24 - 8 * i));
    return png;
}

} // namespace

TEST(Png, EveryColourTypeMatchesImageMagick) {
    TScratchFolder folder;
    const std::string picture = "-seed 11 -size 45x31 plasma:fractal ";
    const std::string translucent = "-alpha set -channel A -fx \"i/w\" +channel ";
    // 16-bit channels may differ by one: ImageMagick truncates to 8 bits, libpng rounds.
    struct Case {
        const char* name;
        std::string options;
        int tolerance;
    };
    const Case cases[] = {
        {"rgb", picture + "PNG24:", 0},
        {"rgba", picture + translucent + "PNG32:", 0},
        {"grey", picture + "-colorspace Gray -type Grayscale -depth 8 PNG:", 0},
        {"grey-alpha", picture + "-colorspace Gray " + translucent + "-type GrayscaleAlpha -depth 8 PNG:", 0},
        {"grey16-alpha",
         picture + "-colorspace Gray " + translucent + "-type GrayscaleAlpha -depth 16 PNG:", 1},
        {"palette-transparent",
         picture + "-colors 20 -transparent-color black -fuzz 30% -transparent \"#808080\" PNG8:", 0},
        {"rgb16", picture + "-depth 16 PNG48:", 1},
        {"rgba16", picture + translucent + "-depth 16 PNG64:", 1},
        {"interlaced", picture + translucent + "-interlace PNG PNG32:", 0},
        {"one-bit", picture + "-monochrome PNG:", 0},
    };
    for (const Case& c : cases) {
        const auto file = folder / (std::string(c.name) + ".png");
        ASSERT_TRUE(Convert(c.options + file.string()));
        const TDecodedImage image = Decode(FileContents(file));
        EXPECT_EQ(image.Width, 45) << c.name;
        EXPECT_EQ(image.Height, 31) << c.name;
        EXPECT_EQ(image.Layout, TPixelLayout::BGRA);
        EXPECT_LE(LargestDifference(TopFirstRGBA(image), ImageMagickRGBA(file)), c.tolerance) << c.name;
    }
    // Without alpha in the file, every pixel is opaque.
    const TDecodedImage opaque = Decode(FileContents(folder / "rgb.png"));
    for (std::size_t i = 3; i < opaque.Pixels.size(); i += 4)
        ASSERT_EQ(opaque.Pixels[i], 255);
}

TEST(Png, BadFilesAreRejected) {
    TScratchFolder folder;
    const auto file = folder / "good.png";
    ASSERT_TRUE(Convert("-seed 2 -size 64x64 plasma:fractal PNG24:" + file.string()));
    const TBytes good = FileContents(file);
    ASSERT_EQ(Decode(good).Width, 64);

    TBytes corrupt = good;
    corrupt[good.size() / 2] ^= 0x55; // inside the image data: a CRC error
    struct Case {
        const char* what;
        TBytes bytes;
        TImageFault fault;
    };
    const Case cases[] = {
        {"not a PNG", TBytes{'G', 'I', 'F', '8', '9', 'a', 0, 0, 0}, TImageFault::Unsupported},
        {"empty", TBytes{}, TImageFault::Unsupported},
        {"signature only", TBytes(good.begin(), good.begin() + 8), TImageFault::Malformed},
        {"cut inside the image data", TBytes(good.begin(), good.begin() + good.size() / 2),
         TImageFault::Malformed},
        {"corrupt image data", corrupt, TImageFault::Malformed},
        {"wider than 16384", WithSize(good, 16385, 64), TImageFault::TooLarge},
        {"60000 x 60000 from a few kilobytes", WithSize(good, 60000, 60000), TImageFault::TooLarge},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FaultOf(c.bytes), c.fault) << c.what;

    // Found by fuzzing: libpng allocated a text chunk's declared 2 GB before reading it. The
    // chunk is refused by its length, before libpng sees it.
    TBytes text(good.begin(), good.begin() + 33); // signature and header chunk
    text.insert(text.end(), {0x7C, 0x00, 0x00, 0x25, 't', 'E', 'X', 't', 'a', 'b', 'c'});
    try {
        Decode(text);
        ADD_FAILURE() << "a 2 GB text chunk in 44 bytes was accepted";
    } catch (const EImageError& error) {
        EXPECT_EQ(error.Fault, TImageFault::Malformed);
        EXPECT_NE(error.Detail.find("chunk 'tEXt' at byte 33 declares 2080374821 bytes"), std::string::npos)
            << error.what();
    }
}
