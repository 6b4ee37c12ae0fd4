// Texture creation read back from Mesa, the file decoders chosen by name, and every message
// box of the file and stream decoders.
#include "render/glTextures.h"

#include "assets/TgaDecoder.h"
#include "support/AssetFiles.h"
#include "support/GLTestContext.h"

#include <GL/glext.h>
#include <gtest/gtest.h>

namespace {

class TexturesTest : public GLTestContext {
protected:
    TLastTexture LastTexture; // what the routines under test describe their textures in
    static GLint Level(GLenum target, int level, GLenum name) {
        GLint value = 0;
        glGetTexLevelParameteriv(target, level, name, &value);
        return value;
    }
    static GLint Parameter(GLenum target, GLenum name) {
        GLint value = 0;
        glGetTexParameteriv(target, name, &value);
        return value;
    }
    static TBytes Read(GLenum target, int level, GLenum format, int bytesPerPixel) {
        // For a 2 x 2 RGB level this is 2 * 2 * 3 = 12 bytes. The max(1, ...) keeps the buffer
        // non-empty if the height query reports 0.
        TBytes pixels(static_cast<std::size_t>(Level(target, level, GL_TEXTURE_WIDTH)) *
                      std::max(1, Level(target, level, GL_TEXTURE_HEIGHT)) * bytesPerPixel);
        // With the default alignment of 4, each 6-byte RGB row would be padded to 8, and 14 bytes
        // would be written into the 12-byte buffer.
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTexImage(target, level, format, GL_UNSIGNED_BYTE, pixels.data());
        return pixels;
    }
};

// Runs a decoder call and returns what it wrote to stderr (the headless message boxes).
template <typename TCall> std::string MessagesOf(TCall call) {
    // Whatever the call writes to stderr between capture and collection becomes the return value,
    // so an empty string means no message box was shown.
    testing::internal::CaptureStderr();
    call();
    return testing::internal::GetCapturedStderr();
}

} // namespace

