// Screenshots: the back buffer top row first, PNG files that an independent decoder
// (ImageMagick) reads back to the same pixels, and the next free file name.
#include "platform/Screenshot.h"

#include "base/FileBytes.h"
#include "support/AssetFiles.h"
#include "support/GLTestContext.h"

#include <GL/gl.h>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// Each test gets its own scratch folder. Folder is a reference to Scratch.Path, so Scratch has to
// stay declared first: members are built in declaration order.
class ScreenshotFolder : public ::testing::Test {
protected:
    TScratchFolder Scratch;
    const fs::path& Folder = Scratch.Path;
};

} // namespace

TEST_F(ScreenshotFolder, PngReadsBackWithAnotherDecoder) {
    TScreenshot picture;
    picture.Width = 7;
    picture.Height = 3;
    // 7 x 3 pixels at 3 bytes each gives 63 bytes. The cast wraps i * 37 + 11 modulo 256 (for
    // example i = 7 gives 270, then 14), so neighbouring bytes differ and a swapped channel or
    // shifted row shows up.
    for (int i = 0; i < 7 * 3 * 3; ++i)
        picture.Rgb.push_back(static_cast<std::uint8_t>(i * 37 + 11));
    const fs::path file = Folder / "shot.png";
    WritePngFile(file, picture);
    // The decoder returns RGBA, so each pixel takes 4 bytes against 3 in the picture, and the
    // alpha must come back opaque.
    const TBytes rgba = ImageMagickRGBA(file);
    ASSERT_EQ(rgba.size(), 7u * 3u * 4u);
    for (std::size_t i = 0; i < 7 * 3; ++i) {
        EXPECT_EQ(rgba[i * 4 + 0], picture.Rgb[i * 3 + 0]) << i;
        EXPECT_EQ(rgba[i * 4 + 1], picture.Rgb[i * 3 + 1]) << i;
        EXPECT_EQ(rgba[i * 4 + 2], picture.Rgb[i * 3 + 2]) << i;
        EXPECT_EQ(rgba[i * 4 + 3], 255) << i;
    }
}

TEST_F(ScreenshotFolder, UnwritableFolderIsAnErrorAndEmptyPictureToo) {
    TScreenshot picture{2, 2, std::vector<std::uint8_t>(12, 0)};
    EXPECT_THROW(WritePngFile(Folder / "missing" / "shot.png", picture), EFileError);
    // A default TScreenshot has no pixels; it is refused, and the check after it shows no partial
    // file is left behind.
    EXPECT_THROW(WritePngFile(Folder / "empty.png", TScreenshot{}), EFileError);
    EXPECT_FALSE(fs::exists(Folder / "empty.png"));
}

TEST_F(ScreenshotFolder, NextNameIsOnePastTheHighest) {
    EXPECT_EQ(NextScreenshotPath(Folder), Folder / "vorkatt-0001.png");
    // The highest numbered match is 0007, so the next name is 0008. The .txt file and the
    // non-numeric name are ignored even though 12 is higher than 7.
    for (const char* name :
         {"vorkatt-0001.png", "vorkatt-0007.png", "vorkatt-12.txt", "vorkatt-x9.png", "other.png"})
        std::ofstream(Folder / name) << "x";
    EXPECT_EQ(NextScreenshotPath(Folder), Folder / "vorkatt-0008.png");
}

using BackBufferTest = GLTestContext;

TEST_F(BackBufferTest, TopRowComesFirst) {
    glViewport(0, 0, 64, 64);
    glClearColor(0, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glEnable(GL_SCISSOR_TEST);
    // The whole buffer is cleared blue first and then only this strip red, so the red must land in
    // row 0 of the returned picture.
    glScissor(0, 60, 64, 4); // the top four rows in GL's bottom-up numbering
    glClearColor(1, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
    const TScreenshot picture = ReadBackBuffer(64, 64);
    ASSERT_EQ(picture.Rgb.size(), 64u * 64u * 3u);
    EXPECT_EQ(picture.Rgb[0], 255); // top left is red
    EXPECT_EQ(picture.Rgb[2], 0);
    // The last row starts 63 rows of 64 pixels of 3 bytes in, at byte 12096.
    const std::size_t bottom = 63u * 64u * 3u;
    EXPECT_EQ(picture.Rgb[bottom], 0); // bottom left is blue
    EXPECT_EQ(picture.Rgb[bottom + 2], 255);
}
