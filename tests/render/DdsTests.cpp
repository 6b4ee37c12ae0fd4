// DDS: level sizes and pixel formats on hand-made headers, S3TC levels uploaded to Mesa and
// read back against libsquish's decompression, uncompressed kinds against their source
// pixels, ImageMagick-written files, and rejected or short files.
#include "assets/DDS.h"
#include "render/glDDSUpload.h"
#include "render/glTextures.h"

#include "support/AssetFiles.h"
#include "support/GLTestContext.h"

#include <GL/glext.h>
#include <gtest/gtest.h>
#include <squish.h>

#include <random>

namespace {

struct TFormat {
    std::uint32_t Flags, FourCC, Bits, Red, Green, Blue, Alpha;
};
const TFormat Dxt1{0x4, 0x31545844, 0, 0, 0, 0, 0};
const TFormat Dxt3{0x4, 0x33545844, 0, 0, 0, 0, 0};
const TFormat Dxt5{0x4, 0x35545844, 0, 0, 0, 0, 0};
const TFormat Bgra8{0x41, 0, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000};
const TFormat Bgr8{0x40, 0, 24, 0xFF0000, 0xFF00, 0xFF, 0};
const TFormat Bgr5A1{0x41, 0, 16, 0x7C00, 0x3E0, 0x1F, 0x8000};
const TFormat Rgb565{0x40, 0, 16, 0xF800, 0x7E0, 0x1F, 0};
const TFormat Palette8{0x20, 0, 8, 0, 0, 0, 0};

constexpr std::uint32_t CapsAndFormat = 0x1 | 0x1000, MipmapFlag = 0x20000, DepthFlag = 0x800000;

// A 128-byte file start followed by `data`.
TBytes DdsFile(std::uint32_t width, std::uint32_t height, const TFormat& format, std::uint32_t levels,
               const TBytes& data, std::uint32_t extraFlags = 0, std::uint32_t pitch = 0,
               std::uint32_t depth = 0) {
    TBytes file(128 + data.size(), 0);
    std::copy(data.begin(), data.end(), file.begin() + 128);
    PutLE32(file, 0, 0x20534444);
    PutLE32(file, 4, 124);
    PutLE32(file, 8, CapsAndFormat | (levels > 0 ? MipmapFlag : 0) | extraFlags);
    PutLE32(file, 12, height);
    PutLE32(file, 16, width);
    PutLE32(file, 20, pitch);
    PutLE32(file, 24, depth);
    PutLE32(file, 28, levels);
    PutLE32(file, 76, 32);
    PutLE32(file, 80, format.Flags);
    PutLE32(file, 84, format.FourCC);
    PutLE32(file, 88, format.Bits);
    PutLE32(file, 92, format.Red);
    PutLE32(file, 96, format.Green);
    PutLE32(file, 100, format.Blue);
    PutLE32(file, 104, format.Alpha);
    return file;
}

TDDSImage Parse(const TBytes& bytes) {
    return ParseDDS(bytes.data(), bytes.size(), "test.dds");
}

TImageFault FaultOf(const TBytes& bytes) {
    return DecodingFault(ParseDDS, bytes, "test.dds", "DDS");
}

TBytes RandomBytes(std::size_t count, unsigned seed) {
    std::mt19937 random(seed);
    TBytes bytes(count);
    for (std::uint8_t& b : bytes)
        b = static_cast<std::uint8_t>(random());
    return bytes;
}

// The sides of mipmap level `level`, as OpenGL expects them.
std::uint32_t LevelSide(std::uint32_t side, int level) {
    return std::max<std::uint32_t>(1, side >> level);
}

} // namespace

