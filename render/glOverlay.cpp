// The overlay: text lines, track gauges and logo in a 640 x 480 orthographic projection.
#include "render/glOverlay.h"

#include "render/glPassTimer.h"
#include "render/glTextureManager.h"

#include <GL/gl.h>

#include <initializer_list>
#include <utility>

const char* const OverlayTitleText =
    "Vorkatt - proof of concept - tracked tank physics demo, OpenGL stencil shadows";
const char* const OverlayKeyHelpText = "PgUp/PgDn Ins/Del: tracks   Home/End: turret   Space: brake   "
                                       "d: debug  p: pause  r: reset  s: shadows   F5: step  F12: screenshot";
const char* const OverlayFunctionKeyHelpText =
    "f: fire  b: crate  Backspace: clear   F1: status   F9: record   "
    "F11 or Alt+Enter: fullscreen   Esc: quit";
const char* const OverlayPausedText = "PAUSED";

namespace {

// The gauge frame's 64 units cover measured speeds of -2 to +2 times the track's limit.
constexpr float GaugeUnitsPerFullScale = 64.0f;

void GaugeBar(float x0, float x1, float height) {
    glColor3f(0.0f, 0.0f, 0.2f);
    glVertex3f(x0, GaugeCentre, 0.0f);
    glVertex3f(x1, GaugeCentre, 0.0f);
    glColor3f(0.0f, 0.0f, 0.8f);
    glVertex3f(x1, GaugeCentre + height, 0.0f);
    glVertex3f(x0, GaugeCentre + height, 0.0f);
}

} // namespace

float GaugeBarHeight(const TTrackGauge& track, float maxTrackSpeed) {
    const float height = track.MeasuredSpeed / (maxTrackSpeed * 2.0f) * GaugeUnitsPerFullScale;
    return track.Speed < 0.0f ? -height : height;
}

void DrawOverlayText(const TBitmapFont& font, int x, int y, const std::string& text) {
    if (text.empty())
        return;
    // The pen starts where glBitmap would: at the raster position of (x, y) in the overlay's
    // projection. A position outside the window draws nothing, as with glBitmap.
    glRasterPos2i(x, y);
    GLint valid = GL_FALSE;
    glGetIntegerv(GL_CURRENT_RASTER_POSITION_VALID, &valid);
    if (valid == GL_FALSE)
        return;
    GLfloat position[4];
    glGetFloatv(GL_CURRENT_RASTER_POSITION, position);
    DrawBitmapText(font, position[0], position[1], text);
}

void DrawOverlay(const TBitmapFont& font, const TOverlayGauges& gauges, const TOverlayStatus& status,
                 TTextureManager& textures, TPassTimer* passes) {
    const auto pass = [passes](const char* name) {
        if (passes != nullptr)
            passes->Pass(name);
    };
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_TEXTURE_2D);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0.0, 640.0, 480.0, 0.0, -1.0, 1.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();

    pass("overlay text");
    DrawOverlayText(font, OverlayTextX, OverlayTitleY, OverlayTitleText);
    DrawOverlayText(font, OverlayTextX, OverlayKeyHelpY, OverlayKeyHelpText);
    DrawOverlayText(font, OverlayTextX, OverlayFunctionKeyHelpY, OverlayFunctionKeyHelpText);
    // The panel, the pause and the notice in yellow, which stands out from sky and terrain.
    glColor3f(1.0f, 0.9f, 0.2f);
    for (std::size_t line = 0; line < status.Panel.size(); ++line)
        DrawOverlayText(font, OverlayPanelX, OverlayPanelY + static_cast<int>(line) * OverlayPanelLineHeight,
                        status.Panel[line]);
    if (status.Paused)
        DrawOverlayText(font, OverlayPausedX, OverlayPausedY, OverlayPausedText);
    DrawOverlayText(font, OverlayPausedX - 3 * static_cast<int>(status.Notice.size()), OverlayNoticeY,
                    status.Notice);

    pass("gauges");
    // Frames and centre marks in white.
    glColor3f(1.0f, 1.0f, 1.0f);
    glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    glBegin(GL_QUADS);
    for (const auto& [x0, x1] :
         {std::pair{LeftGaugeX0, LeftGaugeX1}, std::pair{RightGaugeX0, RightGaugeX1}}) {
        glVertex3f(x0, GaugeTop, 0.3f);
        glVertex3f(x0, GaugeBottom, 0.3f);
        glVertex3f(x1, GaugeBottom, 0.3f);
        glVertex3f(x1, GaugeTop, 0.3f);
    }
    glEnd();
    glBegin(GL_LINES);
    glVertex3f(LeftGaugeX0 - 2.0f, GaugeCentre, 0.5f);
    glVertex3f(LeftGaugeX1 + 2.0f, GaugeCentre, 0.5f);
    glVertex3f(RightGaugeX0 - 2.0f, GaugeCentre, 0.5f);
    glVertex3f(RightGaugeX1 + 2.0f, GaugeCentre, 0.5f);
    glEnd();
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);

    // Bars, dark blue at the centre mark to bright blue at their end. A bar running down the
    // screen (a track driven forward) turns clockwise and would be culled as a back face under
    // the scene's culling, leaving the gauge empty: culling is off for the bars.
    glPushAttrib(GL_ENABLE_BIT);
    glDisable(GL_CULL_FACE);
    glBegin(GL_QUADS);
    GaugeBar(LeftGaugeX0, LeftGaugeX1, GaugeBarHeight(gauges.Left, gauges.MaxTrackSpeed));
    GaugeBar(RightGaugeX0, RightGaugeX1, GaugeBarHeight(gauges.Right, gauges.MaxTrackSpeed));
    glEnd();
    glPopAttrib();

    pass("logo");
    // The logo, blended by its alpha; v runs up the picture.
    glColor3f(1.0f, 1.0f, 1.0f);
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    textures.BindTexture("newtonlogo", GL_TEXTURE0);
    glBegin(GL_QUADS);
    glTexCoord2f(0.0f, 0.0f);
    glVertex3f(LogoX0, LogoY1, 0.0f);
    glTexCoord2f(1.0f, 0.0f);
    glVertex3f(LogoX1, LogoY1, 0.0f);
    glTexCoord2f(1.0f, 1.0f);
    glVertex3f(LogoX1, LogoY0, 0.0f);
    glTexCoord2f(0.0f, 1.0f);
    glVertex3f(LogoX0, LogoY0, 0.0f);
    glEnd();
    glDisable(GL_BLEND);
    glEnable(GL_DEPTH_TEST);
}
