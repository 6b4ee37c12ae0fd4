// Windows-1252 <-> Unicode conversions.
#include "base/Windows1252.h"

namespace {

// Code points of bytes 0x80..0x9F; the rest of the code page equals Latin-1.
constexpr char32_t HighControls[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// Emits one to three bytes, enough for every code point the table and Latin-1 range yield; e.g.
// 0xE9 becomes C3 A9.
void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

} // namespace

// Bytes outside 0x80..0x9F keep their value as the code point.
char32_t Windows1252ToCodePoint(unsigned char c) {
    if (c >= 0x80 && c <= 0x9F)
        return HighControls[c - 0x80];
    return c;
}

// Code points with no byte in the code page, including every one at or above 0x10000, become '?';
// the 32 table entries are searched linearly.
char CodePointToWindows1252(char32_t codePoint) {
    if (codePoint < 0x80 || (codePoint >= 0xA0 && codePoint <= 0xFF))
        return static_cast<char>(codePoint);
    for (int i = 0; i < 32; ++i)
        if (HighControls[i] == codePoint)
            return static_cast<char>(0x80 + i);
    return '?';
}

// Reserves the input size as a lower bound, since each byte yields one to three output bytes.
std::string Windows1252ToUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text)
        AppendUtf8(out, Windows1252ToCodePoint(static_cast<unsigned char>(c)));
    return out;
}

std::string Utf8ToWindows1252(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    std::size_t i = 0;
    while (i < utf8.size()) {
        const unsigned char lead = static_cast<unsigned char>(utf8[i]);
        int length;
        char32_t cp;
        char32_t smallest; // overlong forms are malformed
        if (lead < 0x80) {
            out += static_cast<char>(lead);
            ++i;
            continue;
        } else if ((lead & 0xE0) == 0xC0) {
            length = 2, cp = lead & 0x1F, smallest = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3, cp = lead & 0x0F, smallest = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4, cp = lead & 0x07, smallest = 0x10000;
        } else {
            // Continuation bytes (0x80..0xBF) and 0xF8..0xFF cannot start a sequence and yield one
            // '?' each.
            out += '?';
            ++i;
            continue;
        }
        int taken = 1;
        // Stops at the first non-continuation byte or the end, so "C3 41" gives '?' for C3 and
        // then 'A' is decoded normally.
        while (taken < length && i + taken < utf8.size() &&
               (static_cast<unsigned char>(utf8[i + taken]) & 0xC0) == 0x80) {
            cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + taken]) & 0x3F);
            ++taken;
        }
        i += taken;
        // Truncated, overlong (C0 80 decodes to 0, below 0x80), surrogate and out-of-range
        // sequences each become a single '?'.
        if (taken < length || cp < smallest || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            out += '?';
        else
            out += CodePointToWindows1252(cp);
    }
    return out;
}

std::string Utf16ToWindows1252(const char16_t* units, std::size_t count) {
    std::string out;
    out.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const char16_t u = units[i];
        // A high surrogate followed by a low one is consumed as one character and gives one '?';
        // an unpaired surrogate also gives '?'.
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < count && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
            ++i; // a supplementary-plane character: never in the code page
            out += '?';
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            out += '?';
        } else {
            out += CodePointToWindows1252(u);
        }
    }
    return out;
}
