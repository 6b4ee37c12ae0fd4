// FreeType glyph rendering onto TImage.
#include "tools/TextRenderer.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cmath>

// Holds the FreeType handles so the header needs no FreeType include; the face belongs to the
// library and both live as long as the renderer.
struct TTextRenderer::TState {
    FT_Library Library = nullptr;
    FT_Face Face = nullptr;
};

TTextRenderer::TTextRenderer(const TFontFace& face) : State_(std::make_unique<TState>()) {
    const std::string fontFile = FindFontFile(face);
    if (FT_Init_FreeType(&State_->Library) != 0)
        throw EFontError("FreeType could not be started");
    if (FT_New_Face(State_->Library, fontFile.c_str(), 0, &State_->Face) != 0) {
        // A throwing constructor never runs the destructor, so the library started above must be
        // released here.
        FT_Done_FreeType(State_->Library);
        throw EFontError(fontFile + ": cannot load the font");
    }
}

// The face is released before the library it was created from.
TTextRenderer::~TTextRenderer() {
    FT_Done_Face(State_->Face);
    FT_Done_FreeType(State_->Library);
}

float TTextRenderer::MeasureText(std::string_view text, int pixelSize) {
    // The pixel size is set on the shared face on every call, since MeasureText and DrawText may
    // be called with different sizes.
    FT_Set_Pixel_Sizes(State_->Face, 0, static_cast<FT_UInt>(pixelSize));
    FT_Pos width = 0;
    FT_UInt previous = 0;
    for (char c : text) {
        // The cast keeps bytes above 127 from turning into negative character codes.
        const FT_UInt glyph = FT_Get_Char_Index(State_->Face, static_cast<unsigned char>(c));
        // Glyph index 0 means the font has no glyph for the character, so kerning is skipped both
        // for it and for the glyph after it.
        if (previous && glyph) {
            FT_Vector kerning;
            FT_Get_Kerning(State_->Face, previous, glyph, FT_KERNING_DEFAULT, &kerning);
            width += kerning.x;
        }
        if (FT_Load_Glyph(State_->Face, glyph, FT_LOAD_DEFAULT) == 0)
            width += State_->Face->glyph->advance.x;
        previous = glyph;
    }
    // FreeType metrics are 26.6 fixed point, 64 units per pixel, so 1280 becomes 20 pixels; letter
    // spacing is not counted here.
    return static_cast<float>(width) / 64.0f;
}

void TTextRenderer::DrawText(TImage& image, std::string_view text, int pixelSize, float x, float baselineY,
                             const TColor& color, float letterSpacing) {
    FT_Face face = State_->Face;
    FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixelSize));
    float pen = x;
    FT_UInt previous = 0;
    for (char c : text) {
        const FT_UInt glyph = FT_Get_Char_Index(face, static_cast<unsigned char>(c));
        if (previous && glyph) {
            FT_Vector kerning;
            FT_Get_Kerning(face, previous, glyph, FT_KERNING_DEFAULT, &kerning);
            pen += static_cast<float>(kerning.x) / 64.0f;
        }
        // Recorded before loading, so the next glyph still kerns against one that fails to render.
        previous = glyph;
        if (FT_Load_Glyph(face, glyph, FT_LOAD_DEFAULT) != 0 ||
            FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) != 0)
            continue;
        const FT_GlyphSlot slot = face->glyph;
        const FT_Bitmap& bitmap = slot->bitmap;
        const int left = static_cast<int>(std::lround(pen)) + slot->bitmap_left;
        // bitmap_top counts upward from the baseline while image rows grow downward, hence the
        // subtraction.
        const int top = static_cast<int>(std::lround(baselineY)) - slot->bitmap_top;
        for (unsigned row = 0; row < bitmap.rows; ++row)
            for (unsigned column = 0; column < bitmap.width; ++column) {
                const unsigned char coverage =
                    bitmap.buffer[static_cast<int>(row) * bitmap.pitch + static_cast<int>(column)];
                if (coverage)
                    image.Blend(left + static_cast<int>(column), top + static_cast<int>(row), color,
                                coverage / 255.0f);
            }
        // The pen moves even for glyphs with empty bitmaps, such as spaces.
        pen += static_cast<float>(slot->advance.x) / 64.0f + letterSpacing;
    }
}
