// The tagged value encoding: byte-exact writing, every accepted tag on reading, and reads
// that stop at the end of the data with a message that says where and what.
#include "assets/TaggedValues.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

using Bytes = std::vector<std::uint8_t>;

namespace {

// Runs one write function on a fresh writer and returns its bytes. Captureless lambdas convert to
// the function pointer it takes.
Bytes Written(void (*write)(TTaggedWriter&)) {
    TTaggedWriter writer;
    write(writer);
    return writer.Bytes();
}

// The file name defaults to empty. The error tests pass one so that it heads each message.
TTaggedReader ReaderOf(const Bytes& bytes, std::string fileName = {}) {
    return TTaggedReader(bytes.data(), bytes.size(), std::move(fileName));
}

} // namespace

TEST(TaggedWriter, IntegersUseTheSmallestForm) {
    struct Case {
        std::int32_t value;
        Bytes bytes;
    };
    // Each value takes the smallest signed little-endian width that holds it, after its tag: 0x02
    // for one byte, 0x03 for two, 0x04 for four. 128 overflows a signed byte, so it takes two
    // bytes, 0x80 0x00. -129 is 0xFF7F, stored low byte first. 40000 is past 32767, so it takes
    // four bytes, 0x40 0x9C 0x00 0x00.
    const Case cases[] = {
        {127, {0x02, 0x7F}},        {128, {0x03, 0x80, 0x00}},
        {-129, {0x03, 0x7F, 0xFF}}, {40000, {0x04, 0x40, 0x9C, 0x00, 0x00}},
        {-1, {0x02, 0xFF}},         {-32769, {0x04, 0xFF, 0x7F, 0xFF, 0xFF}},
    };
    for (const Case& c : cases) {
        TTaggedWriter writer;
        writer.WriteInteger(c.value);
        EXPECT_EQ(writer.Bytes(), c.bytes) << c.value;
        EXPECT_EQ(ReaderOf(c.bytes).ReadInteger(), c.value);
    }
}

TEST(TaggedWriter, StringsAndBooleans) {
    // A short string is tag 0x06, then a one-byte length, then the characters. Each Boolean fits
    // in its tag alone.
    EXPECT_EQ(Written([](TTaggedWriter& w) { w.WriteString("Pad"); }), (Bytes{0x06, 0x03, 0x50, 0x61, 0x64}));
    EXPECT_EQ(Written([](TTaggedWriter& w) {
                  w.WriteBoolean(true);
                  w.WriteBoolean(false);
              }),
              (Bytes{0x09, 0x08}));

    TTaggedWriter longWriter;
    longWriter.WriteString(std::string(256, 'x'));
    const Bytes& longBytes = longWriter.Bytes();
    ASSERT_EQ(longBytes.size(), 5u + 256u);
    // 256 does not fit the one-byte length, so the string gets tag 0x0C and a four-byte
    // little-endian length: 0x00 0x01 0x00 0x00.
    EXPECT_EQ(Bytes(longBytes.begin(), longBytes.begin() + 5), (Bytes{0x0C, 0x00, 0x01, 0x00, 0x00}));
    EXPECT_EQ(ReaderOf(longBytes).ReadString(), std::string(256, 'x'));

    // Non-ASCII 8-bit text goes out as UTF-8 (tag 20) and comes back as the same 8-bit text.
    const std::string text = "Gamepad \xE9\x80"; // e-acute, euro sign
    TTaggedWriter writer;
    writer.WriteString(text);
    EXPECT_EQ(writer.Bytes()[0], 0x14);
    EXPECT_EQ(writer.Bytes()[1], 13); // 8 ASCII + 2 + 3 bytes of UTF-8
    EXPECT_EQ(ReaderOf(writer.Bytes()).ReadString(), text);
}

