// Whole-file reads and writes. Writing replaces a file atomically, so that a failed write
// never loses what the file held before.
#pragma once

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <vector>

// A file that cannot be opened, read or written; the message names the file and the cause.
class EFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The whole file. Throws EFileError.
std::vector<std::uint8_t> ReadFileBytes(const std::filesystem::path& path);

// Writes the bytes to a temporary file in the same folder, flushes it to disk and renames it
// over `path`. On any failure the temporary file is removed, `path` is left as it was and
// EFileError is thrown.
void WriteFileReplacing(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes);