TEST_F(TexturesTest, CreateTextureUploadsTightRowsWithMipmaps) {
    // 2 x 2 RGB: 6-byte rows, which the default unpack alignment of 4 would misread.
    const TBytes rgb = {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120};
    const GLuint texture =
        CreateTexture(LastTexture, 2, 2, GL_RGB, rgb.data(), GL_LINEAR, GL_LINEAR_MIPMAP_LINEAR, false);
    EXPECT_EQ(LastTexture.ID, texture);
    EXPECT_EQ(LastTexture.Format, static_cast<GLenum>(GL_RGB));
    EXPECT_EQ(LastTexture.Target, static_cast<GLenum>(GL_TEXTURE_2D));
    EXPECT_FALSE(LastTexture.HasAlpha);
    // Reading back the exact bytes proves the rows were uploaded unpadded.
    EXPECT_EQ(Read(GL_TEXTURE_2D, 0, GL_RGB, 3), rgb);
    // GL_RGB8 shows the texture was stored uncompressed at 8 bits per channel when compression was
    // not requested.
    EXPECT_EQ(Level(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT), GL_RGB8);
    EXPECT_EQ(Level(GL_TEXTURE_2D, 1, GL_TEXTURE_WIDTH), 1); // the chain goes down to 1 x 1
    EXPECT_EQ(Parameter(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER), GL_LINEAR_MIPMAP_LINEAR);
    EXPECT_EQ(Parameter(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER), GL_LINEAR);
    // Half the most anisotropy on hardware; none on a software rasteriser, where it stalls frames.
    GLfloat anisotropy = 0, most = 0;
    glGetTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, &anisotropy);
    glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, &most);
    const std::string renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    EXPECT_FLOAT_EQ(anisotropy, renderer.find("llvmpipe") != std::string::npos ? 1.0f : most / 2) << renderer;

    // B, G, R, A in, R, G, B, A stored; recorded as GL_RGBA.
    const TBytes bgra = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    CreateTexture(LastTexture, 2, 2, GL_BGRA, bgra.data(), GL_LINEAR, GL_LINEAR, false);
    EXPECT_EQ(LastTexture.Format, static_cast<GLenum>(GL_RGBA));
    EXPECT_TRUE(LastTexture.HasAlpha);
    // The first texel is sent as B=1, G=2, R=3, A=4 and read back as R=3, G=2, B=1, A=4; the other
    // three texels swap the same way.
    EXPECT_EQ(Read(GL_TEXTURE_2D, 0, GL_RGBA, 4),
              (TBytes{3, 2, 1, 4, 7, 6, 5, 8, 11, 10, 9, 12, 15, 14, 13, 16}));

    // Compression asked for: a compressed internal format.
    CreateTexture(LastTexture, 2, 2, GL_RGBA, bgra.data(), GL_LINEAR, GL_LINEAR, true);
    EXPECT_EQ(Level(GL_TEXTURE_2D, 0, GL_TEXTURE_COMPRESSED), GL_TRUE);

    // Sides that are not powers of two are rescaled by GLU.
    const TBytes odd(5 * 3 * 3, 128);
    CreateTexture(LastTexture, 5, 3, GL_RGB, odd.data(), GL_LINEAR, GL_LINEAR, false);
    const GLint width = Level(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH),
                height = Level(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT);
    // x & (x - 1) is 0 only for powers of two: 4 & 3 = 0, but 5 & 4 = 4.
    EXPECT_EQ(width & (width - 1), 0);
    EXPECT_EQ(height & (height - 1), 0);
    // LastTexture keeps the size that was passed in, not the rescaled size stored in GL.
    EXPECT_EQ(LastTexture.Width, 5);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(TexturesTest, OnePixelHighIsOneDimensionalAndZeroHighIsEmpty) {
    const TBytes rgb = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    // A height of 1 selects GL_TEXTURE_1D, and the filters asked for here are ignored.
    CreateTexture(LastTexture, 4, 1, GL_RGB, rgb.data(), GL_LINEAR, GL_LINEAR_MIPMAP_LINEAR, false);
    EXPECT_EQ(LastTexture.Target, static_cast<GLenum>(GL_TEXTURE_1D));
    EXPECT_EQ(Read(GL_TEXTURE_1D, 0, GL_RGB, 3), rgb);
    // A 1D texture is forced to nearest filtering and edge clamping, whatever filters the caller
    // passes.
    EXPECT_EQ(Parameter(GL_TEXTURE_1D, GL_TEXTURE_MIN_FILTER), GL_NEAREST);
    EXPECT_EQ(Parameter(GL_TEXTURE_1D, GL_TEXTURE_MAG_FILTER), GL_NEAREST);
    EXPECT_EQ(Parameter(GL_TEXTURE_1D, GL_TEXTURE_WRAP_S), GL_CLAMP_TO_EDGE);

    // B, G, R, A pixels (the PNG decoder's layout) land in an RGBA texture with red and blue
    // swapped into place, whatever the driver thinks of GL_BGRA as an internal format.
    const TBytes bgra = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    CreateTexture(LastTexture, 4, 1, GL_BGRA, bgra.data(), GL_LINEAR, GL_LINEAR, false);
    EXPECT_EQ(LastTexture.Target, static_cast<GLenum>(GL_TEXTURE_1D));
    EXPECT_EQ(Level(GL_TEXTURE_1D, 0, GL_TEXTURE_WIDTH), 4);
    // Read back as GL_BGRA, the original bytes return unchanged. Read back as GL_RGBA, red and
    // blue appear swapped.
    EXPECT_EQ(Read(GL_TEXTURE_1D, 0, GL_BGRA, 4), bgra);
    const TBytes rgba = {3, 2, 1, 4, 7, 6, 5, 8, 11, 10, 9, 12, 15, 14, 13, 16};
    EXPECT_EQ(Read(GL_TEXTURE_1D, 0, GL_RGBA, 4), rgba);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    // A height of 0 with no pixel data still creates a texture name and records it in LastTexture.
    const GLuint empty = CreateTexture(LastTexture, 4, 0, GL_RGB, nullptr, GL_LINEAR, GL_LINEAR, false);
    EXPECT_NE(empty, 0u);
    EXPECT_EQ(LastTexture.ID, empty);
}

TEST_F(TexturesTest, FileDecoderIsChosenByTheLastFourCharacters) {
    TScratchFolder folder(true);
    ASSERT_TRUE(Convert("-size 8x8 xc:orange a.jpg"));
    // Every copy holds the same JPEG data, so only the name decides whether a decoder is found.
    for (const char* name : {"b.JPG", "c.Jpg", "d.jpeg", "e.gif"})
        std::filesystem::copy_file("a.jpg", name);
    for (const char* name : {"a.jpg", "b.JPG", "c.Jpg"}) {
        GLuint texture = 0;
        EXPECT_TRUE(LoadTextureFile(LastTexture, name, texture, false, GL_LINEAR, GL_LINEAR_MIPMAP_LINEAR))
            << name;
        EXPECT_NE(texture, 0u);
        // JPEG textures are opaque and recorded as GL_RGB.
        EXPECT_EQ(LastTexture.Format, static_cast<GLenum>(GL_RGB));
        const TBytes rgba = Read(GL_TEXTURE_2D, 0, GL_RGBA, 4);
        // Every fourth byte, starting at index 3, is alpha, and each one must be fully opaque.
        for (std::size_t i = 3; i < rgba.size(); i += 4)
            ASSERT_EQ(rgba[i], 255);
    }
    // "jpeg" and "gif" match no decoder, and "jpg" has no "." before its last three characters.
    // Each call returns false without a message and leaves the texture at 0.
    for (const char* name : {"d.jpeg", "e.gif", "jpg"}) {
        GLuint texture = 0;
        EXPECT_EQ(MessagesOf([&] {
                      EXPECT_FALSE(LoadTextureFile(LastTexture, name, texture, false, GL_LINEAR, GL_LINEAR));
                  }),
                  "");
        EXPECT_EQ(texture, 0u);
    }
}