// Package offsets and sizes are always written as 64-bit values, so a directory's size is
// known before the offsets are; singles are the model's floats.
TEST(TaggedWriter, Int64AndSingleRoundTrip) {
    // 2147483648 is 2^31, one past the largest signed 32-bit integer.
    EXPECT_EQ(Written([](TTaggedWriter& w) { w.WriteInt64(2147483648LL); }),
              (Bytes{0x13, 0x00, 0x00, 0x00, 0x80, 0x00, 0x00, 0x00, 0x00}));
    EXPECT_EQ(Written([](TTaggedWriter& w) { w.WriteInt64(1); }), (Bytes{0x13, 1, 0, 0, 0, 0, 0, 0, 0}));
    // 1.0f is stored as its IEEE 754 bits, 0x3F800000, low byte first.
    EXPECT_EQ(Written([](TTaggedWriter& w) { w.WriteSingle(1.0f); }), (Bytes{0x0F, 0x00, 0x00, 0x80, 0x3F}));

    TTaggedWriter writer;
    const std::int64_t int64s[] = {0, -1, 5, 1LL << 40, -(1LL << 62)};
    const float singles[] = {0.0f, -0.0f, 0.1f, -1234.5f, 3.4e38f, 1e-45f};
    for (std::int64_t value : int64s)
        writer.WriteInt64(value);
    for (float value : singles)
        writer.WriteSingle(value);
    TTaggedReader reader = ReaderOf(writer.Bytes());
    for (std::int64_t value : int64s)
        EXPECT_EQ(reader.ReadInt64(), value);
    for (float value : singles) {
        const float read = reader.ReadSingle();
        // Comparing bytes rather than values tells -0.0f apart from 0.0f, which == would count as
        // equal.
        EXPECT_EQ(std::memcmp(&read, &value, sizeof value), 0) << value;
    }
    EXPECT_EQ(reader.Remaining(), 0u);
}

TEST(TaggedReader, AcceptedTagsAndConversions) {
    // A four-byte integer tag is accepted for a 64-bit read, with its sign kept: 0xFFFFFFFF reads
    // as -1.
    EXPECT_EQ(ReaderOf({0x04, 0xFF, 0xFF, 0xFF, 0xFF}).ReadInt64(), -1);
    EXPECT_EQ(ReaderOf({0x13, 0x00, 0x00, 0x00, 0x80, 0x00, 0x00, 0x00, 0x00}).ReadInt64(), 2147483648LL);
    EXPECT_EQ(ReaderOf({0x02, 0x05}).ReadSingle(), 5.0f);
    EXPECT_EQ(ReaderOf({0x0F, 0x00, 0x00, 0x80, 0x3F}).ReadSingle(), 1.0f);
    EXPECT_EQ(ReaderOf({0x13, 0x02, 0, 0, 0, 0, 0, 0, 0}).ReadSingle(), 2.0f);
    // Tag 0x12 carries a four-byte count of 16-bit units. The count here is 2, which takes 4
    // bytes.
    EXPECT_EQ(ReaderOf({0x12, 0x02, 0x00, 0x00, 0x00, 0x41, 0x00, 0x42, 0x00}).ReadString(), "AB");
    // Tag 0x14 is UTF-8 with a byte count: 0xC3 0xA9 is U+00E9, which comes back as the single
    // byte 0xE9.
    EXPECT_EQ(ReaderOf({0x14, 0x02, 0x00, 0x00, 0x00, 0xC3, 0xA9}).ReadString(), "\xE9");
    // Characters the code page lacks become '?': CJK in UTF-16, a lone surrogate, bad UTF-8.
    EXPECT_EQ(ReaderOf({0x12, 0x02, 0x00, 0x00, 0x00, 0x2D, 0x4E, 0x00, 0xD8}).ReadString(), "??");
    // 0xC3 needs a continuation byte and 0x41 is not one, so the pair reads as '?' then 'A'.
    EXPECT_EQ(ReaderOf({0x14, 0x02, 0x00, 0x00, 0x00, 0xC3, 0x41}).ReadString(), "?A");

    const Bytes booleans = {0x01, 0x09, 0x08};
    TTaggedReader reader = ReaderOf(booleans);
    EXPECT_FALSE(reader.ReadBoolean());
    // The first byte reads as false on its own and consumes exactly one byte.
    EXPECT_EQ(reader.Position(), 1u);
    EXPECT_TRUE(reader.ReadBoolean());
    EXPECT_FALSE(reader.ReadBoolean());
}

