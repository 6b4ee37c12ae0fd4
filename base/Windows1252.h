// The program holds all its text in one 8-bit code page, Windows-1252. These convert
// between it and the Unicode forms that files and libraries hand us.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The Unicode code point of an 8-bit character (bytes 0x81, 0x8D, 0x8F, 0x90 and 0x9D,
// which the code page leaves unassigned, map to the C1 controls of the same value).
char32_t Windows1252ToCodePoint(unsigned char c);

// The 8-bit character of a code point, or '?' when the code page has none.
char CodePointToWindows1252(char32_t codePoint);

std::string Windows1252ToUtf8(std::string_view text);

// Malformed sequences and characters without an 8-bit form each become '?'.
std::string Utf8ToWindows1252(std::string_view utf8);

// From UTF-16 code units; unpaired surrogates and characters without an 8-bit form become '?'.
std::string Utf16ToWindows1252(const char16_t* units, std::size_t count);
