// fontconfig look-up of the program's fonts.
#include "platform/FontFiles.h"

#include <fontconfig/fontconfig.h>

#include <memory>

namespace {

// Lets each FcPattern the look-up creates be destroyed on every path out of FindFontFile,
// including each throw.
struct TPatternDeleter {
    void operator()(FcPattern* pattern) const { FcPatternDestroy(pattern); }
};
using TPattern = std::unique_ptr<FcPattern, TPatternDeleter>;

bool HasFamily(FcPattern* match, const char* family) {
    FcChar8* value = nullptr;
    // Walks the match's family list from index 0 until fontconfig has no value at that index; the
    // comparison ignores case.
    for (int i = 0; FcPatternGetString(match, FC_FAMILY, i, &value) == FcResultMatch; ++i)
        if (FcStrCmpIgnoreCase(value, reinterpret_cast<const FcChar8*>(family)) == 0)
            return true;
    return false;
}

// The face's own style, not a neighbour of the family's: a bold face for a bold request, a
// regular one otherwise, and never an oblique one.
bool HasStyle(FcPattern* match, bool bold) {
    // A match that lacks a weight or a slant keeps these defaults, so it counts as regular and
    // upright.
    int weight = FC_WEIGHT_REGULAR, slant = FC_SLANT_ROMAN;
    FcPatternGetInteger(match, FC_WEIGHT, 0, &weight);
    FcPatternGetInteger(match, FC_SLANT, 0, &slant);
    // Any weight below FC_WEIGHT_BOLD counts as not bold, so such a face fails a bold request.
    return (weight >= FC_WEIGHT_BOLD) == bold && slant == FC_SLANT_ROMAN;
}

} // namespace

std::string FontPattern(const TFontFace& face) {
    return std::string(face.Family) + (face.Bold ? ":bold" : "");
}

std::string FindFontFile(const TFontFace& face) {
    const std::string pattern = FontPattern(face);
    const std::string missing =
        "font \"" + pattern + "\" not found (install the Debian package " + face.Package + ")";
    if (!FcInit())
        throw EFontError("font \"" + pattern + "\": fontconfig cannot be started");
    TPattern wanted(FcNameParse(reinterpret_cast<const FcChar8*>(pattern.c_str())));
    if (!wanted)
        throw EFontError(missing);
    // The config and default substitutions fill in what the parsed pattern leaves open before
    // FcFontMatch compares fonts against it.
    FcConfigSubstitute(nullptr, wanted.get(), FcMatchPattern);
    FcDefaultSubstitute(wanted.get());
    FcResult result = FcResultNoMatch;
    TPattern match(FcFontMatch(nullptr, wanted.get(), &result));
    if (!match || result != FcResultMatch || !HasFamily(match.get(), face.Family) ||
        !HasStyle(match.get(), face.Bold))
        throw EFontError(missing);
    FcChar8* file = nullptr;
    if (FcPatternGetString(match.get(), FC_FILE, 0, &file) != FcResultMatch)
        throw EFontError(missing);
    // The string belongs to the match pattern; it is copied into the returned std::string before
    // match is destroyed.
    return reinterpret_cast<const char*>(file);
}
