// Tagged value reader and writer.
#include "assets/TaggedValues.h"

#include "base/FileBytes.h"
#include "base/Windows1252.h"

#include <bit>
#include <cstdio>
#include <cstring>

namespace {

// Formats a tag byte for error messages as "0x" and two upper-case hex digits, so 19 becomes
// "0x13"; the eight-byte buffer holds those four characters and the terminator.
std::string TagText(std::uint8_t tag) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", tag);
    return text;
}

} // namespace

TTaggedReader::TTaggedReader(const std::uint8_t* data, std::size_t size, std::string fileName)
    : Data_(data), Size_(size), FileName_(std::move(fileName)) {}

// The offset is the current position and DataEnded stays false, so a caller that retries with more
// data treats this as a wrong value, not a short one.
void TTaggedReader::Fail(const std::string& what) const {
    const std::string prefix = FileName_.empty() ? std::string() : FileName_ + ": ";
    throw ETaggedReadError(prefix + what, Position_);
}

// The offset reported is that of the tag byte itself, not the position after it, so both the
// message and Offset point at the start of the value that failed.
void TTaggedReader::FailTag(std::string_view expected, std::uint8_t tag, std::size_t tagOffset) const {
    const std::string prefix = FileName_.empty() ? std::string() : FileName_ + ": ";
    throw ETaggedReadError(prefix + "expected " + std::string(expected) + " at byte " +
                               std::to_string(tagOffset) + ", found tag " + TagText(tag),
                           tagOffset);
}

// Compares count with Remaining instead of adding it to Position_, so a huge count cannot wrap
// around. The error is marked DataEnded, which lets a caller read more of the file and try again.
// valueOffset is where the value's tag began; Position_ is where its payload begins.
void TTaggedReader::Need(std::size_t count, std::string_view what, std::size_t valueOffset) const {
    if (count <= Remaining())
        return;
    const std::string prefix = FileName_.empty() ? std::string() : FileName_ + ": ";
    throw ETaggedReadError(prefix + "data ends inside " + std::string(what) + " at byte " +
                               std::to_string(valueOffset) + " (needs " + std::to_string(count) +
                               " bytes after byte " + std::to_string(Position_) + ", " +
                               std::to_string(Remaining()) + " remain)",
                           valueOffset, true);
}

// Consumes one byte. At the end of the data it throws with DataEnded set instead of reading past
// Size_.
std::uint8_t TTaggedReader::ReadTag(std::string_view expected) {
    if (Remaining() == 0) {
        const std::string prefix = FileName_.empty() ? std::string() : FileName_ + ": ";
        throw ETaggedReadError(prefix + "expected " + std::string(expected) + " at byte " +
                                   std::to_string(Position_) + ", found the end of the data",
                               Position_, true);
    }
    return Data_[Position_++];
}

// Does no bounds check of its own: every caller runs Need first. Byte i fills bits 8i to 8i+7, so
// the bytes 34 12 give 0x1234.
std::uint64_t TTaggedReader::ReadLittleEndian(int bytes) {
    std::uint64_t value = 0;
    for (int i = 0; i < bytes; ++i)
        value |= static_cast<std::uint64_t>(Data_[Position_ + i]) << (8 * i);
    Position_ += bytes;
    return value;
}

// Each payload is sign-extended by casting to the signed type of its width. For example, tag 2
// followed by the byte 0xFF gives -1, and tag 3 followed by FF 7F gives 32767.
std::int64_t TTaggedReader::ReadInt64() {
    const std::size_t start = Position_;
    const std::uint8_t tag = ReadTag("an integer");
    switch (tag) {
    case TagInt8:
        Need(1, "an integer", start);
        return static_cast<std::int8_t>(ReadLittleEndian(1));
    case TagInt16:
        Need(2, "an integer", start);
        return static_cast<std::int16_t>(ReadLittleEndian(2));
    case TagInt32:
        Need(4, "an integer", start);
        return static_cast<std::int32_t>(ReadLittleEndian(4));
    case TagInt64:
        Need(8, "an integer", start);
        return static_cast<std::int64_t>(ReadLittleEndian(8));
    default:
        // FailTag never returns, so no return is needed after the switch.
        FailTag("an integer", tag, start);
    }
}

// Looks at the tag without consuming it, so the error offset is the tag's own byte. A 64-bit value
// is refused rather than cut down to 32 bits. Any other wrong tag is reported by ReadInt64.
std::int32_t TTaggedReader::ReadInteger() {
    const std::size_t start = Position_;
    if (Remaining() > 0 && Data_[Position_] == TagInt64)
        FailTag("a 32-bit integer", TagInt64, start);
    return static_cast<std::int32_t>(ReadInt64());
}

