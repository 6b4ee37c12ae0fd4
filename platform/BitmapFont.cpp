// Bitmap font texture from FreeType glyphs, and text as glyph quads.
#include "platform/BitmapFont.h"

#include "base/Windows1252.h"

#include <GL/gl.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace {

// Holds the library handle for the whole of BuildBitmapFont, so any throw frees it; it is declared
// before the face holder, so the face is always done before the library.
struct TFreeTypeLibrary {
    FT_Library Handle = nullptr;
    ~TFreeTypeLibrary() {
        if (Handle != nullptr)
            FT_Done_FreeType(Handle);
    }
};

// Frees the face when BuildBitmapFont returns or throws; a handle FT_New_Face never set stays null
// and is left alone.
struct TFreeTypeFace {
    FT_Face Handle = nullptr;
    ~TFreeTypeFace() {
        if (Handle != nullptr)
            FT_Done_Face(Handle);
    }
};

// Rejects code points below 0x20 and those from 0x7F up to 0x9F, so control bytes get an empty
// glyph that neither draws nor advances the pen.
bool Printable(unsigned char code) {
    const char32_t point = Windows1252ToCodePoint(code);
    return point >= 0x20 && !(point >= 0x7F && point < 0xA0);
}

// One glyph's coverage, one byte per pixel (0 or 255), rows bottom to top as GL stores them.
struct TGlyphPixels {
    // Metrics from FreeType; BuildBitmapFont fills in AtlasX and AtlasY later.
    TBitmapGlyph Glyph;
    // Width * Rows bytes, or empty for a glyph with nothing to draw.
    std::vector<std::uint8_t> Alpha;
};

// Asks FreeType for a 1-bit bitmap of the code point, records its metrics, and unpacks it into one
// byte per pixel with the rows reversed.
TGlyphPixels RenderGlyph(FT_Face face, char32_t codePoint, const std::string& fontFile) {
    TGlyphPixels pixels;
    TBitmapGlyph& glyph = pixels.Glyph;
    // A character the font lacks gets index 0, FreeType's missing-glyph index, so that glyph is
    // rendered in its place.
    const FT_UInt index = FT_Get_Char_Index(face, codePoint);
    if (FT_Load_Glyph(face, index, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO | FT_LOAD_MONOCHROME) != 0)
        throw EFontError("font [" + fontFile + "]: cannot render the glyph of U+" +
                         std::to_string(codePoint));
    const FT_GlyphSlot slot = face->glyph;
    const FT_Bitmap& bitmap = slot->bitmap;
    // The advance is 26.6 fixed point, 64 units to the pixel: for example, 448 gives 7.0 pixels.
    glyph.Advance = static_cast<float>(slot->advance.x) / 64.0f;
    // Such a glyph keeps Width and Rows 0, so it gets no texels and no quad, but its advance still
    // moves the pen.
    if (bitmap.pixel_mode != FT_PIXEL_MODE_MONO || bitmap.width == 0 || bitmap.rows == 0)
        return pixels; // a space: it only moves the pen
    glyph.Width = static_cast<int>(bitmap.width);
    glyph.Rows = static_cast<int>(bitmap.rows);
    glyph.Left = slot->bitmap_left;
    glyph.Top = slot->bitmap_top;
    pixels.Alpha.resize(static_cast<std::size_t>(glyph.Width) * glyph.Rows);
    for (int row = 0; row < glyph.Rows; ++row) {
        // pitch is the byte length of one FreeType row, which FreeType stores top row first.
        const unsigned char* source = bitmap.buffer + static_cast<std::ptrdiff_t>(row) * bitmap.pitch;
        // The flip puts the top source row last: with Rows 10, source row 0 goes to target row 9.
        std::uint8_t* target = &pixels.Alpha[static_cast<std::size_t>(glyph.Rows - 1 - row) * glyph.Width];
        for (int column = 0; column < glyph.Width; ++column)
            target[column] = (source[column / 8] & (0x80 >> (column % 8))) != 0 ? 255 : 0;
    }
    return pixels;
}

// Shelves of glyphs, left to right and bottom to top, with a column and a row of clear texels
// between neighbours so that no quad samples its neighbour's pixels.
constexpr int AtlasWidth = 512;

} // namespace

// Deletes the texture only if this object still owns one; a moved-from or never-built font holds
// 0.
TBitmapFont::~TBitmapFont() {
    if (Texture != 0) {
        // Texture is a std::uint32_t, and glDeleteTextures wants a pointer to GLuint.
        const GLuint name = Texture;
        glDeleteTextures(1, &name);
    }
}

// Takes the texture name and zeroes the source's, so only one destructor deletes it; the sizes and
// the glyph table are copied.
TBitmapFont::TBitmapFont(TBitmapFont&& other) noexcept
    : Texture(std::exchange(other.Texture, 0)), AtlasWidth(other.AtlasWidth), AtlasHeight(other.AtlasHeight),
      Glyphs(other.Glyphs) {}

