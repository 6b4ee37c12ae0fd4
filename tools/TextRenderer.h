// Anti-aliased lettering for the generated pictures, drawn with FreeType from the DejaVu
// fonts the build already requires.
#pragma once

#include "tools/Image.h"

#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

class EFontError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The DejaVu font of the given style file name ("DejaVuSans-Bold.ttf"), from the folder of the
// font the program draws its overlay with.
std::string DejaVuFontFile(std::string_view styleFileName);

class TTextRenderer {
public:
    // Throws EFontError when the font cannot be loaded.
    explicit TTextRenderer(const std::string& fontFile);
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