TEST(TaggedReader, ReadErrorsNameFileExpectationTagAndOffset) {
    struct Case {
        const char* name;
        Bytes bytes;
        int reads; // which read fails: 0 ReadInteger, 1 ReadString, 2 ReadSingle, 3 ReadBoolean
        std::size_t offset;
        const char* message;
    };
    // Every case starts with 0x02 0x01, so each failing read begins at byte 2. "integer cut short"
    // has tag 0x04 with only two of its four bytes. The huge string declares 0x80000000 bytes,
    // which is 2147483648, and has only one present.
    const Case cases[] = {
        {"string where an integer belongs",
         {0x02, 0x01, 0x06, 0x01, 0x41},
         0,
         2,
         "settings.dat: expected an integer at byte 2, found tag 0x06"},
        {"64-bit value for a 32-bit read",
         {0x02, 0x01, 0x13, 0, 0, 0, 0, 0, 0, 0, 0},
         0,
         2,
         "expected a 32-bit integer at byte 2, found tag 0x13"},
        {"integer cut short", {0x02, 0x01, 0x04, 0x01, 0x02}, 0, 2, "data ends inside an integer at byte 2"},
        {"nothing left for a tag", {0x02, 0x01}, 0, 2, "found the end of the data"},
        {"integer where a string belongs", {0x02, 0x01, 0x02, 0x01}, 1, 2, "expected a string at byte 2"},
        {"huge string length",
         {0x02, 0x01, 0x0C, 0x00, 0x00, 0x00, 0x80, 0x41},
         1,
         2,
         "data ends inside a string at byte 2 (needs 2147483648 bytes"},
        {"huge UTF-16 count", {0x02, 0x01, 0x12, 0xFF, 0xFF, 0xFF, 0xFF}, 1, 2, "data ends inside a string"},
        {"Boolean tag for a single", {0x02, 0x01, 0x09}, 2, 2, "expected a single at byte 2, found tag 0x09"},
        {"Boolean past the end", {0x02, 0x01}, 3, 2, "expected a Boolean at byte 2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TTaggedReader reader = ReaderOf(c.bytes, "settings.dat");
        // Consumes the leading two-byte integer, so the read under test starts at offset 2.
        reader.ReadInteger();
        try {
            switch (c.reads) {
            case 0:
                reader.ReadInteger();
                break;
            case 1:
                reader.ReadString();
                break;
            case 2:
                reader.ReadSingle();
                break;
            case 3:
                reader.ReadBoolean();
                break;
            }
            ADD_FAILURE() << "no read error";
        } catch (const ETaggedReadError& error) {
            EXPECT_EQ(error.Offset, c.offset);
            EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
            // rfind starting at 0 can only match at the beginning, so the message must open with
            // the file name and a colon.
            EXPECT_EQ(std::string(error.what()).rfind("settings.dat: ", 0), 0u) << error.what();
        }
    }
}

TEST(TaggedReader, RawDataAfterTheValuesIsBoundsChecked) {
    const Bytes bytes = {0x02, 0x03, 'a', 'b', 'c'};
    TTaggedReader reader = ReaderOf(bytes);
    EXPECT_EQ(reader.ReadInteger(), 3);
    // Zero-filled with one byte to spare, so after three bytes are copied raw is still a
    // terminated C string.
    char raw[4] = {};
    // Only three bytes follow the integer, so asking for four must throw.
    EXPECT_THROW(reader.ReadRaw(raw, 4, "entry data"), ETaggedReadError);
    EXPECT_EQ(reader.Position(), 2u); // a failed read consumes nothing
    // Since the failed read consumed nothing, the same three bytes can still be read.
    reader.ReadRaw(raw, 3, "entry data");
    EXPECT_EQ(std::string(raw), "abc");
    EXPECT_EQ(reader.Remaining(), 0u);
}
