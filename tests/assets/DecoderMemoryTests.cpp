// What the image decoders allocate for files that declare far more pixels than they hold:
// the peak resident memory of decoding each crafted file under 2 MB, measured, and the
// decoders' answer when an allocation fails.
#include "assets/BmpDecoder.h"
#include "assets/DDS.h"
#include "assets/JpegDecoder.h"
#include "assets/PngDecoder.h"
#include "assets/TgaDecoder.h"

#include "support/AssetFiles.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <zlib.h>

namespace {

void PutBE32(TBytes& bytes, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8)
        bytes.push_back(static_cast<std::uint8_t>(value >> shift));
}

void AppendChunk(TBytes& png, const char* type, const TBytes& data) {
    PutBE32(png, static_cast<std::uint32_t>(data.size()));
    const std::size_t start = png.size();
    png.insert(png.end(), type, type + 4);
    png.insert(png.end(), data.begin(), data.end());
    PutBE32(png, static_cast<std::uint32_t>(
                     ::crc32(0, png.data() + start, static_cast<uInt>(png.size() - start))));
}

// A black PNG of 1-bit grey pixels: the smallest file for its size. The rows are deflated one
// at a time, so that making a 32768 x 32768 picture needs no more than a row of memory.
TBytes BlackPng(std::uint32_t width, std::uint32_t height) {
    TBytes png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    TBytes header;
    PutBE32(header, width);
    PutBE32(header, height);
    header.insert(header.end(), {1, 0, 0, 0, 0}); // 1 bit, grey, deflate, filters, no interlace
    AppendChunk(png, "IHDR", header);

    TBytes row((width + 7) / 8 + 1, 0); // filter byte 0, then the packed pixels
    z_stream stream{};
    EXPECT_EQ(deflateInit(&stream, Z_BEST_COMPRESSION), Z_OK);
    TBytes compressed, buffer(1 << 16);
    for (std::uint32_t y = 0; y < height; ++y) {
        stream.next_in = row.data();
        stream.avail_in = static_cast<uInt>(row.size());
        const int flush = y + 1 == height ? Z_FINISH : Z_NO_FLUSH;
        do {
            stream.next_out = buffer.data();
            stream.avail_out = static_cast<uInt>(buffer.size());
            deflate(&stream, flush);
            compressed.insert(compressed.end(), buffer.data(), stream.next_out);
        } while (stream.avail_out == 0);
    }
    deflateEnd(&stream);
    AppendChunk(png, "IDAT", compressed);
    AppendChunk(png, "IEND", {});
    return png;
}

// A small real JPEG whose frame header is patched to width x height, with `padding` zero bytes
// after its end-of-image marker.
TBytes PatchedJpeg(const TScratchFolder& folder, std::uint16_t width, std::uint16_t height,
                   std::size_t padding) {
    const auto file = folder / "small.jpg";
    EXPECT_TRUE(Convert("-size 16x16 xc:gray " + file.string()));
    TBytes jpeg = FileContents(file);
    for (std::size_t i = 2; i + 8 < jpeg.size(); ++i)
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0) {
            jpeg[i + 5] = static_cast<std::uint8_t>(height >> 8);
            jpeg[i + 6] = static_cast<std::uint8_t>(height);
            jpeg[i + 7] = static_cast<std::uint8_t>(width >> 8);
            jpeg[i + 8] = static_cast<std::uint8_t>(width);
            break;
        }
    jpeg.resize(jpeg.size() + padding, 0);
    return jpeg;
}

// The same with `comment` bytes of comment segments in front of the frame header: data up to
// the end-of-image marker that describe no pixels.
TBytes JpegWithComments(TBytes jpeg, std::size_t comment) {
    TBytes segments;
    for (std::size_t left = comment; left > 0;) {
        const std::size_t length = std::min<std::size_t>(left, 65533);
        segments.insert(segments.end(), {0xFF, 0xFE, static_cast<std::uint8_t>((length + 2) >> 8),
                                         static_cast<std::uint8_t>(length + 2)});
        segments.resize(segments.size() + length, 'x');
        left -= length;
    }
    jpeg.insert(jpeg.begin() + 2, segments.begin(), segments.end());
    return jpeg;
}

// A run-length TGA of 32-bit pixels made of the longest runs: 5 bytes for 128 pixels.
TBytes RunLengthTga(std::uint16_t width, std::uint16_t height) {
    TBytes tga(18, 0);
    tga[2] = 10;
    tga[12] = static_cast<std::uint8_t>(width);
    tga[13] = static_cast<std::uint8_t>(width >> 8);
    tga[14] = static_cast<std::uint8_t>(height);
    tga[15] = static_cast<std::uint8_t>(height >> 8);
    tga[16] = 32;
    for (std::uint64_t pixels = std::uint64_t{width} * height; pixels > 0;
         pixels -= std::min<std::uint64_t>(pixels, 128))
        tga.insert(tga.end(), {255, 1, 2, 3, 4});
    return tga;
}

// A 1 x 1 palettised DDS that declares `levels` levels and holds a byte for each.
TBytes PalettisedDds(std::uint32_t levels) {
    TBytes dds(128 + 1024 + levels, 0);
    PutLE32(dds, 0, 0x20534444);
    PutLE32(dds, 4, 124);
    PutLE32(dds, 8, 0x1 | 0x1000 | 0x20000);
    PutLE32(dds, 12, 1);
    PutLE32(dds, 16, 1);
    PutLE32(dds, 28, levels);
    PutLE32(dds, 76, 32);
    PutLE32(dds, 80, 0x20);
    PutLE32(dds, 88, 8);
    return dds;
}