// A DXT1 block shows a transparent texel only in the mode of three colours (colour 0 not above
// colour 1) and only where a texel's index is 3; the check looks through every level.
TEST(DdsParse, TransparentDXT1TexelsAreFoundInAnyLevel) {
    struct Case {
        const char* What;
        TBytes Block;
        bool Transparent;
    };
    const Case cases[] = {
        {"four colours, every index 3", {0xFF, 0xFF, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF}, false},
        {"three colours, indices 0 to 2", {0x00, 0x00, 0xFF, 0xFF, 0x24, 0x92, 0x49, 0x00}, false},
        {"three colours, one index 3", {0x34, 0x12, 0x34, 0x12, 0x00, 0x0C, 0x00, 0x00}, true},
        // The level is 2 x 2: index 3 on the third and fourth texels of a row, and in the third
        // and fourth rows, marks texels outside it.
        {"three colours, index 3 outside the level", {0x34, 0x12, 0x34, 0x12, 0xF0, 0xF0, 0xFF, 0xFF}, false},
        {"three colours, index 3 inside the level", {0x34, 0x12, 0x34, 0x12, 0xF0, 0xFC, 0xFF, 0xFF}, true},
    };
    for (const Case& c : cases) {
        TDDSImage image;
        image.Kind = TDDSKind::DXT1;
        image.Levels = {{4, 4, {0xFF, 0xFF, 0x00, 0x00, 0, 0, 0, 0}}, {2, 2, c.Block}};
        EXPECT_EQ(HasTransparentDXT1Texels(image), c.Transparent) << c.What;
        image.Kind = TDDSKind::DXT3; // the question is DXT1's alone
        EXPECT_FALSE(HasTransparentDXT1Texels(image)) << c.What;
    }
}

TEST(DdsParse, CompressedLevelsHaveTheirBlockSizes) {
    // 256 x 256 DXT1 with 9 levels: 64 x 64 blocks of 8 bytes, then a quarter each, at least one block.
    const TBytes dxt1 =
        DdsFile(256, 256, Dxt1, 9, RandomBytes(32768 + 8192 + 2048 + 512 + 128 + 32 + 8 + 8 + 8, 1));
    const TDDSImage image = Parse(dxt1);
    ASSERT_EQ(image.Kind, TDDSKind::DXT1);
    std::vector<std::size_t> sizes;
    for (const TDDSLevel& level : image.Levels)
        sizes.push_back(level.Data.size());
    EXPECT_EQ(sizes, (std::vector<std::size_t>{32768, 8192, 2048, 512, 128, 32, 8, 8, 8}));
    EXPECT_EQ(TBytes(dxt1.begin() + 128, dxt1.begin() + 128 + 32768), image.Levels[0].Data);

    // Sides that are not powers of two halve rounding down: 20 x 12, 10 x 6, 5 x 3, 2 x 1, 1 x 1.
    const TDDSImage odd = Parse(DdsFile(20, 12, Dxt5, 5, RandomBytes((15 + 6 + 2 + 1 + 1) * 16, 2)));
    std::vector<std::pair<std::uint32_t, std::uint32_t>> sides;
    for (const TDDSLevel& level : odd.Levels)
        sides.push_back({level.Width, level.Height});
    EXPECT_EQ(sides, (std::vector<std::pair<std::uint32_t, std::uint32_t>>{
                         {20, 12}, {10, 6}, {5, 3}, {2, 1}, {1, 1}}));

    // Without the mipmap flag only level 0 is read.
    EXPECT_EQ(Parse(DdsFile(8, 8, Dxt3, 0, RandomBytes(64, 3))).Levels.size(), 1u);
}

TEST(DdsParse, MipmapCountZeroStillReadsLevelZero) {
    // Found by fuzzing: the mipmap flag with a count of 0 gave an image without levels.
    const TBytes found = FileContents(std::string(VORKATT_FIXTURE_DIR) + "/dds-mipmap-count-zero.dds");
    const TDDSImage image = Parse(found);
    ASSERT_EQ(image.Levels.size(), 1u);
    EXPECT_EQ(image.Levels[0].Data.size(), 32u); // 8 x 4 DXT5: two blocks
    EXPECT_EQ(Parse(DdsFile(4, 4, Dxt1, 0, RandomBytes(8, 9), MipmapFlag)).Levels.size(), 1u);
}

