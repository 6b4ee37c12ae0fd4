// The 8-bit code page: every byte survives a trip through UTF-8.
#include "base/Windows1252.h"

#include <gtest/gtest.h>

TEST(Windows1252, EveryByteRoundTripsThroughUtf8) {
    std::string all;
    for (int c = 1; c < 256; ++c)
        all += static_cast<char>(c);
    EXPECT_EQ(Utf8ToWindows1252(Windows1252ToUtf8(all)), all);
}

TEST(Windows1252, KnownCharacters) {
    EXPECT_EQ(Windows1252ToUtf8("\x80"), "\xE2\x82\xAC"); // euro sign
    EXPECT_EQ(Windows1252ToUtf8("\xFC"), "\xC3\xBC");     // u-umlaut
    EXPECT_EQ(CodePointToWindows1252(0x2122), '\x99');    // trade mark
    EXPECT_EQ(CodePointToWindows1252(0x4E2D), '?');
    // Overlong and truncated UTF-8 are malformed, not silently decoded.
    EXPECT_EQ(Utf8ToWindows1252("\xC0\xAF"), "?");
    EXPECT_EQ(Utf8ToWindows1252("A\xE2\x82"), "A?");
}
