// JPEG against ImageMagick (baseline, progressive, greyscale), the R, G, B, 255 layout, and
// the bad-file classes.
#include "assets/JpegDecoder.h"

#include "support/AssetFiles.h"

#include <gtest/gtest.h>

namespace {

// Decodes a whole buffer under the fixed name "test.jpg".
TDecodedImage Decode(const TBytes& bytes) {
    return DecodeJPEG(bytes.data(), bytes.size(), "test.jpg");
}

// Gives the fault class DecodingFault reports when these bytes are decoded as JPEG.
TImageFault FaultOf(const TBytes& bytes) {
    return DecodingFault(DecodeJPEG, bytes, "test.jpg", "JPEG");
}

} // namespace

TEST(Jpeg, BaselineProgressiveAndGreyMatchImageMagick) {
    TScratchFolder folder;
    // The fixed seed makes the plasma the same on every run. The trailing space lets each case's
    // options be joined straight to the output path.
    const std::string picture = "-seed 5 -size 61x37 plasma:fractal -quality 90 ";
    struct Case {
        const char* name;
        std::string options;
    };
    const Case cases[] = {
        {"baseline", picture},
        {"progressive", picture + "-interlace JPEG "},
        {"grey", picture + "-colorspace Gray -type Grayscale "},
        {"unsubsampled", picture + "-sampling-factor 1x1 "},
    };
    for (const Case& c : cases) {
        const auto file = folder / (std::string(c.name) + ".jpg");
        ASSERT_TRUE(Convert(c.options + file.string()));
        const TDecodedImage image = Decode(FileContents(file));
        EXPECT_EQ(image.Width, 61) << c.name;
        EXPECT_EQ(image.Height, 37) << c.name;
        // Four bytes per pixel for every case, grey included.
        EXPECT_EQ(image.Layout, TPixelLayout::RGBA);
        // Both run libjpeg's accurate integer transform with smooth upsampling.
        EXPECT_LE(LargestDifference(TopFirstRGBA(image), ImageMagickRGBA(file)), 1) << c.name;
        // Byte 3 of each 4-byte pixel is alpha, which JPEG lacks, so every one must be 255.
        for (std::size_t i = 3; i < image.Pixels.size(); i += 4)
            ASSERT_EQ(image.Pixels[i], 255) << c.name;
    }
    // Decodes the grey file again on its own: its three colour bytes must be equal in every pixel.
    const TDecodedImage grey = Decode(FileContents(folder / "grey.jpg"));
    for (std::size_t i = 0; i < grey.Pixels.size(); i += 4)
        ASSERT_TRUE(grey.Pixels[i] == grey.Pixels[i + 1] && grey.Pixels[i] == grey.Pixels[i + 2]);
}

TEST(Jpeg, BadFilesAreRejected) {
    TScratchFolder folder;
    const auto file = folder / "good.jpg";
    ASSERT_TRUE(Convert("-seed 3 -size 128x96 plasma:fractal " + file.string()));
    const TBytes good = FileContents(file);
    const auto progressiveFile = folder / "progressive.jpg";
    ASSERT_TRUE(Convert("-seed 3 -size 128x96 plasma:fractal -interlace JPEG " + progressiveFile.string()));
    const TBytes progressive = FileContents(progressiveFile);

    // The start-of-frame marker's height and width fields, set to 65500 x 65500.
    TBytes huge = good;
    // Finds the first 0xFF 0xC0 start-of-frame marker. After the marker come a 2-byte length and a
    // precision byte, then the big-endian height at i+5..i+6 and width at i+7..i+8. The bound i +
    // 8 < size keeps every write inside the buffer.
    for (std::size_t i = 2; i + 8 < huge.size(); ++i)
        if (huge[i] == 0xFF && huge[i + 1] == 0xC0) {
            // 0xFF 0xDC is 65500, written into both fields.
            huge[i + 5] = huge[i + 7] = 0xFF;
            huge[i + 6] = huge[i + 8] = 0xDC;
            break;
        }
    TBytes garbage = good;
    // Overwrites everything from byte 200 onward with a changing pattern, but leaves the last two
    // bytes as they were.
    for (std::size_t i = 200; i < garbage.size() - 2; ++i)
        garbage[i] = static_cast<std::uint8_t>(i * 7);

    struct Case {
        const char* what;
        TBytes bytes;
        TImageFault fault;
    };
    // "markers only" is a start marker and an end marker with no frame between them.
    const Case cases[] = {
        {"not a JPEG", TBytes{'B', 'M', 0, 0}, TImageFault::Unsupported},
        {"markers only", TBytes{0xFF, 0xD8, 0xFF, 0xD9}, TImageFault::Malformed},
        {"cut in the middle", TBytes(good.begin(), good.begin() + good.size() / 2), TImageFault::Truncated},
        {"progressive cut in the middle",
         TBytes(progressive.begin(), progressive.begin() + progressive.size() / 2), TImageFault::Truncated},
        {"65500 x 65500 from a few kilobytes", huge, TImageFault::TooLarge},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FaultOf(c.bytes), c.fault) << c.what;
    // Scrambled entropy-coded data is either decoded (libjpeg only warns) or rejected; never more.
    try {
        // A decode that succeeds must still fill 128 x 96 pixels of 4 bytes, which is 49152 bytes.
        EXPECT_EQ(Decode(garbage).Pixels.size(), 128u * 96 * 4);
    } catch (const EImageError& error) {
        EXPECT_TRUE(error.Fault == TImageFault::Malformed || error.Fault == TImageFault::Truncated)
            << error.what();
    }
}