TEST(DdsParse, PalettisedLevelZeroHonoursItsRowPitch) {
    TBytes palette(1024);
    for (int i = 0; i < 256; ++i)
        PutLE32(palette, 4 * i,
                0x80000000u | (static_cast<std::uint32_t>(i) << 8) | (255u - i)); // B = 255 - i, G = i
    TBytes data = palette;
    // Level 0: 3 x 2 with a pitch of 4 (one byte of padding per row); level 1: 1 x 1.
    data.insert(data.end(), {1, 2, 3, 0xEE, 4, 5, 6, 0xEE, 7});
    const TDDSImage image = Parse(DdsFile(3, 2, Palette8, 2, data, 0, 4));
    ASSERT_EQ(image.Levels.size(), 2u);
    TBytes expected;
    for (int index : {1, 2, 3, 4, 5, 6})
        expected.insert(expected.end(),
                        {static_cast<std::uint8_t>(255 - index), static_cast<std::uint8_t>(index), 0, 0x80});
    EXPECT_EQ(image.Levels[0].Data, expected);
    EXPECT_EQ(image.Levels[1].Data, (TBytes{248, 7, 0, 0x80}));
}

TEST(DdsParse, RejectedAndShortFiles) {
    const TBytes good = DdsFile(8, 8, Dxt1, 1, RandomBytes(32, 4));
    ASSERT_EQ(Parse(good).Levels.size(), 1u);
    auto patched = [&](std::size_t at, std::uint32_t value) {
        TBytes bytes = good;
        PutLE32(bytes, at, value);
        return bytes;
    };
    struct Case {
        const char* what;
        TBytes bytes;
        TImageFault fault;
    };
    const Case cases[] = {
        {"magic", patched(0, 0x20534445), TImageFault::Unsupported},
        {"header size", patched(4, 120), TImageFault::Unsupported},
        {"no pixel-format flag", patched(8, 0x1 | 0x20000), TImageFault::Unsupported},
        {"DXT2", patched(84, 0x32545844), TImageFault::Unsupported},
        {"32-bit with other masks",
         DdsFile(2, 2, {0x41, 0, 32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000}, 1, TBytes(16)),
         TImageFault::Unsupported},
        {"zero width", patched(16, 0), TImageFault::Malformed},
        {"wider than 16384", patched(16, 16385), TImageFault::TooLarge},
        {"header cut short", TBytes(good.begin(), good.begin() + 100), TImageFault::Truncated},
        {"level cut short", TBytes(good.begin(), good.end() - 1), TImageFault::Truncated},
        {"a billion levels", patched(28, 1000000000), TImageFault::Malformed},
        {"five levels on 8 x 8, which has four", patched(28, 5), TImageFault::Malformed},
        // Every level of a 1 x 1 palettised image is one byte: the data hold all 100000.
        {"100000 levels of 1 x 1", DdsFile(1, 1, Palette8, 100000, TBytes(1024 + 100000)),
         TImageFault::Malformed},
        {"palette cut short", DdsFile(2, 2, Palette8, 1, TBytes(1000)), TImageFault::Truncated},
        {"pitch shorter than the width", DdsFile(4, 1, Palette8, 1, TBytes(1028), 0, 2),
         TImageFault::Malformed},
        {"volume of 16384 x 16384 x 4e9",
         DdsFile(16384, 16384, Bgr8, 1, TBytes(64), DepthFlag, 0, 4000000000u), TImageFault::Truncated},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FaultOf(c.bytes), c.fault) << c.what;
}

