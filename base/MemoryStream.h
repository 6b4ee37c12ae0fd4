// An in-memory byte stream with one read/write position: what the package extracts an entry
// into and what the stream decoders read from.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class TMemoryStream {
public:
    TMemoryStream() = default;
    explicit TMemoryStream(std::vector<std::uint8_t> bytes) : Bytes(std::move(bytes)) {}

    // Writes at Position, overwriting and extending as needed, and advances Position.
    void Write(const void* data, std::size_t count);

    std::size_t Size() const { return Bytes.size(); }
    // The bytes from Position to the end (none when Position lies past the end).
    const std::uint8_t* Current() const {
        return Bytes.data() + (Position < Bytes.size() ? Position : Bytes.size());
    }
    std::size_t Remaining() const { return Position < Bytes.size() ? Bytes.size() - Position : 0; }

    std::vector<std::uint8_t> Bytes;
    std::size_t Position = 0;
};