TBitmapFont& TBitmapFont::operator=(TBitmapFont&& other) noexcept {
    if (this != &other) {
        // Moving the old state into a local makes its texture be deleted when the block ends,
        // after the new values are in place; the self-check keeps a self-move from deleting its
        // own texture.
        TBitmapFont old(std::move(*this));
        Texture = std::exchange(other.Texture, 0);
        AtlasWidth = other.AtlasWidth;
        AtlasHeight = other.AtlasHeight;
        Glyphs = other.Glyphs;
    }
    return *this;
}

// Works in order: FreeType setup and sizing, rendering all 256 codes, shelf packing, building the
// atlas, then the GL size check and the upload.
TBitmapFont BuildBitmapFont(const std::string& fontFile, int cellHeight) {
    TFreeTypeLibrary library;
    if (FT_Init_FreeType(&library.Handle) != 0)
        throw EFontError("font [" + fontFile + "]: FreeType cannot start");
    TFreeTypeFace face;
    if (FT_New_Face(library.Handle, fontFile.c_str(), 0, &face.Handle) != 0)
        throw EFontError("font [" + fontFile + "]: cannot open the file or it is not a font");
    FT_Size_RequestRec request{};
    // A zero width in the request means the same as the height, and zero resolutions make the
    // values pixels.
    request.type = FT_SIZE_REQUEST_TYPE_CELL; // ascender - descender = cellHeight pixels
    // Sizes are 26.6 fixed point: a cell height of 16 requests 1024.
    request.height = static_cast<FT_Long>(cellHeight) * 64;
    if (FT_Request_Size(face.Handle, &request) != 0)
        throw EFontError("font [" + fontFile + "]: cannot be sized to " + std::to_string(cellHeight) +
                         " pixels");

    // One slot per byte value; slots left unrendered keep zero size and advance.
    std::vector<TGlyphPixels> glyphs(256);
    for (int code = 0; code < 256; ++code)
        if (Printable(static_cast<unsigned char>(code)))
            glyphs[code] =
                RenderGlyph(face.Handle, Windows1252ToCodePoint(static_cast<unsigned char>(code)), fontFile);

    // Place the glyphs; a glyph wider than a shelf would mean a cell height no overlay uses.
    int x = 1, y = 1, shelf = 0;
    // Placement starts at (1, 1), which leaves a clear column and row along the texture's edges;
    // empty glyphs still take one column.
    for (TGlyphPixels& pixels : glyphs) {
        TBitmapGlyph& glyph = pixels.Glyph;
        // A glyph needs its width plus a clear column on each side.
        if (glyph.Width + 2 > AtlasWidth)
            throw EFontError("font [" + fontFile + "]: a glyph " + std::to_string(glyph.Width) +
                             " pixels wide does not fit the font texture");
        // A glyph that would cross the right edge starts a new shelf one row above the tallest
        // glyph so far: at x 500, a glyph 12 wide needs 513 > 512, so it moves up.
        if (x + glyph.Width + 1 > AtlasWidth) {
            x = 1;
            y += shelf + 1;
            shelf = 0;
        }
        glyph.AtlasX = x;
        glyph.AtlasY = y;
        x += glyph.Width + 1;
        // shelf is the tallest glyph on the current shelf, which sets how far the next shelf
        // rises.
        shelf = std::max(shelf, glyph.Rows);
    }
    // The height is the smallest power of two that covers the top shelf plus one clear row: with y
    // 40 and shelf 18 it needs 59, so 64.
    int height = 1;
    while (height < y + shelf + 1)
        height *= 2;
    // The zero fill makes every gap and border texel alpha 0.
    std::vector<std::uint8_t> atlas(static_cast<std::size_t>(AtlasWidth) * height, 0);
    // Alpha runs bottom to top, so row 0 goes to AtlasY, the glyph's lowest texel row.
    for (const TGlyphPixels& pixels : glyphs)
        for (int row = 0; row < pixels.Glyph.Rows; ++row)
            std::copy_n(&pixels.Alpha[static_cast<std::size_t>(row) * pixels.Glyph.Width], pixels.Glyph.Width,
                        &atlas[static_cast<std::size_t>(pixels.Glyph.AtlasY + row) * AtlasWidth +
                               pixels.Glyph.AtlasX]);

    // Once font.Texture is set, any throw below deletes the texture through font's destructor.
    TBitmapFont font;
    font.AtlasWidth = AtlasWidth;
    font.AtlasHeight = height;
    for (int code = 0; code < 256; ++code)
        font.Glyphs[code] = glyphs[code].Glyph;
    // This check runs before a texture name exists, so a throw here leaves no texture behind.
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    if (height > maxSize || AtlasWidth > maxSize)
        throw EFontError("font [" + fontFile + "]: its texture of " + std::to_string(AtlasWidth) + " x " +
                         std::to_string(height) + " is larger than the GL driver's largest (" +
                         std::to_string(maxSize) + ")");
    // Clears errors left from earlier, so the check after the upload sees only errors from these
    // calls.
    while (glGetError() != GL_NO_ERROR) {
    }
    GLuint name = 0;
    glGenTextures(1, &name);
    font.Texture = name;
    // These pushes restore the caller's binding, texture parameters and unpack state after the
    // upload.
    glPushAttrib(GL_TEXTURE_BIT);
    glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
    glBindTexture(GL_TEXTURE_2D, name);
    // Tight, unskipped rows make the upload read atlas exactly as laid out, whatever unpack state
    // the caller had.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
    glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
    // Nearest filtering maps one texel to one pixel, so a glyph's edge never blends with its
    // neighbour's texels.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // The texture has level 0 only.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    // One byte per texel, and only alpha: the colour comes from the current colour under
    // GL_MODULATE.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_ALPHA8, AtlasWidth, height, 0, GL_ALPHA, GL_UNSIGNED_BYTE,
                 atlas.data());
    glPopClientAttrib();
    glPopAttrib();
    // A refused upload throws; font's destructor then deletes the texture name made above.
    if (glGetError() != GL_NO_ERROR)
        throw EFontError("font [" + fontFile + "]: the GL driver refused its texture"); // font frees it
    return font;
}

