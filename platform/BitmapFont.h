// A bitmap font in one texture: FreeType renders the glyph of every code 0..255 (codes
// 128..255 in Windows-1252) one bit per pixel, and the glyphs sit side by side in an 8-bit
// alpha texture. Text is drawn as one textured quad per glyph at whole window pixels, where
// glBitmap would put the glyph: each of the glyph's pixels lands on exactly one pixel of the
// window, so the text keeps its pixel size at any window size. Quads from a texture made once
// cost the GL driver nothing per call, where every glBitmap made it build and free a texture
// of its own (about 130 allocations a frame for the overlay).
#pragma once

#include "platform/FontFiles.h"

#include <array>
#include <cstdint>
#include <string>

struct TBitmapGlyph {
    int Width = 0, Rows = 0;    // the bitmap's size in pixels; 0 for a glyph that draws nothing
    int Left = 0, Top = 0;      // the bitmap's left column and top row from the pen, y up
    float Advance = 0;          // how far the pen moves, pixels
    int AtlasX = 0, AtlasY = 0; // the bitmap's lower left texel in the texture
};

// Owns its texture: build, use and destroy it with the same GL context current.
class TBitmapFont {
public:
    TBitmapFont() = default;
    ~TBitmapFont();
    TBitmapFont(const TBitmapFont&) = delete;
    TBitmapFont& operator=(const TBitmapFont&) = delete;
    TBitmapFont(TBitmapFont&& other) noexcept;
    TBitmapFont& operator=(TBitmapFont&& other) noexcept;

    std::uint32_t Texture = 0; // GL_ALPHA, nearest filtering; 0 until built
    int AtlasWidth = 0, AtlasHeight = 0;
    std::array<TBitmapGlyph, 256> Glyphs{};
};

// Renders every glyph of the font file with FreeType at the given cell height in pixels
// (ascender plus descender, as a font's "height" is given on the system the program comes
// from) and uploads the texture in the current GL context. Codes without a printable character
// (controls, the code page's unassigned bytes) neither draw nor move the pen.
// Throws EFontError (then no texture is left behind).
TBitmapFont BuildBitmapFont(const std::string& fontFile, int cellHeight);

// Draws the text in the current colour with its pen starting at the window position (x, y),
// in window pixels as GL_CURRENT_RASTER_POSITION gives them, as glBitmap does from the raster
// position: a glyph's lower left pixel is floor(pen - origin). Lighting, fog, depth test, blending and
// culling are off for the text; the stencil test stays as the caller left it. Every state it
// touches (enables, matrices, texture binding, alpha function) is restored. Returns the pen's
// x after the text.
float DrawBitmapText(const TBitmapFont& font, float x, float y, const std::string& text);
