// Package directory and entry extraction.
#include "assets/VirtualFileSystem.h"

#include "assets/TaggedValues.h"
#include "base/DebugOutput.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The accepted entry-count range is 0 to 32767, as the error message states.
constexpr std::int64_t MaxEntryCount = 32767;
// 2^31, so the accepted offsets are 0 through 2147483647.
constexpr std::int64_t OffsetLimit = std::int64_t{1} << 31; // offsets are read as 32-bit positions
// The directory is read in growing pieces from the start of the file, a larger one only when
// the directory runs past the end of the last: the first piece holds the directory of any
// ordinary package.
constexpr std::size_t FirstDirectoryRead = 64 * 1024;

char LowerCase(char c) {
    // Only ASCII letters are folded; bytes above 127 in the code page must match exactly.
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool IsFolderSeparator(char c) {
    return c == '/' || c == '\\';
}

// The part after the last folder separator.
std::string FilePart(const std::string& name) {
    // Scans back to the last '/' or '\\'. For example, "a\\b/c.tga" gives "c.tga", and a name with
    // no separator is returned whole.
    std::size_t start = name.size();
    while (start > 0 && !IsFolderSeparator(name[start - 1]))
        --start;
    return name.substr(start);
}

// Reads exactly `count` bytes at `offset`; EPackageError when the file ends first.
void ReadAt(int fd, std::uint8_t* target, std::size_t count, std::uint64_t offset, const std::string& what) {
    std::size_t done = 0;
    while (done < count) {
        // pread does not move the file position and may return fewer bytes than asked, so the loop
        // continues until `count` bytes arrive. An interrupted call is retried, and a return of 0
        // means the file ended.
        const ssize_t n = ::pread(fd, target + done, count - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw EPackageError(what + ": cannot read (" + std::strerror(errno) + ")");
        if (n == 0)
            throw EPackageError(what + ": the file ended at byte " + std::to_string(offset + done) +
                                " while reading (it changed after it was opened)");
        done += static_cast<std::size_t>(n);
    }
}

} // namespace

std::string FileExtension(const std::string& name) {
    const std::string file = FilePart(name);
    const std::size_t dot = file.rfind('.');
    // The dot is kept and looked for only in the file part, so "x.tar.gz" gives ".gz" and
    // "dir.v1/file" gives an empty string.
    return dot == std::string::npos ? std::string() : file.substr(dot);
}

bool FileOnDisk(const std::string& name) {
    if (name.empty())
        return false;
    std::error_code ignored;
    // Any filesystem error counts as "not on disk".
    return std::filesystem::is_regular_file(name, ignored);
}

std::string TextureBaseName(const std::string& name) {
    const std::string file = FilePart(name);
    const std::size_t dot = file.rfind('.');
    // Drops the folder and the last extension, so "maps\\Grass.tga" gives "Grass".
    return dot == std::string::npos ? file : file.substr(0, dot);
}

bool PackageNamesMatch(const std::string& name, const std::string& entryName) {
    if (name.size() != entryName.size())
        return false;
    for (std::size_t i = 0; i < name.size(); ++i)
        if (LowerCase(name[i]) != LowerCase(entryName[i]))
            return false;
    return true;
}

// The layout is a count, then for each entry three strings (name, extension, folder) and two
// integers (offset, size). The entry values are not checked here; CheckEntryBounds checks an entry
// when it is extracted.
std::vector<TVirtualFileHeader> ParsePackageDirectory(TTaggedReader& reader) {
    const std::size_t countOffset = reader.Position();
    const std::int32_t count = reader.ReadInteger();
    if (count < 0 || count > MaxEntryCount)
        throw ETaggedReadError((reader.FileName().empty() ? std::string() : reader.FileName() + ": ") +
                                   "package entry count " + std::to_string(count) + " at byte " +
                                   std::to_string(countOffset) + " is outside 0..32767",
                               countOffset);
    // Entries are appended as they are read, so a count the data cannot hold fails at the
    // end of the data rather than reserving room for it.
    std::vector<TVirtualFileHeader> headers;
    for (std::int32_t i = 0; i < count; ++i) {
        TVirtualFileHeader header;
        header.FileName = reader.ReadString();
        header.FileExt = reader.ReadString();
        header.FileDir = reader.ReadString();
        header.Offset = reader.ReadInt64();
        header.Size = reader.ReadInt64();
        headers.push_back(std::move(header));
    }
    return headers;
}

void CheckEntryBounds(const TVirtualFileHeader& header, std::uint64_t packageSize,
                      const std::string& packageName) {
    const std::string what = packageName + ": entry \"" + header.FullName() + "\"";
    if (header.Offset < 0 || header.Offset >= OffsetLimit)
        throw EPackageError(what + " has offset " + std::to_string(header.Offset) +
                            ", outside 0..2147483647");
    const std::uint64_t offset = static_cast<std::uint64_t>(header.Offset);
    // Checking the offset against the package size first keeps packageSize - offset from wrapping.
    // With a package of 1000 bytes and offset 900, a size of 100 passes and 101 fails.
    if (offset > packageSize || header.Size < 0 ||
        static_cast<std::uint64_t>(header.Size) > packageSize - offset)
        throw EPackageError(what + " of " + std::to_string(header.Size) + " bytes at offset " +
                            std::to_string(header.Offset) + " lies outside the package (" +
                            std::to_string(packageSize) + " bytes)");
}

TVirtualFileSystem::~TVirtualFileSystem() {
    Close();
}

void TVirtualFileSystem::Close() {
    // Can be called again: a later call sees -1 and closes nothing.
    if (PackageStream_ >= 0)
        ::close(PackageStream_);
    PackageStream_ = -1;
    PackageSize_ = 0;
}

void TVirtualFileSystem::OpenPackage(const std::filesystem::path& fileName) {
    std::error_code ignored;
    // A missing package is not an error, so loose files still work. The path is remembered only
    // while no package is open, and ExtractFile reports it.
    if (!std::filesystem::exists(fileName, ignored)) {
        DebugOutput("package " + fileName.string() + " not found: only loose files will be used");
        if (PackageStream_ < 0)
            MissingPackage_ = fileName;
        return;
    }
    const std::string what = fileName.string();
    const int fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw EPackageError(what + ": cannot open (" + std::strerror(errno) + ")");
    // Closes the descriptor on every throw until the end of the function hands it to
    // PackageStream_.
    struct TCloser {
        int Fd;
        ~TCloser() {
            if (Fd >= 0)
                ::close(Fd);
        }
    } closer{fd};
    struct stat status;
    if (::fstat(fd, &status) != 0)
        throw EPackageError(what + ": cannot read (" + std::strerror(errno) + ")");
    if (!S_ISREG(status.st_mode))
        throw EPackageError(what + ": not a regular file");
    const std::uint64_t fileSize = static_cast<std::uint64_t>(status.st_size);

    std::vector<TVirtualFileHeader> headers;
    // The first read is 64 KiB, or the whole file if smaller, and grows fourfold up to the file
    // size: 64 KiB, 256 KiB, 1 MiB and so on. Once the whole file has been read, any error is
    // passed on.
    std::uint64_t prefix = std::min<std::uint64_t>(fileSize, FirstDirectoryRead);
    for (;;) {
        std::vector<std::uint8_t> bytes(prefix);
        ReadAt(fd, bytes.data(), bytes.size(), 0, what);
        TTaggedReader reader(bytes.data(), bytes.size(), what);
        try {
            headers = ParsePackageDirectory(reader);
            break;
        } catch (const ETaggedReadError& error) {
            // Only a directory that runs past the bytes read so far needs more of the file;
            // a wrong tag is wrong however much is read.
            if (!error.DataEnded || prefix == fileSize)
                throw;
            prefix = std::min<std::uint64_t>(fileSize, prefix * 4);
        }
    }

    // The old package is closed only after the new directory has parsed, so a failed open leaves
    // the previous package, Files and paths as they were.
    Close();
    Files.clear();
    Files.reserve(headers.size());
    for (TVirtualFileHeader& header : headers)
        Files.push_back(TVirtualFile{std::move(header), this});
    PackageStream_ = closer.Fd;
    closer.Fd = -1;
    PackageSize_ = fileSize;
    PackagePath_ = fileName;
    MissingPackage_.clear();
}

const TVirtualFile* TVirtualFileSystem::FindFile(const std::string& name) const {
    // Searches linearly and case-insensitively; with duplicate names, the first entry in directory
    // order wins.
    for (const TVirtualFile& file : Files)
        if (PackageNamesMatch(name, file.Header.FullName()))
            return &file;
    return nullptr;
}

bool TVirtualFileSystem::ExtractFile(const std::string& name, TMemoryStream& target) {
    // The missing-package error comes before the lookup, so every extraction fails the same way
    // until a package opens.
    if (PackageStream_ < 0 && !MissingPackage_.empty()) {
        // The first entry the program needs from a package that is not there: a first run in
        // the wrong folder would otherwise fail later on a confusing empty file.
        std::error_code ignored;
        const std::filesystem::path folder =
            std::filesystem::absolute(MissingPackage_, ignored).lexically_normal().parent_path();
        throw EPackageError(MissingPackage_.filename().string() + " not found in " + folder.string());
    }
    const TVirtualFile* file = FindFile(name);
    if (file == nullptr || PackageStream_ < 0)
        return false;
    const TVirtualFileHeader& header = file->Header;
    // Bounds are checked at extraction, against the size taken when the package was opened. ReadAt
    // still fails if the file has since shrunk.
    CheckEntryBounds(header, PackageSize_, PackagePath_.string());
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(header.Size));
    ReadAt(PackageStream_, bytes.data(), bytes.size(), static_cast<std::uint64_t>(header.Offset),
           PackagePath_.string() + ": entry \"" + header.FullName() + "\"");
    target.Write(bytes.data(), bytes.size());
    // Rewinds the stream so the caller reads the entry from its first byte.
    target.Position = 0;
    return true;
}

bool TVirtualFileSystem::HasFile(const std::string& name) const {
    // A loose file on disk is checked first, and the package directory only after that.
    return FileOnDisk(name) || FindFile(name) != nullptr;
}
