// Anti-aliased lettering for the generated pictures, drawn with FreeType from the DejaVu
// fonts found through fontconfig.
#pragma once

#include "platform/FontFiles.h"
#include "tools/Image.h"

#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

class TTextRenderer {
public:
    // Throws EFontError when the font cannot be loaded.
    explicit TTextRenderer(const TFontFace& face);
    ~TTextRenderer();
    TTextRenderer(const TTextRenderer&) = delete;
    TTextRenderer& operator=(const TTextRenderer&) = delete;

    // Width in pixels of ASCII `text` at `pixelSize` (the em size), kerning included.
    float MeasureText(std::string_view text, int pixelSize);
    // Draws ASCII `text` with its baseline at `baselineY` and its pen start at `x`; letter
    // spacing adds that many pixels between letters.
    void DrawText(TImage& image, std::string_view text, int pixelSize, float x, float baselineY,
                  const TColor& color, float letterSpacing = 0.0f);

private:
    struct TState;
    std::unique_ptr<TState> State_;
};
