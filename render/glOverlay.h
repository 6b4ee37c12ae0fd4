// The 2D overlay over the scene: three lines of text at the bottom left, the two track-speed
// gauges at the right and the physics logo in the bottom right corner; "PAUSED" at the top
// while the physics is paused, a file just saved under it, and the status panel at the top
// left when it is on. It is laid out on a
// virtual screen of 640 x 480 units (origin top left, y down) stretched over the window, so
// gauges and logo scale with the window while the bitmap glyphs keep their pixel size.
#pragma once

#include "platform/BitmapFont.h"

#include <cstdint>
#include <string>
#include <vector>

class TPassTimer;
class TTextureManager;

// What the gauges show of one track: the commanded speed sets the bar's direction, the speed
// measured at the track's last ground contact its length.
struct TTrackGauge {
    float Speed = 0.0f;
    float MeasuredSpeed = 0.0f;
};

struct TOverlayGauges {
    TTrackGauge Left, Right;
    float MaxTrackSpeed = 90.0f; // a measured speed this large fills half a gauge (32 units)
};

// The text lines: the title with its credit, the key help, and the function keys' help.
extern const char* const OverlayTitleText;
extern const char* const OverlayKeyHelpText;
extern const char* const OverlayFunctionKeyHelpText;
constexpr int OverlayTextX = 5, OverlayTitleY = 453, OverlayKeyHelpY = 465, OverlayFunctionKeyHelpY = 477;
// "PAUSED" and the notice under it, and the panel's first line (virtual units).
constexpr int OverlayPausedX = 296, OverlayPausedY = 24, OverlayNoticeY = 40;
constexpr int OverlayPanelX = 5, OverlayPanelY = 14, OverlayPanelLineHeight = 12;
extern const char* const OverlayPausedText;

// What the overlay shows beyond its fixed parts.
struct TOverlayStatus {
    bool Paused = false;            // "PAUSED"
    std::string Notice;             // a file just saved, shown for a while; empty: none
    std::vector<std::string> Panel; // the status panel's lines; empty: the panel is off
};

// Gauge frames (virtual units): left track x 580..595, right track x 600..615, both y 310..374
// around the centre mark at y 342. Bars grow from the centre, downwards for a positive height.
constexpr float GaugeTop = 310.0f, GaugeBottom = 374.0f, GaugeCentre = 342.0f;
constexpr float LeftGaugeX0 = 580.0f, LeftGaugeX1 = 595.0f, RightGaugeX0 = 600.0f, RightGaugeX1 = 615.0f;
// The logo "newtonlogo" covers x 490..640, y 438..480.
constexpr float LogoX0 = 490.0f, LogoX1 = 640.0f, LogoY0 = 438.0f, LogoY1 = 480.0f;

// The bar's height in virtual units: MeasuredSpeed / (2 MaxTrackSpeed) of the frame's 64,
// negated when the command is negative. Not clamped: a faster track draws past its frame.
float GaugeBarHeight(const TTrackGauge& track, float maxTrackSpeed);

// One line of 8-bit text in the font, its first glyph's origin at (x, y) in the current
// projection, in the current colour, at the font's own pixel size. An empty text draws nothing
// and leaves the raster position alone.
void DrawOverlayText(const TBitmapFont& font, int x, int y, const std::string& text);

// The whole overlay. The caller has pushed both matrices (this replaces them), switched
// lighting off and set the colour to white. Leaves the depth test on, blending off and 2D
// texturing on unit 0 enabled with the logo bound.
// `passes` (may be null) times the text, the gauges and the logo as passes of their own.
void DrawOverlay(const TBitmapFont& font, const TOverlayGauges& gauges, const TOverlayStatus& status,
                 TTextureManager& textures, TPassTimer* passes = nullptr);
