// A bitmap font as 256 consecutive OpenGL display lists: list base + c draws the glyph of
// character code c (codes 128..255 in Windows-1252) with glBitmap at the current raster
// position and advances the raster position by the glyph's width. Text is drawn with
// glListBase(base) and glCallLists(count, GL_UNSIGNED_BYTE, text).
#pragma once

#include "platform/FontFiles.h"

#include <cstdint>
#include <string>

// Renders every glyph of the font file with FreeType, one bit per pixel, at the given cell
// height in pixels (ascender plus descender, as a font's "height" is given on the system the
// program comes from) and compiles the 256 lists in the current GL context. Codes without a
// printable character (controls, the code page's unassigned bytes) get lists that draw and
// move nothing. Returns the first list; the lists live as long as the context.
// Throws EFontError (then no lists are left behind).
std::uint32_t BuildBitmapFont(const std::string& fontFile, int cellHeight);