TEST_F(TexturesTest, RunLengthAndRawTgaGiveIdenticalTextures) {
    TScratchFolder folder(true);
    // At 256 x 256 the image is large enough for the RLE encoding to produce real run packets.
    ASSERT_TRUE(Convert("-size 256x256 gradient:navy-gold -type TrueColor -compress None raw.tga"));
    ASSERT_TRUE(Convert("raw.tga -compress RLE rle.tga"));
    GLuint raw = 0, rle = 0;
    ASSERT_TRUE(LoadTGAFile(LastTexture, "raw.tga", raw, GL_LINEAR, GL_LINEAR_MIPMAP_LINEAR, false));
    const TBytes rawPixels = Read(GL_TEXTURE_2D, 0, GL_RGB, 3);
    ASSERT_TRUE(LoadTGAFile(LastTexture, "rle.tga", rle, GL_LINEAR, GL_LINEAR_MIPMAP_LINEAR, false));
    EXPECT_EQ(Read(GL_TEXTURE_2D, 0, GL_RGB, 3), rawPixels);
    EXPECT_EQ(LastTexture.Format, static_cast<GLenum>(GL_RGB));
    const TBytes bytes = FileContents("raw.tga");
    // 256 * 256 * 3 = 196608 bytes, one per channel and pixel.
    EXPECT_EQ(rawPixels.size(), 256u * 256 * 3);
    // DecodeTGA's output matches the uploaded texture byte for byte, so LoadTGAFile uploads the
    // decoded pixels without reordering them.
    EXPECT_EQ(DecodeTGA(bytes.data(), bytes.size(), "raw.tga").Pixels, rawPixels);
}

TEST_F(TexturesTest, FileDecodersShowTheirMessages) {
    TScratchFolder folder(true);
    ASSERT_TRUE(Convert("-size 6x5 xc:teal -type TrueColor BMP3:good.bmp"));
    ASSERT_TRUE(Convert("-size 6x5 xc:teal -type TrueColorAlpha BMP:alpha.bmp"));
    ASSERT_TRUE(Convert("-size 6x5 xc:teal -type TrueColor -compress None good.tga"));
    const TBytes bmp = FileContents("good.bmp"), tga = FileContents("good.tga");
    TBytes palette = bmp;
    palette[46] = 0xFF; // colours used: 255 entries the file does not have
    folder.Write("palette.bmp", palette);
    // Dropping the last 30 bytes leaves the headers intact, so the read fails only on the pixel
    // data.
    folder.Write("short.bmp", TBytes(bmp.begin(), bmp.end() - 30));
    // The file starts with a JPEG start-of-image and APP0 marker, then breaks off.
    folder.Write("bad.jpg", {0xFF, 0xD8, 0xFF, 0xE0, 1, 2, 3});
    folder.Write("bad.png", {'n', 'o', 't'});
    TBytes type1 = tga, colourMapped = tga, depth16 = tga;
    // In the TGA header, byte 2 is the image type, byte 1 the colour-map type and byte 16 the
    // pixel depth. Each copy changes one of them.
    type1[2] = 1;
    colourMapped[1] = 1;
    depth16[16] = 16;
    folder.Write("type1.tga", type1);
    folder.Write("mapped.tga", colourMapped);
    folder.Write("depth16.tga", depth16);
    // One missing byte is enough for the read to fail.
    folder.Write("short.tga", TBytes(tga.begin(), tga.end() - 1));

    struct Case {
        const char* file;
        // All four loaders share this signature, with the filters before the compression flag,
        // which differs from LoadTextureFile's order.
        bool (*decoder)(TLastTexture&, const std::string&, GLuint&, GLenum, GLenum, bool);
        std::string message;
    };
    const Case cases[] = {
        {"missing.bmp", LoadBMPFile, "BMP Unit: Error opening missing.bmp\n"},
        {"palette.bmp", LoadBMPFile, "BMP Unit: Error reading palette\n"},
        {"short.bmp", LoadBMPFile, "BMP Unit: Error reading bitmap data\n"},
        {"alpha.bmp", LoadBMPFile,
         "BMP Unit: Couldn't load \"alpha.bmp\": BMP with 32 bits per pixel is not supported (only 24)\n"},
        {"bad.jpg", LoadJPGFile, "BMP Unit: Couldn't load JPG - \"bad.jpg\"\n"},
        {"missing.jpg", LoadJPGFile, "BMP Unit: Couldn't load JPG - \"missing.jpg\"\n"},
        {"missing.tga", LoadTGAFile, "TGA Texture: File not found  - missing.tga\n"},
        {"type1.tga", LoadTGAFile,
         "TGA File Error: Couldn't load \"type1.tga\". Only 24 and 32bit TGA supported.\n"},
        {"mapped.tga", LoadTGAFile,
         "TGA File Error: Couldn't load \"mapped.tga\". Colormapped TGA files not supported.\n"},
        {"depth16.tga", LoadTGAFile,
         "TGA File Error: Couldn't load \"depth16.tga\". Only 24 and 32 bit TGA files supported.\n"},
        {"short.tga", LoadTGAFile, "TGA File Error: Couldn't read file \"short.tga\".\n"},
        {"bad.png", LoadPNGFile,
         "PNG Unit: Couldn't load \"bad.png\": PNG signature missing: not a PNG file\n"},
    };
    // Each case must print exactly its message, return false and leave the texture at 0.
    for (const Case& c : cases) {
        GLuint texture = 0;
        bool result = true;
        EXPECT_EQ(MessagesOf(
                      [&] { result = c.decoder(LastTexture, c.file, texture, GL_LINEAR, GL_LINEAR, false); }),
                  c.message);
        EXPECT_FALSE(result) << c.file;
        EXPECT_EQ(texture, 0u) << c.file;
    }
    GLuint texture = 0;
    // The unmodified BMP loads, so each failure above comes from its one edit.
    EXPECT_TRUE(LoadBMPFile(LastTexture, "good.bmp", texture, GL_LINEAR, GL_LINEAR, false));
}

