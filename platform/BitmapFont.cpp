// Bitmap font lists from FreeType glyphs.
#include "platform/BitmapFont.h"

#include "base/Windows1252.h"

#include <GL/gl.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <vector>

namespace {

struct TFreeTypeLibrary {
    FT_Library Handle = nullptr;
    ~TFreeTypeLibrary() {
        if (Handle != nullptr)
            FT_Done_FreeType(Handle);
    }
};

struct TFreeTypeFace {
    FT_Face Handle = nullptr;
    ~TFreeTypeFace() {
        if (Handle != nullptr)
            FT_Done_Face(Handle);
    }
};

bool Printable(unsigned char code) {
    const char32_t point = Windows1252ToCodePoint(code);
    return point >= 0x20 && !(point >= 0x7F && point < 0xA0);
}

// One glyph's bitmap in GL's order: rows bottom to top, each row packed to whole bytes.
struct TGlyphBitmap {
    int Width = 0, Rows = 0;
    float OriginX = 0, OriginY = 0, Advance = 0;
    std::vector<GLubyte> Bits;
};

TGlyphBitmap RenderGlyph(FT_Face face, char32_t codePoint, const std::string& fontFile) {
    TGlyphBitmap glyph;
    const FT_UInt index = FT_Get_Char_Index(face, codePoint);
    if (FT_Load_Glyph(face, index, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO | FT_LOAD_MONOCHROME) != 0)
        throw EFontError("font [" + fontFile + "]: cannot render the glyph of U+" +
                         std::to_string(codePoint));
    const FT_GlyphSlot slot = face->glyph;
    const FT_Bitmap& bitmap = slot->bitmap;
    glyph.Advance = static_cast<float>(slot->advance.x) / 64.0f;
    if (bitmap.pixel_mode != FT_PIXEL_MODE_MONO || bitmap.width == 0 || bitmap.rows == 0)
        return glyph; // a space: it only moves the raster position
    glyph.Width = static_cast<int>(bitmap.width);
    glyph.Rows = static_cast<int>(bitmap.rows);
    // glBitmap places the bitmap's lower left corner at the raster position minus the origin.
    glyph.OriginX = static_cast<float>(-slot->bitmap_left);
    glyph.OriginY = static_cast<float>(glyph.Rows - slot->bitmap_top);
    const int rowBytes = (glyph.Width + 7) / 8;
    glyph.Bits.resize(static_cast<std::size_t>(rowBytes) * glyph.Rows);
    for (int row = 0; row < glyph.Rows; ++row) {
        const unsigned char* source = bitmap.buffer + static_cast<std::ptrdiff_t>(row) * bitmap.pitch;
        std::copy(source, source + rowBytes, glyph.Bits.begin() + (glyph.Rows - 1 - row) * rowBytes);
    }
    return glyph;
}

} // namespace

std::uint32_t BuildBitmapFont(const std::string& fontFile, int cellHeight) {
    TFreeTypeLibrary library;
    if (FT_Init_FreeType(&library.Handle) != 0)
        throw EFontError("font [" + fontFile + "]: FreeType cannot start");
    TFreeTypeFace face;
    if (FT_New_Face(library.Handle, fontFile.c_str(), 0, &face.Handle) != 0)
        throw EFontError("font [" + fontFile + "]: cannot open the file or it is not a font");
    FT_Size_RequestRec request{};
    request.type = FT_SIZE_REQUEST_TYPE_CELL; // ascender - descender = cellHeight pixels
    request.height = static_cast<FT_Long>(cellHeight) * 64;
    if (FT_Request_Size(face.Handle, &request) != 0)
        throw EFontError("font [" + fontFile + "]: cannot be sized to " + std::to_string(cellHeight) +
                         " pixels");

    // Render everything first, so that a failure leaves no lists behind.
    std::vector<TGlyphBitmap> glyphs(256);
    for (int code = 0; code < 256; ++code)
        if (Printable(static_cast<unsigned char>(code)))
            glyphs[code] =
                RenderGlyph(face.Handle, Windows1252ToCodePoint(static_cast<unsigned char>(code)), fontFile);

    const GLuint base = glGenLists(256);
    if (base == 0)
        throw EFontError("font [" + fontFile + "]: no display lists left in the GL context");
    // Rows are packed to whole bytes with no further alignment; the unpack state is taken
    // when each list is compiled.
    glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
    glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
    glPixelStorei(GL_UNPACK_LSB_FIRST, GL_FALSE);
    for (int code = 0; code < 256; ++code) {
        const TGlyphBitmap& glyph = glyphs[code];
        glNewList(base + code, GL_COMPILE);
        if (glyph.Advance != 0.0f || !glyph.Bits.empty())
            glBitmap(glyph.Width, glyph.Rows, glyph.OriginX, glyph.OriginY, glyph.Advance, 0.0f,
                     glyph.Bits.empty() ? nullptr : glyph.Bits.data());
        glEndList();
    }
    glPopClientAttrib();
    return base;
}
