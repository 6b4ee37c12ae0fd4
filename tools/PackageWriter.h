// Writes the asset package "vorkatt.dat": a directory of tagged values (entry count, then per
// entry the three name parts, the absolute data offset and the size) followed by the raw
// entry data, in directory order. The program only reads packages; this writer serves the
// asset generator and the `pack` command.
#pragma once

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// A package that cannot be built as asked; the message names the entry or file and the cause.
class EPackageWriteError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct TPackageEntry {
    std::string Name; // full name in the program's 8-bit code page, e.g. "hm256.bmp"
    std::vector<std::uint8_t> Data;
};

// The three parts a full name is stored in; the program looks entries up by
// FileDir + FileName + FileExt.
struct TPackageEntryName {
    std::string FileName; // between the last folder separator and the extension
    std::string FileExt;  // from the last "." of the file-name part, with the dot; may be empty
    std::string FileDir;  // up to and including the last "/" or "\"; usually empty
};

TPackageEntryName SplitPackageEntryName(std::string_view fullName);

// Limits the program's reader sets: the count is read as a 16-bit signed integer and every
// offset must lie below 2^31.
constexpr std::size_t PackageMaxEntries = 32767;
constexpr std::uint64_t PackageMaxBytes = 0x7FFFFFFFu;

// Directory and data, entries in the order given. Throws EPackageWriteError for an empty or
// duplicate name (duplicates compared with A-Z folded, as the program looks names up), too
// many entries or a package of 2^31 bytes or more.
std::vector<std::uint8_t> WritePackage(const std::vector<TPackageEntry>& entries);

struct TFolderContents {
    std::vector<TPackageEntry> Entries; // every regular file, sorted by name (byte order)
    std::vector<std::string> Skipped;   // what was left out and why, one line each
};

// Every regular file directly in `folder`, named by its file name converted to the 8-bit code
// page. Sub-folders and `exclude` (the package being written, when it lies in the folder) are
// left out and listed in Skipped. Throws EPackageWriteError for a missing folder, an
// unreadable file or a name the code page cannot hold.
TFolderContents ReadPackageFolder(const std::filesystem::path& folder,
                                  const std::filesystem::path& exclude = {});

struct TPackSummary {
    std::size_t Entries = 0;
    std::uint64_t Bytes = 0; // of the package written
    std::vector<std::string> Skipped;
};

// Packs `folder` into `package`. The package is replaced atomically, so a failure leaves an
// existing package as it was. Throws EPackageWriteError or EFileError.
TPackSummary PackFolder(const std::filesystem::path& folder, const std::filesystem::path& package);