TEST_F(TexturesTest, StreamDecodersRaiseWhatIsCutShort) {
    TScratchFolder folder(true);
    ASSERT_TRUE(Convert("-size 6x5 xc:teal -type TrueColor -compress None good.tga"));
    ASSERT_TRUE(Convert("-size 6x5 xc:teal good.jpg"));
    TBytes tga = FileContents("good.tga");
    GLuint texture = 0;

    TMemoryStream goodTga(tga);
    // The byte count is passed separately from the stream, and the TGA decoder reads only that
    // many bytes.
    EXPECT_TRUE(LoadTGAStream(LastTexture, goodTga, tga.size(), texture, GL_LINEAR, GL_LINEAR, false));
    EXPECT_NE(texture, 0u);

    TBytes mapped = tga;
    mapped[1] = 1;
    TMemoryStream mappedStream(mapped);
    EXPECT_EQ(MessagesOf([&] {
                  // Stream messages carry no file name, unlike the file decoders' messages.
                  EXPECT_FALSE(LoadTGAStream(LastTexture, mappedStream, mapped.size(), texture, GL_LINEAR,
                                             GL_LINEAR, false));
              }),
              "TGA File Error: Couldn't load TGA. Colormapped TGA files not supported.\n");

    // Told a size smaller than the image needs: the packet data is cut short.
    TMemoryStream shortTga(tga);
    // Data cut short in a stream raises EImageError instead of returning false with a message.
    EXPECT_THROW(LoadTGAStream(LastTexture, shortTga, tga.size() - 10, texture, GL_LINEAR, GL_LINEAR, false),
                 EImageError);

    const TBytes jpg = FileContents("good.jpg");
    // Only the first half of the JPEG is available, so decoding runs out of data.
    TMemoryStream shortJpg(TBytes(jpg.begin(), jpg.begin() + jpg.size() / 2));
    EXPECT_THROW(LoadJPGStream(LastTexture, shortJpg, texture, GL_LINEAR, GL_LINEAR, false, "good.jpg"),
                 EImageError);

    // A valid 8-byte PNG signature followed by two zero bytes passes the signature check but
    // cannot be decoded.
    TMemoryStream badPng(TBytes{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0});
    // The texture is reset because the earlier TGA load set it, and the check below must see
    // whether this call writes it.
    texture = 0;
    // The message names the file from the last argument, since the stream itself has no name.
    EXPECT_NE(MessagesOf([&] {
                  EXPECT_FALSE(
                      LoadPNGStream(LastTexture, badPng, texture, GL_LINEAR, GL_LINEAR, false, "logo.png"));
              }).find("PNG Unit: Couldn't load \"logo.png\": PNG cannot be decoded"),
              std::string::npos);
    EXPECT_EQ(texture, 0u);
}