class DdsUpload : public GLTestContext {
protected:
    TLastTexture LastTexture; // what the decoder describes its texture in
    // Loads the file through the stream decoder into a new texture, left bound to GL_TEXTURE_2D.
    GLuint Load(const TBytes& file, bool expectAccepted = true) {
        TMemoryStream stream(file);
        GLuint texture = 0;
        EXPECT_EQ(LoadDDSStream(LastTexture, stream, texture, "test.dds"), expectAccepted);
        EXPECT_NE(texture, 0u);
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        return texture;
    }

    static GLint LevelParameter(int level, GLenum name) {
        GLint value = 0;
        glGetTexLevelParameteriv(GL_TEXTURE_2D, level, name, &value);
        return value;
    }

    static TBytes ReadRGBA(int level) {
        TBytes pixels(static_cast<std::size_t>(LevelParameter(level, GL_TEXTURE_WIDTH)) *
                      LevelParameter(level, GL_TEXTURE_HEIGHT) * 4);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTexImage(GL_TEXTURE_2D, level, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        return pixels;
    }
};

TEST_F(DdsUpload, S3tcLevelsMatchLibsquish) {
    struct Case {
        const TFormat& format;
        int squishFlag;
        GLenum internalFormat;
        bool opaque; // every source alpha 255
    };
    // An opaque DXT1 picture goes up in DXT1's opaque form: the same texels, no alpha.
    const Case cases[] = {
        {Dxt1, squish::kDxt1, GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, false},
        {Dxt1, squish::kDxt1, GL_COMPRESSED_RGB_S3TC_DXT1_EXT, true},
        {Dxt3, squish::kDxt3, GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, false},
        {Dxt5, squish::kDxt5, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, false},
    };
    const std::uint32_t width = 24, height = 12; // not powers of two: levels 24x12, 12x6, 6x3, 3x1, 1x1
    for (const Case& c : cases) {
        std::vector<TBytes> blocks;
        TBytes data;
        for (int level = 0; level < 5; ++level) {
            const int w = static_cast<int>(LevelSide(width, level)),
                      h = static_cast<int>(LevelSide(height, level));
            TBytes rgba = RandomBytes(static_cast<std::size_t>(w) * h * 4, 10 + level);
            if (c.opaque)
                for (std::size_t alpha = 3; alpha < rgba.size(); alpha += 4)
                    rgba[alpha] = 255;
            TBytes compressed(static_cast<std::size_t>(squish::GetStorageRequirements(w, h, c.squishFlag)));
            squish::CompressImage(rgba.data(), w, h, compressed.data(), c.squishFlag);
            data.insert(data.end(), compressed.begin(), compressed.end());
            blocks.push_back(std::move(compressed));
        }
        Load(DdsFile(width, height, c.format, 5, data));
        EXPECT_EQ(LastTexture.Format, c.internalFormat);
        EXPECT_EQ(LastTexture.HasAlpha, !c.opaque);
        EXPECT_EQ(LastTexture.Width, width);
        for (int level = 0; level < 5; ++level) {
            const int w = LevelParameter(level, GL_TEXTURE_WIDTH),
                      h = LevelParameter(level, GL_TEXTURE_HEIGHT);
            EXPECT_EQ(w, static_cast<int>(LevelSide(width, level)));
            EXPECT_EQ(h, static_cast<int>(LevelSide(height, level)));
            EXPECT_EQ(LevelParameter(level, GL_TEXTURE_INTERNAL_FORMAT),
                      static_cast<GLint>(c.internalFormat));
            TBytes stored(blocks[level].size());
            glGetCompressedTexImage(GL_TEXTURE_2D, level, stored.data());
            EXPECT_EQ(stored, blocks[level]) << "level " << level;
            TBytes expected(static_cast<std::size_t>(w) * h * 4);
            squish::DecompressImage(expected.data(), w, h, blocks[level].data(), c.squishFlag);
            // Decoders round the interpolated colours and DXT5 alphas differently: within 2.
            EXPECT_LE(LargestDifference(ReadRGBA(level), expected), 2) << "level " << level;
        }
    }
}

TEST_F(DdsUpload, UncompressedKindsMatchTheirSourcePixels) {
    // Two pixels of each kind, as stored, and what they are as R, G, B, A.
    auto five = [](int v) { return static_cast<std::uint8_t>((v * 255 + 15) / 31); };
    auto six = [](int v) { return static_cast<std::uint8_t>((v * 255 + 31) / 63); };
    TBytes palette(1024, 0);
    PutLE32(palette, 4 * 7, 0xFF102030); // B 30, G 20, R 10, A FF
    PutLE32(palette, 4 * 9, 0xFF405060);
    TBytes paletteData = palette;
    paletteData.insert(paletteData.end(), {7, 9});
    struct Case {
        const char* what;
        const TFormat& format;
        TBytes data;
        TBytes rgba;
        GLenum internalFormat;
        bool hasAlpha;
    };
    const Case cases[] = {
        {"BGRA8", Bgra8, {1, 2, 3, 4, 5, 6, 7, 8}, {3, 2, 1, 4, 7, 6, 5, 8}, GL_RGBA8, true},
        {"BGR8", Bgr8, {1, 2, 3, 4, 5, 6}, {3, 2, 1, 255, 6, 5, 4, 255}, GL_RGB8, false},
        // 0x7C00 is pure red with alpha 0; 0x83E0 green with alpha 1.
        {"BGR5A1", Bgr5A1, {0x00, 0x7C, 0xE0, 0x83}, {255, 0, 0, 0, 0, 255, 0, 255}, GL_RGB5_A1, true},
        // 0xF800 red; 0x001F blue; then 0x0841 = r 1, g 2, b 1.
        {"RGB565",
         Rgb565,
         {0x00, 0xF8, 0x41, 0x08},
         {255, 0, 0, 255, five(1), six(2), five(1), 255},
         GL_RGB5,
         false},
        {"palette8", Palette8, paletteData, {0x10, 0x20, 0x30, 255, 0x40, 0x50, 0x60, 255}, GL_RGB8, false},
    };
    for (const Case& c : cases) {
        Load(DdsFile(2, 1, c.format, 1, c.data));
        EXPECT_EQ(LastTexture.Format, c.internalFormat) << c.what;
        EXPECT_EQ(LastTexture.HasAlpha, c.hasAlpha) << c.what;
        EXPECT_LE(LargestDifference(ReadRGBA(0), c.rgba), 1) << c.what;
    }
    // The caller's unpack state is as it was.
    GLint alignment = 0, swap = 1;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    glGetIntegerv(GL_UNPACK_SWAP_BYTES, &swap);
    EXPECT_EQ(alignment, 4);
    EXPECT_EQ(swap, GL_FALSE);
}

TEST_F(DdsUpload, ImageMagickFileWithMipmaps) {
    TScratchFolder folder;
    const auto file = folder / "imagemagick.dds";
    ASSERT_TRUE(Convert("-seed 8 -size 64x32 plasma:fractal -alpha set -channel A -fx \"i/w\" +channel "
                        "-define dds:compression=dxt5 -define dds:mipmaps=6 " +
                        file.string()));
    Load(FileContents(file));
    EXPECT_EQ(LastTexture.Format, static_cast<GLenum>(GL_COMPRESSED_RGBA_S3TC_DXT5_EXT));
    EXPECT_EQ(LevelParameter(6, GL_TEXTURE_WIDTH), 1);
    // ImageMagick's own DXT decoder on the same file; the file's rows run top to bottom,
    // uploaded as they are, so GL's row 0 is the picture's top row here.
    EXPECT_LE(LargestDifference(ReadRGBA(0), ImageMagickRGBA(file)), 2);
}

TEST_F(DdsUpload, SingleLevelAndShortChainsDrawTexturedUnderTheMipmapFilter) {
    // Opaque red in every level on a white quad: where GL takes the texture as incomplete it
    // draws untextured, and the quad comes out white.
    auto red = [](std::uint32_t pixels) {
        TBytes bytes;
        for (std::uint32_t i = 0; i < pixels; ++i)
            bytes.insert(bytes.end(), {0, 0, 255, 255}); // B, G, R, A
        return bytes;
    };
    struct Case {
        const char* what;
        TBytes file;
        GLint maxLevel;
    };
    const Case cases[] = {
        {"one level, no mipmap flag", DdsFile(8, 8, Bgra8, 0, red(64)), 0},
        {"two of four levels", DdsFile(8, 8, Bgra8, 2, red(64 + 16)), 1},
        {"the full chain", DdsFile(8, 8, Bgra8, 4, red(64 + 16 + 4 + 1)), 3},
    };
    for (const Case& c : cases) {
        const GLuint texture = Load(c.file);
        GLint maxLevel = -1;
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, &maxLevel);
        EXPECT_EQ(maxLevel, c.maxLevel) << c.what;

        glViewport(0, 0, 16, 16);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glEnable(GL_TEXTURE_2D);
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
        glColor3f(1, 1, 1);
        glBegin(GL_QUADS); // the whole viewport
        glTexCoord2f(0, 0);
        glVertex2f(-1, -1);
        glTexCoord2f(1, 0);
        glVertex2f(1, -1);
        glTexCoord2f(1, 1);
        glVertex2f(1, 1);
        glTexCoord2f(0, 1);
        glVertex2f(-1, 1);
        glEnd();
        glDisable(GL_TEXTURE_2D);
        std::uint8_t rgba[4] = {};
        glReadPixels(8, 8, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
        EXPECT_EQ(TBytes(rgba, rgba + 3), (TBytes{255, 0, 0})) << c.what;
        glDeleteTextures(1, &texture);
    }
}

TEST_F(DdsUpload, RejectedFileGivesAnEmptyTextureAndAMessage) {
    TBytes file = DdsFile(8, 8, Dxt1, 1, RandomBytes(32, 5));
    file[0] = 'X';
    testing::internal::CaptureStderr();
    const GLuint texture = Load(file, false);
    const std::string message = testing::internal::GetCapturedStderr();
    EXPECT_NE(message.find("DDS Unit: Couldn't load \"test.dds\": DDS magic missing"), std::string::npos)
        << message;
    EXPECT_EQ(LastTexture.ID, texture);
    EXPECT_EQ(LevelParameter(0, GL_TEXTURE_WIDTH), 0); // no image

    // An unsupported pixel format reports this file's size, as GL_RGB.
    Load(DdsFile(16, 4, {0x41, 0, 32, 1, 2, 3, 4}, 1, TBytes(256)), false);
    EXPECT_EQ(LastTexture.Width, 16);
    EXPECT_EQ(LastTexture.Format, static_cast<GLenum>(GL_RGB));

    // Data cut short is a read error; an empty stream is no texture at all.
    TMemoryStream shortStream(DdsFile(8, 8, Dxt1, 1, TBytes(10)));
    GLuint unused = 0;
    EXPECT_THROW(LoadDDSStream(LastTexture, shortStream, unused), EImageError);
    TMemoryStream empty;
    EXPECT_FALSE(LoadDDSStream(LastTexture, empty, unused));
    EXPECT_FALSE(LoadDDSFile(LastTexture, "no-such-file.dds", unused));
}

TEST_F(DdsUpload, VolumeGoesToTheThreeDimensionalTarget) {
    GLuint volume = 0;
    glGenTextures(1, &volume);
    glBindTexture(GL_TEXTURE_3D, volume);
    Load(DdsFile(4, 2, Bgr8, 0, RandomBytes(4 * 2 * 3, 6), DepthFlag, 0, 3));
    EXPECT_EQ(LastTexture.Format, static_cast<GLenum>(GL_RGB));
    GLint depth = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_3D, 0, GL_TEXTURE_DEPTH, &depth);
    EXPECT_EQ(depth, 3);
    glDeleteTextures(1, &volume);
}
