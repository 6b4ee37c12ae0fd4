// The bitmap font: 256 lists that draw DejaVu Sans glyphs at a 12-pixel cell height and
// advance the raster position; codes 128..255 are Windows-1252.
#include "platform/BitmapFont.h"

#include "support/GLTestContext.h"

#include <GL/gl.h>
#include <string>
#include <vector>

namespace {

class BitmapFontTest : public GLTestContext {
protected:
    void SetUp() override {
        GLTestContext::SetUp();
        Base = BuildBitmapFont(FindFontFile(DejaVuSans), 12);
        glViewport(0, 0, 64, 64);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(0, 64, 0, 64, -1, 1);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glDisable(GL_DEPTH_TEST);
    }

    // Draws the text at (2, 20) on black; returns the raster position's x afterwards.
    float Draw(const std::string& text) {
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        glColor3f(1, 1, 1);
        glRasterPos2i(2, 20);
        glListBase(Base);
        glCallLists(static_cast<GLsizei>(text.size()), GL_UNSIGNED_BYTE, text.data());
        GLfloat position[4];
        glGetFloatv(GL_CURRENT_RASTER_POSITION, position);
        return position[0] - 2.0f;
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

    GLuint Base = 0;
};

} // namespace

TEST_F(BitmapFontTest, EveryCodeHasAListAndTextAdvances) {
    ASSERT_NE(Base, 0u);
    for (int code = 0; code < 256; ++code)
        ASSERT_TRUE(glIsList(Base + code)) << code;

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
