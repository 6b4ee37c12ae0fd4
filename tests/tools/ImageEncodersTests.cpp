// The encoders checked against an independent decoder (ImageMagick): lossless formats give
// back every pixel, JPEG stays close, DXT blocks decode to what libsquish predicts.
#include "tools/ImageEncoders.h"

#include "support/AssetFiles.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// A picture with smooth gradients, hard edges, flat runs (for run-length packets) and varied
// alpha, 64 x 32.
TImage TestPicture() {
    // Pixel colours follow TColor's order of red, green, blue, alpha, each in 0..1.
    TImage image(64, 32);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 64; ++x) {
            // Red and green form gradients. Blue jumps to 1.0 on every seventh diagonal to make
            // hard edges. Alpha is x ^ y over 63: x is at most 63 and y at most 31, so alpha stays
            // within 0..1.
            TColor c{x / 63.0f, y / 31.0f, (x + y) % 7 == 0 ? 1.0f : 0.2f, (x ^ y) / 63.0f};
            // Rows 21 to 31, eleven rows, are one flat colour, which is what the run-length test
            // counts on.
            if (y > 20)
                c = {0.5f, 0.25f, 0.75f, 1.0f}; // flat rows
            image.Set(x, y, c);
        }
    return image;
}

// Pixels are four bytes each, alpha last. Setting every fourth byte to 255 gives what a decoder
// returns for a file written without alpha.
TBytes RGBA(const TImage& image, bool keepAlpha) {
    TBytes bytes = image.Pixels();
    if (!keepAlpha)
        for (std::size_t i = 3; i < bytes.size(); i += 4)
            bytes[i] = 255;
    return bytes;
}

// Writes the encoded bytes into the scratch folder, then reads them back through ImageMagick as
// RGBA bytes.
TBytes Decoded(const TScratchFolder& folder, const std::string& name, const TBytes& file) {
    folder.Write(name, file);
    return ImageMagickRGBA(folder / name);
}

} // namespace

TEST(ImageEncoders, LosslessFormatsGiveBackEveryPixel) {
    const TScratchFolder folder;
    const TImage picture = TestPicture();
    EXPECT_EQ(Decoded(folder, "a.png", EncodePNG(picture, true)), RGBA(picture, true));
    EXPECT_EQ(Decoded(folder, "b.png", EncodePNG(picture, false)), RGBA(picture, false));
    EXPECT_EQ(Decoded(folder, "c.tga", EncodeTGA(picture, true)), RGBA(picture, true));
    EXPECT_EQ(Decoded(folder, "d.tga", EncodeTGA(picture, false)), RGBA(picture, false));
    EXPECT_EQ(Decoded(folder, "e.bmp", EncodeBMP(picture)), RGBA(picture, false));
    // A 6-pixel row of 3-byte pixels is 18 bytes, not a multiple of 4, so the encoder throws
    // rather than write padding.
    EXPECT_THROW(EncodeBMP(TImage(6, 2)), EImageEncodeError) << "rows would need padding";
}

TEST(ImageEncoders, RunLengthPacketsStayInsideARowAndShrinkFlatRows) {
    const TImage picture = TestPicture();
    const TBytes tga = EncodeTGA(picture, false);
    // The flat bottom rows (11 of 32) need one run packet each: 4 bytes instead of 192.
    EXPECT_LT(tga.size(), 18u + 21u * (64u * 3u + 64u) + 11u * 4u + 1u);
    // Wider than a packet: a flat row of 300 pixels takes three run packets.
    const TBytes wide = EncodeTGA(TImage(300, 1, {0.2f, 0.4f, 0.6f, 1}), false);
    // 300 pixels take runs of 128, 128 and 44. Each run packet is one header byte plus three
    // colour bytes, after the 18-byte header.
    EXPECT_EQ(wide.size(), 18u + 3u * 4u);
    EXPECT_EQ(wide[18], 0xFF) << "128 pixels";
    // The third packet starts at 18 + 2 × 4 = 26. Its header is 128 plus the run length minus 1:
    // 128 + 43 = 171 for 44 pixels.
    EXPECT_EQ(wide[26], 128 + 300 - 256 - 1);
}

TEST(ImageEncoders, JpegStaysCloseToThePicture) {
    const TScratchFolder folder;
    TImage smooth(64, 64);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            smooth.Set(x, y, {x / 63.0f, y / 63.0f, 0.5f, 1.0f});
    const TBytes decoded = Decoded(folder, "s.jpg", EncodeJPEG(smooth, 90));
    const TBytes original = RGBA(smooth, false);
    ASSERT_EQ(decoded.size(), original.size());
    double sum = 0;
    for (std::size_t i = 0; i < decoded.size(); ++i)
        sum += std::abs(decoded[i] - original[i]);
    // Alpha bytes are 255 on both sides, so they add nothing; the mean absolute difference per
    // byte must stay under 1.5 at quality 90.
    EXPECT_LT(sum / decoded.size(), 1.5);
}

TEST(ImageEncoders, DdsLevelsDecodeToWhatLibsquishPredicts) {
    const TScratchFolder folder;
    TImage picture(32, 16);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 32; ++x)
            picture.Set(x, y, {x / 31.0f, y / 15.0f, 0.3f, (x + y) % 2 ? 1.0f : 0.4f});
    for (EDxtFormat format : {EDxtFormat::Dxt1, EDxtFormat::Dxt5}) {
        // DxtRoundTrip gives the picture libsquish would decode from this format. Each decoded
        // channel may differ from it by at most 1.
        const TImage expected = DxtRoundTrip(picture, format);
        const TBytes decoded = Decoded(folder, "t.dds", EncodeDDS(picture, format));
        if (format == EDxtFormat::Dxt1) {
            for (std::size_t i = 3; i < decoded.size(); i += 4)
                ASSERT_EQ(decoded[i], 255) << "DXT1 is stored opaque";
        }
        EXPECT_LE(LargestDifference(decoded, expected.Pixels()), 1)
            << (format == EDxtFormat::Dxt1 ? "DXT1" : "DXT5");
    }
    // A 24 x 16 picture is refused for DDS, while 32 x 16 above is accepted.
    EXPECT_THROW(EncodeDDS(TImage(24, 16), EDxtFormat::Dxt1), EImageEncodeError) << "no full chain";
}
