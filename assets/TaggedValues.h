// The one-byte-tagged encoding of integers, floats, Booleans and strings that the settings
// file, the package directory and the model header share. A stream of tagged values has no
// header or end marker of its own; the formats say which values follow in which order, and
// untagged raw data is read past the reader from the same bytes (ReadRaw).
//
// All numbers are little-endian. Strings are held in the program's 8-bit code page
// (Windows-1252); UTF-16 and UTF-8 strings are converted on reading.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

enum TValueTag : std::uint8_t {
    TagInt8 = 0x02,
    TagInt16 = 0x03,
    TagInt32 = 0x04,
    TagInt64 = 0x13,
    TagSingle = 0x0F,
    TagFalse = 0x08,
    TagTrue = 0x09,
    TagShortString = 0x06, // 1-byte length, 8-bit text
    TagLongString = 0x0C,  // 4-byte length, 8-bit text
    TagWideString = 0x12,  // 4-byte count of UTF-16 units
    TagUtf8String = 0x14,  // 4-byte length in bytes, UTF-8
};

// A value that is cut short or has a tag the read does not accept. The message names the
// file (when there is one), what was expected, the tag found and its byte offset.
class ETaggedReadError : public std::runtime_error {
public:
    ETaggedReadError(const std::string& message, std::size_t offset, bool dataEnded = false)
        : std::runtime_error(message), Offset(offset), DataEnded(dataEnded) {}
    std::size_t Offset; // of the value that failed, from the start of the data
    bool DataEnded;     // the value runs past the end of the data (rather than being wrong)
};

// Reads tagged values from bytes it does not own. Never reads past the end and never
// allocates more than the bytes that remain.
class TTaggedReader {
public:
    // fileName is only used in messages; it may be empty for data not read from a file.
    TTaggedReader(const std::uint8_t* data, std::size_t size, std::string fileName = {});

    std::int32_t ReadInteger(); // tags 2, 3, 4
    std::int64_t ReadInt64();   // tags 2, 3, 4, 19
    float ReadSingle();         // tag 15; integer tags are converted
    bool ReadBoolean();         // one byte: 9 is true, any other value false; never fails
    std::string ReadString();   // tags 6, 12, 18, 20

    // Untagged data that follows the values: exactly count bytes or a read error.
    void ReadRaw(void* destination, std::size_t count, std::string_view what);
    void Skip(std::size_t count, std::string_view what);

    std::size_t Position() const { return Position_; }
    std::size_t Remaining() const { return Size_ - Position_; }
    const std::string& FileName() const { return FileName_; }

    // A read error at the current position, prefixed with the file name.
    [[noreturn]] void Fail(const std::string& what) const;

private:
    std::uint8_t ReadTag(std::string_view expected);
    [[noreturn]] void FailTag(std::string_view expected, std::uint8_t tag, std::size_t tagOffset) const;
    void Need(std::size_t count, std::string_view what, std::size_t valueOffset) const;
    std::uint64_t ReadLittleEndian(int bytes);
    std::string ReadStringPayload(std::uint8_t tag, std::size_t tagOffset);

    const std::uint8_t* Data_;
    std::size_t Size_;
    std::size_t Position_ = 0;
    std::string FileName_;
};

// Owns the bytes before the reader that points into them is built.
struct TFileBytesHolder {
    explicit TFileBytesHolder(std::vector<std::uint8_t>&& bytes);
    std::vector<std::uint8_t> FileBytes;
};

// A tagged reader over a whole file read into memory; messages name the file.
class TTaggedFileReader : private TFileBytesHolder, public TTaggedReader {
public:
    // Throws ETaggedReadError naming the file when it cannot be opened or read.
    explicit TTaggedFileReader(const std::filesystem::path& path);
};

// Appends tagged values to a byte buffer.
class TTaggedWriter {
public:
    void WriteBoolean(bool value);
    void WriteInteger(std::int32_t value); // the smallest of tags 2, 3, 4 that holds the value
    void WriteInt64(std::int64_t value);   // always tag 19, so that its size does not depend on the value
    void WriteSingle(float value);         // tag 15
    // Plain ASCII text as tag 6 (up to 255 bytes) or 12; anything else as tag 20 in UTF-8.
    void WriteString(std::string_view text);
    void WriteRaw(const void* data, std::size_t count);

    const std::vector<std::uint8_t>& Bytes() const { return Bytes_; }

private:
    void WriteLittleEndian(std::uint64_t value, int bytes);
    std::vector<std::uint8_t> Bytes_;
};
