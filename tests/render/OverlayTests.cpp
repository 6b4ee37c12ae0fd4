// The overlay: gauge bar heights, and the picture it draws in windows of two sizes (bars,
// frames and logo scale with the window, the text keeps its pixel size).
#include "render/glOverlay.h"

#include "platform/BitmapFont.h"
#include "render/glTextureManager.h"
#include "render/glTextures.h"
#include "support/GLOffscreenTarget.h"
#include "support/GLTestContext.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <vector>

TEST(OverlayGauge, BarHeight) {
    struct TCase {
        float Speed, Measured, Max, Height;
    };
    const TCase cases[] = {
        {0.0f, 0.0f, 90.0f, 0.0f},     // standing still: a bar of no height at the centre mark
        {10.0f, 90.0f, 90.0f, 32.0f},  // the limit reaches the frame's end, downwards
        {0.0f, -90.0f, 90.0f, -32.0f}, // the measured sign shows when the command is not negative
        {-5.0f, -90.0f, 90.0f, 32.0f}, // a negative command turns it round
        {-5.0f, 45.0f, 90.0f, -16.0f}, {19.2f, 180.0f, 90.0f, 64.0f}, // not clamped to the frame
    };
    for (const TCase& c : cases)
        EXPECT_FLOAT_EQ(GaugeBarHeight({c.Speed, c.Measured}, c.Max), c.Height)
            << "speed " << c.Speed << ", measured " << c.Measured;
}

namespace {

// The overlay drawn alone on black into a picture of the given size (as the frame sets the
// viewport to the window's client size), with a solid red logo; the picture as RGB bytes, top
// row first.
class OverlayPicture {
public:
    OverlayPicture(int width, int height) : Width(width), Height(height) {
        Font = BuildBitmapFont(FindFontFile(DejaVuSans), 12);
        Textures = std::make_unique<TTextureManager>();
        const std::vector<std::uint8_t> red = {255, 0, 0, 255, 255, 0, 0, 255,
                                               255, 0, 0, 255, 255, 0, 0, 255};
        Textures->AddTextureByID(
            CreateTexture(Textures->LastTexture, 2, 2, GL_RGBA, red.data(), GL_NEAREST, GL_NEAREST, false),
            "newtonlogo");
    }

    void Draw(const TOverlayGauges& gauges, const TOverlayStatus& status = {}) {
        glViewport(0, 0, Width, Height);
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glDisable(GL_LIGHTING);
        glColor3f(1, 1, 1);
        // As the scene pass leaves it: back faces culled.
        glEnable(GL_CULL_FACE);
        glCullFace(GL_BACK);
        DrawOverlay(Font, gauges, status, *Textures);
        EXPECT_TRUE(glIsEnabled(GL_CULL_FACE)) << "the overlay leaves culling as it found it";
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        std::vector<std::uint8_t> rows(static_cast<std::size_t>(Width) * Height * 3);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, Width, Height, GL_RGB, GL_UNSIGNED_BYTE, rows.data());
        Pixels.resize(rows.size());
        for (int y = 0; y < Height; ++y) // flip to top row first
            std::copy_n(&rows[static_cast<std::size_t>(Height - 1 - y) * Width * 3], Width * 3,
                        &Pixels[static_cast<std::size_t>(y) * Width * 3]);
    }

    // The pixel under a point of the 640 x 480 virtual screen.
    std::array<int, 3> At(float virtualX, float virtualY) const {
        const int x = static_cast<int>(virtualX * Width / 640.0f),
                  y = static_cast<int>(virtualY * Height / 480.0f);
        const std::uint8_t* p = &Pixels[(static_cast<std::size_t>(y) * Width + x) * 3];
        return {p[0], p[1], p[2]};
    }

    // Yellow pixels (the status texts) in a rectangle of pixels.
    int YellowPixels(int x0, int y0, int x1, int y1) const {
        int count = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                const std::uint8_t* p = &Pixels[(static_cast<std::size_t>(y) * Width + x) * 3];
                count += p[0] > 128 && p[1] > 100 && p[2] < 100 ? 1 : 0;
            }
        return count;
    }

    // Columns (pixels) from the first to the last one with a white pixel in rows y0..y1
    // (pixels), left of column xEnd.
    int WhiteSpan(int y0, int y1, int xEnd) const {
        int first = -1, last = -1;
        for (int y = y0; y <= y1; ++y)
            for (int x = 0; x < xEnd; ++x) {
                const std::uint8_t* p = &Pixels[(static_cast<std::size_t>(y) * Width + x) * 3];
                if (p[0] > 128 && p[1] > 128 && p[2] > 128) {
                    first = first < 0 ? x : std::min(first, x);
                    last = std::max(last, x);
                }
            }
        return first < 0 ? 0 : last - first + 1;
    }

    int Width, Height;
    TBitmapFont Font;
    std::unique_ptr<TTextureManager> Textures;
    std::vector<std::uint8_t> Pixels;
};

bool Blue(const std::array<int, 3>& p) {
    return p[0] == 0 && p[1] == 0 && p[2] > 40;
}
bool Black(const std::array<int, 3>& p) {
    return p[0] == 0 && p[1] == 0 && p[2] == 0;
}

using Overlay = GLTestContext;

} // namespace