float TTaggedReader::ReadSingle() {
    const std::size_t start = Position_;
    // An integer tag is read as an integer and converted to float. Any other tag falls through to
    // ReadTag, so the message names "a single". An empty remainder also falls through, and ReadTag
    // then reports the end of the data.
    if (Remaining() > 0 && Data_[Position_] != TagSingle) {
        const std::uint8_t tag = Data_[Position_];
        if (tag == TagInt8 || tag == TagInt16 || tag == TagInt32 || tag == TagInt64)
            return static_cast<float>(ReadInt64());
    }
    const std::uint8_t tag = ReadTag("a single");
    if (tag != TagSingle)
        FailTag("a single", tag, start);
    Need(4, "a single", start);
    // The four bytes are reinterpreted as the float's bit pattern through memcpy, which mirrors
    // the bit_cast in WriteSingle.
    const std::uint32_t bits = static_cast<std::uint32_t>(ReadLittleEndian(4));
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

bool TTaggedReader::ReadBoolean() {
    // Any byte is a Boolean; only the end of the data fails.
    return ReadTag("a Boolean") == TagTrue;
}

std::string TTaggedReader::ReadString() {
    const std::size_t start = Position_;
    const std::uint8_t tag = ReadTag("a string");
    return ReadStringPayload(tag, start);
}

// The length comes from a 1-byte prefix for short strings or a 4-byte prefix for the other tags,
// so it is at most 2^32 - 1.
std::string TTaggedReader::ReadStringPayload(std::uint8_t tag, std::size_t tagOffset) {
    std::size_t length;
    switch (tag) {
    case TagShortString:
        Need(1, "a string", tagOffset);
        length = ReadLittleEndian(1);
        break;
    case TagLongString:
    case TagWideString:
    case TagUtf8String:
        Need(4, "a string", tagOffset);
        length = ReadLittleEndian(4);
        break;
    default:
        FailTag("a string", tag, tagOffset);
    }
    // Here length counts UTF-16 units of two bytes each; a length of 3 reads 6 bytes. Need runs
    // before the u16string is allocated, so a bogus length cannot allocate more than the bytes
    // that remain.
    if (tag == TagWideString) {
        Need(length * 2, "a string", tagOffset); // length < 2^32: no overflow
        std::u16string units(length, u'\0');
        for (std::size_t i = 0; i < length; ++i)
            units[i] = static_cast<char16_t>(ReadLittleEndian(2));
        return Utf16ToWindows1252(units.data(), units.size());
    }
    // For 8-bit and UTF-8 strings, length counts bytes. It is checked before the string is built,
    // for the same reason as the wide case.
    Need(length, "a string", tagOffset);
    std::string text(reinterpret_cast<const char*>(Data_ + Position_), length);
    Position_ += length;
    if (tag == TagUtf8String)
        return Utf8ToWindows1252(text);
    return text;
}

void TTaggedReader::ReadRaw(void* destination, std::size_t count, std::string_view what) {
    Need(count, what, Position_);
    // Skipping memcpy when count is zero means the destination may be null for an empty read.
    if (count > 0)
        std::memcpy(destination, Data_ + Position_, count);
    Position_ += count;
}

void TTaggedReader::Skip(std::size_t count, std::string_view what) {
    Need(count, what, Position_);
    Position_ += count;
}

// Turns a file error into ETaggedReadError at offset 0, so users of TTaggedFileReader need to
// catch only one exception type.
static std::vector<std::uint8_t> ReadTaggedFile(const std::filesystem::path& path) {
    try {
        return ReadFileBytes(path);
    } catch (const EFileError& error) {
        throw ETaggedReadError(error.what(), 0);
    }
}

TFileBytesHolder::TFileBytesHolder(std::vector<std::uint8_t>&& bytes) : FileBytes(std::move(bytes)) {}

// TFileBytesHolder is the first base class, so FileBytes is filled before TTaggedReader takes its
// data pointer. With the bases in the other order, the reader would point into a vector that had
// not been filled yet.
TTaggedFileReader::TTaggedFileReader(const std::filesystem::path& path)
    : TFileBytesHolder(ReadTaggedFile(path)),
      TTaggedReader(FileBytes.data(), FileBytes.size(), path.filename().string()) {}

// Writes the lowest byte first, exactly `bytes` bytes, so it produces what ReadLittleEndian
// expects.
void TTaggedWriter::WriteLittleEndian(std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        Bytes_.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

void TTaggedWriter::WriteBoolean(bool value) {
    Bytes_.push_back(value ? TagTrue : TagFalse);
}

// Picks the smallest tag that holds the value. For example, 100 becomes tag 2 followed by 64; 200
// becomes tag 3 followed by C8 00; -129 becomes tag 3 followed by 7F FF.
void TTaggedWriter::WriteInteger(std::int32_t value) {
    if (value >= -128 && value <= 127) {
        Bytes_.push_back(TagInt8);
        WriteLittleEndian(static_cast<std::uint8_t>(value), 1);
    } else if (value >= -32768 && value <= 32767) {
        Bytes_.push_back(TagInt16);
        WriteLittleEndian(static_cast<std::uint16_t>(value), 2);
    } else {
        Bytes_.push_back(TagInt32);
        WriteLittleEndian(static_cast<std::uint32_t>(value), 4);
    }
}

void TTaggedWriter::WriteInt64(std::int64_t value) {
    Bytes_.push_back(TagInt64);
    WriteLittleEndian(static_cast<std::uint64_t>(value), 8);
}

void TTaggedWriter::WriteSingle(float value) {
    Bytes_.push_back(TagSingle);
    WriteLittleEndian(std::bit_cast<std::uint32_t>(value), 4);
}

void TTaggedWriter::WriteString(std::string_view text) {
    // When converting to UTF-8 leaves the text unchanged, it is written as 8-bit text, so a
    // 300-byte such string gets tag 12 and a 4-byte length. Otherwise it is written as tag 20 with
    // the byte length of its UTF-8 form, which ReadString converts back to the code page.
    const std::string utf8 = Windows1252ToUtf8(text);
    if (utf8 == text) {
        if (text.size() <= 255) {
            Bytes_.push_back(TagShortString);
            WriteLittleEndian(text.size(), 1);
        } else {
            Bytes_.push_back(TagLongString);
            WriteLittleEndian(text.size(), 4);
        }
        WriteRaw(text.data(), text.size());
    } else {
        Bytes_.push_back(TagUtf8String);
        WriteLittleEndian(utf8.size(), 4);
        WriteRaw(utf8.data(), utf8.size());
    }
}

void TTaggedWriter::WriteRaw(const void* data, std::size_t count) {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    Bytes_.insert(Bytes_.end(), bytes, bytes + count);
}
