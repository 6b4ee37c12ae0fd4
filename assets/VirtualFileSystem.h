// The asset package "vorkatt.dat": its directory and its entries' bytes.
//
// A package is a directory of tagged values followed by a data area:
//   integer  entry count N (0..32767)
//   N times: string FileName, string FileExt, string FileDir, 64-bit integer Offset,
//            64-bit integer Size
// Offset counts from the first byte of the package file; an entry's data are Size raw bytes
// there. An entry's full name is FileDir + FileName + FileExt. Names are compared with the
// letters A to Z folded to lower case and nothing else normalised; the first match in
// directory order wins. The package is never written.
#pragma once

#include "base/MemoryStream.h"

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

class TTaggedReader;
class TVirtualFileSystem;

struct TVirtualFileHeader {
    std::string FileName;    // first part of the name
    std::string FileExt;     // second part
    std::string FileDir;     // third part, but first in the full name
    std::int64_t Offset = 0; // bytes from the start of the package file
    std::int64_t Size = 0;   // bytes

    std::string FullName() const { return FileDir + FileName + FileExt; }
};

class TVirtualFile {
public:
    TVirtualFileHeader Header;
    TVirtualFileSystem* Owner = nullptr;
};

// An entry that cannot be extracted (offset or size outside the package, a read failure),
// or a package file that cannot be opened or read. The message names the package and entry.
class EPackageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Reads the directory from tagged values, without touching the data area. Throws
// ETaggedReadError for a bad tag, data cut short, or an entry count outside 0..32767.
std::vector<TVirtualFileHeader> ParsePackageDirectory(TTaggedReader& reader);

// Raises EPackageError, naming the package and the entry, unless the entry's Offset lies in
// 0..2^31-1 and its Size bytes lie inside a package of packageSize bytes.
void CheckEntryBounds(const TVirtualFileHeader& header, std::uint64_t packageSize,
                      const std::string& packageName);

// True when `name` and `entryName` are equal with A..Z folded to lower case.
bool PackageNamesMatch(const std::string& name, const std::string& entryName);

class TVirtualFileSystem {
public:
    TVirtualFileSystem() = default;
    ~TVirtualFileSystem();
    TVirtualFileSystem(const TVirtualFileSystem&) = delete;
    TVirtualFileSystem& operator=(const TVirtualFileSystem&) = delete;

    // Reads the directory of the package. A file that does not exist changes nothing (no
    // message): only loose files will be found, and while no package is open an entry asked
    // of ExtractFile says that the package is missing. A malformed directory raises
    // ETaggedReadError (the earlier state is kept); a file that cannot be read, EPackageError.
    // Otherwise the earlier entries and file are released and the package stays open.
    void OpenPackage(const std::filesystem::path& fileName);

    // Copies the entry's bytes into `target` at its position, then rewinds it to 0. False,
    // with `target` untouched, when no entry matches (disk files are not looked at). Raises
    // EPackageError when the entry's offset (2^31 or more) or size lies outside the package,
    // and "<package> not found in <folder>" when OpenPackage found no package file.
    bool ExtractFile(const std::string& name, TMemoryStream& target);

    // True for a file on disk (relative names from the current folder) or a package entry.
    bool HasFile(const std::string& name) const;

    // The first entry whose full name matches, or nullptr.
    const TVirtualFile* FindFile(const std::string& name) const;

    const std::filesystem::path& PackagePath() const { return PackagePath_; }
    std::uint64_t PackageSize() const { return PackageSize_; }

    std::vector<TVirtualFile> Files; // directory order

private:
    void Close();
    int PackageStream_ = -1; // read-only descriptor of the open package, or -1
    std::uint64_t PackageSize_ = 0;
    std::filesystem::path PackagePath_;
    std::filesystem::path MissingPackage_; // the package OpenPackage did not find, while none is open
};

// The extension of the file-name part, with its dot (".png" for "a/b.c/x.png"); empty when
// the file part has no ".".
std::string FileExtension(const std::string& name);

// True for a regular file on disk (relative names from the current folder).
bool FileOnDisk(const std::string& name);

// The file-name part of a path ("/" and "\" both separate folders) without its extension:
// "data/tex/track.dds" -> "track".
std::string TextureBaseName(const std::string& name);