// A few hundred MB at most for any input under 2 MB: the largest picture the budget admits
// from 2 MB is 32 M pixels, 128 MB of R, G, B, A, plus what the decoding library keeps.
constexpr double MostMegabytes = 256;

using TDecoder = TDecodedImage (*)(const std::uint8_t*, std::size_t, const std::string&);

// A crafted file and the decoder it is meant for.
struct TDecoderCase {
    const char* what;
    TDecoder decode;
    TBytes bytes;
};

TDecodedImage ParseDdsAsImage(const std::uint8_t* data, std::size_t size, const std::string& fileName) {
    ParseDDS(data, size, fileName);
    return {};
}

} // namespace

TEST(DecoderMemory, FilesUnderTwoMegabytesNeedAFewHundredMegabytesAtMost) {
    TScratchFolder folder;
    const TDecoderCase cases[] = {
        // 130 KB that used to allocate 4.2 GB.
        {"PNG 32768 x 32768, 1-bit black", DecodePNG, BlackPng(32768, 32768)},
        // Inside the side limit, 33 KB of data inflate to 33 MB of rows, 1 GB of pixels.
        {"PNG 16384 x 16384, 1-bit black", DecodePNG, BlackPng(16384, 16384)},
        // The bytes after the end-of-image marker used to count as image data.
        {"JPEG 32768 x 32768 padded with 1.1 MB", DecodeJPEG, PatchedJpeg(folder, 32768, 32768, 1100000)},
        {"JPEG 16384 x 16384 padded with 1.9 MB", DecodeJPEG, PatchedJpeg(folder, 16384, 16384, 1900000)},
        {"JPEG 16384 x 4096 behind 1.9 MB of comments", DecodeJPEG,
         JpegWithComments(PatchedJpeg(folder, 16384, 4096, 0), 1900000)},
        {"TGA 16384 x 1024 of runs", DecodeTGA, RunLengthTga(16384, 1024)},
        {"DDS 1 x 1 with 100000 levels", ParseDdsAsImage, PalettisedDds(100000)},
    };
    for (const TDecoderCase& c : cases) {
        ASSERT_LT(c.bytes.size(), 2u * 1024 * 1024) << c.what;
        std::string outcome = "decoded";
        const double megabytes = PeakMegabytesOf([&] {
            try {
                c.decode(c.bytes.data(), c.bytes.size(), "bomb");
            } catch (const EImageError& error) {
                outcome = error.what();
            }
        });
        EXPECT_LT(megabytes, MostMegabytes) << c.what << ": " << outcome;
        RecordProperty(c.what, std::to_string(static_cast<int>(megabytes)) + " MB");
    }
}

TEST(DecoderMemory, CapsRefuseTheCraftedFiles) {
    TScratchFolder folder;
    EXPECT_EQ(DecodingFault(DecodePNG, BlackPng(32768, 32768), "bomb.png", "PNG"), TImageFault::TooLarge);
    EXPECT_EQ(DecodingFault(DecodePNG, BlackPng(16384, 16384), "bomb.png", "PNG"), TImageFault::TooLarge);
    EXPECT_EQ(DecodingFault(DecodeJPEG, PatchedJpeg(folder, 16384, 16384, 1100000), "bomb.jpg", "JPEG"),
              TImageFault::TooLarge);
    // Within the budget both still decode: 4096 x 4096 black from about 2 KB of PNG.
    const TBytes inside = BlackPng(4096, 4096);
    EXPECT_EQ(DecodePNG(inside.data(), inside.size(), "black.png").Width, 4096);
}

// An allocation that fails inside a decoder is that decoder's TooLarge error, with the
// library's state freed, not a std::bad_alloc thrown through the program. Each decoder runs
// in a child process whose address space leaves 48 MB free, for an image of 64 MB of pixels.
TEST(DecoderMemory, FailedAllocationIsTheDecodersError) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer reserves terabytes of address space: no limit can be set";
#else
    TBytes jpeg;
    {
        TScratchFolder folder; // gone before the child processes start
        const auto jpegFile = folder / "black.jpg";
        ASSERT_TRUE(Convert("-size 4096x4096 xc:black " + jpegFile.string()));
        jpeg = FileContents(jpegFile);
    }
    const TDecoderCase cases[] = {
        {"PNG", DecodePNG, BlackPng(4096, 4096)},
        {"JPEG", DecodeJPEG, jpeg},
        {"TGA", DecodeTGA, RunLengthTga(4096, 4096)},
    };
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const TDecoderCase& c : cases) {
        EXPECT_EXIT(
            {
                rlimit limit{};
                limit.rlim_cur = limit.rlim_max =
                    static_cast<rlim_t>(StatusKilobytes("VmSize") + 48 * 1024) * 1024;
                setrlimit(RLIMIT_AS, &limit);
                try {
                    c.decode(c.bytes.data(), c.bytes.size(), "big");
                    std::_Exit(2); // decoded: the limit did not bite
                } catch (const EImageError& error) {
                    std::fprintf(stderr, "%s\n", error.what());
                    std::_Exit(error.Fault == TImageFault::TooLarge ? 0 : 3);
                } catch (...) {
                    std::_Exit(4); // std::bad_alloc escaped the decoder
                }
            },
            testing::ExitedWithCode(0), "needs more memory")
            << c.what;
    }
#endif
}
