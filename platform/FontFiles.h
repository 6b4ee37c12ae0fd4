// The font files the program draws with, found the way Linux programs find fonts: through
// fontconfig, by family and style, never by a path fixed at build time.
#pragma once

#include <stdexcept>
#include <string>

// A font cannot be found, opened or rendered; the message names the font (and, where it is
// missing, the Debian package that carries it).
class EFontError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One face of a family, and the Debian package that installs it (for the message when it is
// missing).
struct TFontFace {
    const char* Family;  // fontconfig family name, "DejaVu Sans Condensed"
    bool Bold;           // a real bold face, not the regular one emboldened
    const char* Package; // "fonts-dejavu-extra"
};

// The overlay, the settings dialog and the generated pictures' regular text.
inline constexpr TFontFace DejaVuSans{"DejaVu Sans", false, "fonts-dejavu-core"};
// Titles of the generated pictures.
inline constexpr TFontFace DejaVuSansBold{"DejaVu Sans", true, "fonts-dejavu-core"};
// The logo's lettering.
inline constexpr TFontFace DejaVuSansCondensed{"DejaVu Sans Condensed", false, "fonts-dejavu-extra"};

// The fontconfig pattern that asks for the face: "DejaVu Sans:bold".
std::string FontPattern(const TFontFace& face);

// The file of the best match for the face. fontconfig always answers with some font, so the
// match is accepted only when its family list holds the family asked for and its weight and
// slant are the face's. Throws EFontError naming the pattern and the package otherwise.
std::string FindFontFile(const TFontFace& face);
