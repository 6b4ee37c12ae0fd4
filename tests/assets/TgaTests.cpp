// TGA against ImageMagick (24 and 32 bit, raw and run-length), the packet rules on
// hand-made packets, the order of the kind checks, and data cut short.
#include "assets/TgaDecoder.h"

#include "support/AssetFiles.h"

#include <gtest/gtest.h>

namespace {

TDecodedImage Decode(const TBytes& bytes) {
    return DecodeTGA(bytes.data(), bytes.size(), "test.tga");
}

TImageFault FaultOf(const TBytes& bytes) {
    return DecodingFault(DecodeTGA, bytes, "test.tga", "TGA");
}

// An 18-byte header: image type, width, height, depth, descriptor; no ID, no colour map.
TBytes Header(std::uint8_t type, std::uint16_t width, std::uint16_t height, std::uint8_t depth,
              std::uint8_t descriptor = 0) {
    TBytes header(18, 0);
    header[2] = type;
    header[12] = static_cast<std::uint8_t>(width);
    header[13] = static_cast<std::uint8_t>(width >> 8);
    header[14] = static_cast<std::uint8_t>(height);
    header[15] = static_cast<std::uint8_t>(height >> 8);
    header[16] = depth;
    header[17] = descriptor;
    return header;
}

TBytes Joined(TBytes a, const TBytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

} // namespace

TEST(Tga, MatchesImageMagickRawAndRunLength) {
    TScratchFolder folder;
    // A picture with flat areas, so that the run-length file has both kinds of packet.
    const std::string picture = "-size 300x40 gradient:red-blue -fill white -draw \"rectangle 20,5 200,20\" ";
    struct Case {
        const char* name;
        const char* options;
        TPixelLayout layout;
    };
    const Case cases[] = {
        {"raw24.tga", "-type TrueColor -compress None", TPixelLayout::RGB},
        {"rle24.tga", "-type TrueColor -compress RLE", TPixelLayout::RGB},
        {"raw32.tga", "-alpha set -channel A -evaluate set 60% +channel -compress None", TPixelLayout::RGBA},
        {"rle32.tga", "-alpha set -channel A -evaluate set 60% +channel -compress RLE", TPixelLayout::RGBA},
        {"top-origin.tga", "-type TrueColor -orient TopLeft -compress RLE", TPixelLayout::RGB},
    };
    for (const Case& c : cases) {
        const auto file = folder / c.name;
        ASSERT_TRUE(Convert(picture + c.options + " " + file.string()));
        const TDecodedImage image = Decode(FileContents(file));
        EXPECT_EQ(image.Width, 300);
        EXPECT_EQ(image.Height, 40);
        EXPECT_EQ(image.Layout, c.layout) << c.name;
        EXPECT_EQ(TopFirstRGBA(image), ImageMagickRGBA(file)) << c.name;
    }
    EXPECT_LT(FileContents(folder / "rle24.tga").size(), FileContents(folder / "raw24.tga").size());
    EXPECT_EQ(FileContents(folder / "top-origin.tga")[17] & 0x20,
              0x20); // the case really is stored top first
    EXPECT_EQ(Decode(FileContents(folder / "rle24.tga")).Pixels,
              Decode(FileContents(folder / "raw24.tga")).Pixels);
}

TEST(Tga, PacketsProduceExactlyTheImagesPixels) {
    // 16 x 16 = 256 pixels: a run packet of 128 (header 255), a raw packet of 128 (header 127).
    TBytes packets = {255, 1, 2, 3};
    packets.push_back(127);
    for (int i = 0; i < 128; ++i)
        packets.insert(packets.end(), {static_cast<std::uint8_t>(i), 0, 9});
    const TDecodedImage image = Decode(Joined(Header(10, 16, 16, 24), packets));
    ASSERT_EQ(image.Pixels.size(), 256u * 3);
    for (int i = 0; i < 128; ++i)
        EXPECT_EQ((TBytes{image.Pixels[3 * i], image.Pixels[3 * i + 1], image.Pixels[3 * i + 2]}),
                  (TBytes{3, 2, 1}));
    for (int i = 0; i < 128; ++i) {
        const std::uint8_t* p = image.Pixels.data() + 3 * (128 + i);
        EXPECT_EQ((TBytes{p[0], p[1], p[2]}), (TBytes{9, 0, static_cast<std::uint8_t>(i)}));
    }

    // A packet that reaches past the image is cut at its last pixel: 3 pixels from a run of 128.
    const TDecodedImage small = Decode(Joined(Header(10, 3, 1, 32), {255, 10, 20, 30, 40}));
    EXPECT_EQ(small.Pixels, (TBytes{30, 20, 10, 40, 30, 20, 10, 40, 30, 20, 10, 40}));
}

TEST(Tga, ImageIdIsSkippedAndTopOriginIsTurnedUpright) {
    // Two rows: bottom row red, top row blue as stored bottom-up; an ID field of 3 bytes.
    TBytes bottomUp = Header(2, 1, 2, 24);
    bottomUp[0] = 3;
    bottomUp.insert(bottomUp.end(), {'I', 'D', '!', 0, 0, 255, 255, 0, 0});
    EXPECT_EQ(Decode(bottomUp).Pixels, (TBytes{255, 0, 0, 0, 0, 255}));

    TBytes topDown = Header(2, 1, 2, 24, 0x20);
    topDown.insert(topDown.end(), {255, 0, 0, 0, 0, 255}); // first stored row is the top (blue)
    EXPECT_EQ(Decode(topDown).Pixels, (TBytes{255, 0, 0, 0, 0, 255}));
}

TEST(Tga, KindChecksRunInOrderAndShortDataIsReported) {
    TBytes colourMappedType1 = Header(1, 2, 2, 24);
    colourMappedType1[1] = 1;
    TBytes colourMappedType2 = Header(2, 2, 2, 24);
    colourMappedType2[1] = 1;
    struct Case {
        const char* what;
        TBytes bytes;
        TImageFault fault;
    };
    const Case cases[] = {
        {"type 1 with a colour map: the type is checked first", colourMappedType1, TImageFault::Unsupported},
        {"type 2 with a colour map", colourMappedType2, TImageFault::ColourMapped},
        {"depth 16", Header(2, 2, 2, 16), TImageFault::UnsupportedDepth},
        {"depth 40", Header(10, 2, 2, 40), TImageFault::UnsupportedDepth},
        {"header cut short", TBytes(10, 0), TImageFault::Truncated},
        {"ID field beyond the end",
         [] {
             TBytes b = Header(2, 1, 1, 24);
             b[0] = 200;
             return b;
         }(),
         TImageFault::Truncated},
        {"raw pixels cut short", Joined(Header(2, 2, 2, 24), TBytes(11, 0)), TImageFault::Truncated},
        {"no packets", Header(10, 2, 2, 24), TImageFault::Truncated},
        {"raw packet cut short", Joined(Header(10, 2, 2, 24), {3, 1, 2, 3, 4, 5}), TImageFault::Truncated},
        {"run packet cut short", Joined(Header(10, 2, 2, 32), {131, 1, 2}), TImageFault::Truncated},
        {"packets end before the image", Joined(Header(10, 2, 2, 24), {129, 1, 2, 3}),
         TImageFault::Truncated},
        {"16384 x 16384 from a few bytes", Joined(Header(10, 16384, 16384, 32), {255, 1, 2, 3, 4}),
         TImageFault::Truncated},
        {"wider than 16384", Joined(Header(2, 16385, 1, 24), TBytes(16385 * 3, 0)), TImageFault::TooLarge},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FaultOf(c.bytes), c.fault) << c.what;

    // A zero-sized image is empty, not an error.
    EXPECT_TRUE(Decode(Header(2, 0, 5, 24)).Pixels.empty());
}