// Left track driven forward at half the limit (bar 16 units down), right track backward at the
// limit (32 units up); both windows show the same layout, the larger at twice the size.
TEST_F(Overlay, PictureScalesWithTheWindowButNotTheText) {
    TOverlayGauges gauges;
    gauges.Left = {10.0f, 45.0f};
    gauges.Right = {-10.0f, 90.0f};
    int textSpan[2] = {0, 0};
    int index = 0;
    for (const auto& [width, height] : {std::pair{640, 480}, std::pair{1280, 960}}) {
        SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height));
        TGLOffscreenTarget target(width, height);
        OverlayPicture picture(width, height);
        picture.Draw(gauges);

        EXPECT_TRUE(Blue(picture.At(587, 350))) << "left bar below the centre";
        EXPECT_TRUE(Blue(picture.At(587, 357)));
        EXPECT_TRUE(Black(picture.At(587, 361))) << "left bar ends at 16 units";
        EXPECT_TRUE(Black(picture.At(587, 335))) << "nothing above the left centre";
        EXPECT_TRUE(Blue(picture.At(607, 312))) << "right bar up to the frame's top";
        EXPECT_TRUE(Black(picture.At(607, 355))) << "nothing below the right centre";
        // The bars grow brighter away from the centre mark.
        EXPECT_GT(picture.At(587, 357)[2], picture.At(587, 344)[2]);

        const auto white = [](const std::array<int, 3>& p) { return p[0] > 200 && p[1] > 200 && p[2] > 200; };
        // The centre mark reaches 2 units past the frame on each side (the bar covers its middle).
        EXPECT_TRUE(white(picture.At(596.5f, 342)) || white(picture.At(596.5f, 342.5f))) << "centre mark";
        EXPECT_TRUE(white(picture.At(580, 320)) || white(picture.At(579.5f, 320))) << "frame's left side";
        EXPECT_TRUE(Black(picture.At(570, 320))) << "frames are outlines";

        const std::array<int, 3> logo = picture.At(565, 460);
        EXPECT_GT(logo[0], 200);
        EXPECT_EQ(logo[1], 0);
        EXPECT_TRUE(Black(picture.At(480, 460)));

        // The three text lines have white glyphs left of the logo, and the same width in pixels
        // in both windows. A line's glyphs stand up to 9 pixels above its baseline.
        const int scale = width / 640;
        const auto span = [&](int baseline) {
            return picture.WhiteSpan(baseline * scale - 9, baseline * scale, 490 * scale);
        };
        const int title = span(OverlayTitleY);
        EXPECT_GT(title, 200);
        EXPECT_GT(span(OverlayKeyHelpY), 200);
        EXPECT_GT(span(OverlayFunctionKeyHelpY), 200);
        textSpan[index++] = title;

        EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
        EXPECT_FALSE(glIsEnabled(GL_BLEND));
    }
    // The larger window's text rows may also pick up the glyphs' lines at the same pixels.
    EXPECT_NEAR(textSpan[1], textSpan[0], 2);
}

TEST_F(Overlay, EmptyTextLeavesTheRasterPositionAndAGlyphStandsOnItsOrigin) {
    OverlayPicture picture(64, 64);
    glViewport(0, 0, 64, 64);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, 64, 64, 0, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glRasterPos2i(7, 9);
    GLfloat before[4], after[4];
    glGetFloatv(GL_CURRENT_RASTER_POSITION, before);
    DrawOverlayText(picture.Font, 30, 40, "");
    glGetFloatv(GL_CURRENT_RASTER_POSITION, after);
    EXPECT_EQ(before[0], after[0]);
    EXPECT_EQ(before[1], after[1]);
    // A glyph stands on the baseline right of its origin: (30, 40) here is window column 30,
    // row 24 from the bottom.
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    glColor3f(1, 1, 1);
    DrawOverlayText(picture.Font, 30, 40, "W");
    std::vector<GLubyte> red(64 * 64);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, 64, 64, GL_RED, GL_UNSIGNED_BYTE, red.data());
    int inside = 0, outside = 0;
    for (int row = 0; row < 64; ++row)
        for (int column = 0; column < 64; ++column)
            if (red[row * 64 + column] > 200)
                ++(column >= 30 && column < 44 && row >= 24 && row < 34 ? inside : outside);
    EXPECT_GT(inside, 10);
    EXPECT_EQ(outside, 0);
}

// "PAUSED" at the top middle while paused, the notice under it, the panel's lines at the top
// left; none of them without their state.
TEST_F(Overlay, PausePanelAndNoticeShowOnlyWhenSet) {
    TGLOffscreenTarget target(640, 480);
    OverlayPicture picture(640, 480);
    picture.Draw({});
    EXPECT_EQ(picture.YellowPixels(0, 0, 640, 60), 0);

    TOverlayStatus status;
    status.Paused = true;
    picture.Draw({}, status);
    EXPECT_GT(picture.YellowPixels(280, 12, 360, 28), 20) << "PAUSED";
    EXPECT_EQ(picture.YellowPixels(0, 0, 200, 60), 0) << "no panel";
    EXPECT_EQ(picture.YellowPixels(200, 30, 440, 44), 0) << "no notice";

    status.Paused = false;
    status.Notice = "saved vorkatt-0001.png";
    status.Panel = {"60 fps", "vsync on"};
    picture.Draw({}, status);
    EXPECT_EQ(picture.YellowPixels(280, 12, 360, 28), 0) << "not paused";
    EXPECT_GT(picture.YellowPixels(200, 30, 440, 44), 20) << "the notice";
    EXPECT_GT(picture.YellowPixels(0, 4, 100, 16), 10) << "the panel's first line";
    EXPECT_GT(picture.YellowPixels(0, 16, 100, 28), 10) << "its second line";
}
