// The bitmap font: DejaVu Sans glyphs at a 12-pixel cell height drawn from one texture at
// whole pixels, the pen advancing by each glyph; codes 128..255 are Windows-1252.
#include "platform/BitmapFont.h"

#include "support/GLTestContext.h"

#include <GL/gl.h>
#include <algorithm>
#include <string>
#include <vector>

namespace {

class BitmapFontTest : public GLTestContext {
protected:
    void SetUp() override {
        GLTestContext::SetUp();
        Font = BuildBitmapFont(FindFontFile(DejaVuSans), 12);
        glViewport(0, 0, 64, 64);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(0, 64, 0, 64, -1, 1);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glDisable(GL_DEPTH_TEST);
    }

    // Draws the text with the pen at (2, 20) on black; returns how far the pen moved.
    float Draw(const std::string& text, float x = 2.0f) {
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        glColor3f(1, 1, 1);
        return DrawBitmapText(Font, x, 20.0f, text) - x;
    }

    // Lit pixels of the 64 x 64 back buffer, bottom row first.
    std::vector<bool> Lit() {
        std::vector<GLubyte> pixels(64 * 64);
        glReadBuffer(GL_BACK);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, 64, 64, GL_RED, GL_UNSIGNED_BYTE, pixels.data());
        std::vector<bool> lit(pixels.size());
        for (std::size_t i = 0; i < pixels.size(); ++i)
            lit[i] = pixels[i] > 128;
        return lit;
    }

    static int Count(const std::vector<bool>& lit) {
        return static_cast<int>(std::count(lit.begin(), lit.end(), true));
    }

    TBitmapFont Font;
};

} // namespace

TEST_F(BitmapFontTest, TextAdvancesAndSpacesAndControlsDrawNothing) {
    ASSERT_NE(Font.Texture, 0u);
    const float a = Draw("A"), b = Draw("B"), ab = Draw("AB");
    EXPECT_GT(a, 4.0f);
    EXPECT_FLOAT_EQ(ab, a + b);
    EXPECT_GT(Draw("W"), Draw("i"));
    EXPECT_GT(Draw(" "), 0.0f);
    EXPECT_EQ(Count(Lit()), 0);                    // a space moves and draws nothing
    EXPECT_EQ(Draw(std::string(1, '\x01')), 0.0f); // a control code neither
    EXPECT_EQ(Count(Lit()), 0);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// The glyphs stand on whole pixels: a pen a fraction of a pixel further lights the same pixels
// until it crosses the next whole pixel, then the same pattern one pixel to the right.
TEST_F(BitmapFontTest, GlyphsLandOnWholePixels) {
    Draw("Hg", 2.0f);
    const std::vector<bool> whole = Lit();
    Draw("Hg", 2.4f);
    EXPECT_EQ(Lit(), whole);
    Draw("Hg", 3.0f);
    std::vector<bool> shifted = Lit();
    ASSERT_GT(Count(whole), 20);
    for (int row = 0; row < 64; ++row)
        for (int column = 0; column + 1 < 64; ++column)
            ASSERT_EQ(shifted[row * 64 + column + 1], whole[row * 64 + column]) << row << ", " << column;
}

// The text's state is its own: matrices, enables, the bound texture and the alpha function
// are as they were, and the current colour is what the glyphs were drawn in.
TEST_F(BitmapFontTest, TextLeavesTheStateItFound) {
    glMatrixMode(GL_MODELVIEW);
    glTranslatef(5, 6, 0);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    glBindTexture(GL_TEXTURE_2D, 0);
    glAlphaFunc(GL_LESS, 0.25f);
    GLfloat modelview[16], projection[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, modelview);
    glGetFloatv(GL_PROJECTION_MATRIX, projection);
    glColor3f(1, 0, 0);
    DrawBitmapText(Font, 2, 20, "Hello");

    std::vector<GLubyte> pixels(64 * 64 * 3);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, 64, 64, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
    int red = 0;
    for (std::size_t i = 0; i < pixels.size(); i += 3)
        red += pixels[i] > 200 && pixels[i + 1] == 0 && pixels[i + 2] == 0;
    EXPECT_GT(red, 20);

    GLfloat after[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, after);
    EXPECT_TRUE(std::equal(after, after + 16, modelview));
    glGetFloatv(GL_PROJECTION_MATRIX, after);
    EXPECT_TRUE(std::equal(after, after + 16, projection));
    GLint mode = 0, bound = -1, function = 0;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    glGetIntegerv(GL_ALPHA_TEST_FUNC, &function);
    EXPECT_EQ(mode, GL_MODELVIEW);
    EXPECT_EQ(bound, 0);
    EXPECT_EQ(function, GL_LESS);
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    EXPECT_FALSE(glIsEnabled(GL_ALPHA_TEST));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(BitmapFontTest, GlyphsFitTheTwelvePixelCell) {
    Draw("Hg");
    const std::vector<bool> lit = Lit();
    int lowest = 64, highest = -1;
    for (int row = 0; row < 64; ++row)
        for (int column = 0; column < 64; ++column)
            if (lit[row * 64 + column]) {
                lowest = std::min(lowest, row);
                highest = std::max(highest, row);
            }
    ASSERT_GE(highest, 0);
    EXPECT_LT(lowest, 20);  // the g reaches below the baseline
    EXPECT_GE(highest, 26); // the H stands at least 7 pixels high
    EXPECT_LE(highest - lowest + 1, 12);
}

TEST_F(BitmapFontTest, UpperHalfIsWindows1252) {
    // 0xE9 is e acute, 0x80 the euro sign (not a C1 control as in Latin-1).
    Draw("e");
    const int plain = Count(Lit());
    Draw("\xE9");
    const int acute = Count(Lit());
    EXPECT_GT(acute, plain);
    EXPECT_GT(Draw("\x80"), 0.0f);
    EXPECT_GT(Count(Lit()), 0);
    EXPECT_EQ(Draw("\x81"), 0.0f); // unassigned in the code page
}

TEST(BitmapFont, MissingFontFileIsAnErrorNamingIt) {
    try {
        BuildBitmapFont("/no/such/font.ttf", 12);
        FAIL() << "no error";
    } catch (const EFontError& error) {
        EXPECT_NE(std::string(error.what()).find("/no/such/font.ttf"), std::string::npos);
    }
}
