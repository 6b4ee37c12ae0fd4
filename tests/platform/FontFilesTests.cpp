// The fonts found through fontconfig, checked against what FreeType reads from the file found;
// a family that is not installed is named with the package that carries it.
#include "platform/FontFiles.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

struct TFaceCase {
    TFontFace Face;
    const char* Style; // the style name inside the font file
};

void PrintTo(const TFaceCase& face, std::ostream* out) {
    *out << FontPattern(face.Face);
}

class FontFilesTest : public ::testing::TestWithParam<TFaceCase> {};

TEST_P(FontFilesTest, TheFileFoundHoldsTheFaceAskedFor) {
    const TFaceCase& wanted = GetParam();
    const std::string file = FindFontFile(wanted.Face);
    FT_Library library = nullptr;
    ASSERT_EQ(FT_Init_FreeType(&library), 0);
    FT_Face face = nullptr;
    ASSERT_EQ(FT_New_Face(library, file.c_str(), 0, &face), 0) << file;
    EXPECT_STREQ(face->family_name, "DejaVu Sans") << file;
    EXPECT_STREQ(face->style_name, wanted.Style) << file;
    EXPECT_EQ((face->style_flags & FT_STYLE_FLAG_BOLD) != 0, wanted.Face.Bold) << file;
    FT_Done_Face(face);
    FT_Done_FreeType(library);
}

INSTANTIATE_TEST_SUITE_P(ProgramFaces, FontFilesTest,
                         ::testing::Values(TFaceCase{DejaVuSans, "Book"}, TFaceCase{DejaVuSansBold, "Bold"},
                                           TFaceCase{DejaVuSansCondensed, "Condensed"}),
                         [](const auto& info) { return std::string(info.param.Style); });

TEST(FontFiles, AFamilyThatIsNotInstalledIsNamedWithItsPackage) {
    // fontconfig answers every request with some font; that one must not be taken.
    const TFontFace missing{"Vorkatt Missing Sans", true, "fonts-vorkatt-missing"};
    try {
        FindFontFile(missing);
        FAIL() << "a font of another family was accepted";
    } catch (const EFontError& error) {
        EXPECT_STREQ(error.what(), "font \"Vorkatt Missing Sans:bold\" not found (install the Debian package "
                                   "fonts-vorkatt-missing)");
    }
}

} // namespace