// Returns x unchanged, touching no GL state, for empty text or a font that was never built.
float DrawBitmapText(const TBitmapFont& font, float x, float y, const std::string& text) {
    if (text.empty() || font.Texture == 0)
        return x;
    // The viewport sets the projection below, so that one unit is one window pixel.
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    // The enable, texture, colour-buffer (alpha test) and transform (matrix mode) bits are popped
    // at the end.
    glPushAttrib(GL_ENABLE_BIT | GL_TEXTURE_BIT | GL_COLOR_BUFFER_BIT | GL_TRANSFORM_BIT);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    // One unit per pixel in window coordinates: a quad between whole numbers covers exactly
    // the pixels between them.
    glOrtho(viewport[0], viewport[0] + viewport[2], viewport[1], viewport[1] + viewport[3], -1.0, 1.0);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    // The texture matrix is reset too, so the atlas coordinates reach the texture unchanged; it
    // stays the current matrix until it is popped first.
    glMatrixMode(GL_TEXTURE);
    glPushMatrix();
    glLoadIdentity();
    glDisable(GL_LIGHTING);
    glDisable(GL_FOG);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glDisable(GL_CULL_FACE);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, font.Texture);
    // GL_MODULATE gives each fragment the current colour, with alpha equal to the current colour's
    // alpha times the texel's.
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    // Coverage is 0 or 1: the alpha test keeps the glyph's pixels and nothing else.
    glEnable(GL_ALPHA_TEST);
    // Because the alpha is multiplied, the text shows only if the current colour's alpha is above
    // 0.5.
    glAlphaFunc(GL_GREATER, 0.5f);

    // One texel's size in texture coordinates, so a glyph Width pixels wide spans exactly Width
    // texels.
    const float du = 1.0f / static_cast<float>(font.AtlasWidth),
                dv = 1.0f / static_cast<float>(font.AtlasHeight);
    // The pen stays a float and each glyph is floored on its own, so fractional advances add up
    // without drift.
    float pen = x;
    glBegin(GL_QUADS);
    for (const char c : text) {
        // The cast to unsigned char makes bytes 128 to 255 index the upper half of the table
        // instead of a negative slot.
        const TBitmapGlyph& glyph = font.Glyphs[static_cast<unsigned char>(c)];
        if (glyph.Width > 0) {
            // A position a rounding error short of a whole pixel counts as that pixel.
            constexpr float Slack = 1e-4f;
            // With pen 10.99995 and Left 1, adding Slack gives 12.00005, which floors to pixel 12.
            const float x0 = std::floor(pen + Slack + static_cast<float>(glyph.Left));
            // The bottom row is the top minus the rows: Top 10 and Rows 12 put the glyph's bottom
            // 2 pixels below y.
            const float y0 = std::floor(y + Slack + static_cast<float>(glyph.Top - glyph.Rows));
            const float x1 = x0 + static_cast<float>(glyph.Width), y1 = y0 + static_cast<float>(glyph.Rows);
            const float u0 = static_cast<float>(glyph.AtlasX) * du,
                        v0 = static_cast<float>(glyph.AtlasY) * dv;
            const float u1 = u0 + static_cast<float>(glyph.Width) * du,
                        v1 = v0 + static_cast<float>(glyph.Rows) * dv;
            // v0 is the glyph's bottom texel row, because Alpha was stored bottom to top.
            glTexCoord2f(u0, v0);
            glVertex2f(x0, y0);
            glTexCoord2f(u1, v0);
            glVertex2f(x1, y0);
            glTexCoord2f(u1, v1);
            glVertex2f(x1, y1);
            glTexCoord2f(u0, v1);
            glVertex2f(x0, y1);
        }
        // The pen moves even for glyphs without a quad, such as spaces.
        pen += glyph.Advance;
    }
    glEnd();

    // The texture matrix is popped while it is still the current mode; the mode the caller had
    // comes back with glPopAttrib.
    glPopMatrix(); // texture
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glPopAttrib();
    // The returned pen lets a caller go on writing where this text ended.
    return pen;
}
