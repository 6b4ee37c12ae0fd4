// Package directory and data layout, and packing a folder.
#include "tools/PackageWriter.h"

#include "assets/TaggedValues.h"
#include "base/FileBytes.h"
#include "base/Windows1252.h"

#include <algorithm>
#include <set>
#include <system_error>

namespace {

// Only ASCII A-Z are folded. Letters above 127 in the 8-bit code page keep their case, so names
// that differ only in such a letter count as distinct.
std::string FoldCase(std::string_view name) {
    std::string folded(name);
    for (char& c : folded)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return folded;
}

// Per entry: name, extension and folder strings, then the 64-bit offset and size. Offsets run on
// in entry order from firstOffset: with firstOffset 100 and sizes 10 and 5, the offsets are 100
// and 110.
void WriteDirectory(TTaggedWriter& writer, const std::vector<TPackageEntry>& entries,
                    std::uint64_t firstOffset) {
    writer.WriteInteger(static_cast<std::int32_t>(entries.size()));
    std::uint64_t offset = firstOffset;
    for (const TPackageEntry& entry : entries) {
        const TPackageEntryName name = SplitPackageEntryName(entry.Name);
        writer.WriteString(name.FileName);
        writer.WriteString(name.FileExt);
        writer.WriteString(name.FileDir);
        writer.WriteInt64(static_cast<std::int64_t>(offset));
        writer.WriteInt64(static_cast<std::int64_t>(entry.Data.size()));
        offset += entry.Data.size();
    }
}

} // namespace

// The folder keeps its trailing separator and the extension keeps its dot. "tex/tank.bmp" gives
// "tex/", "tank" and ".bmp". "a.b.c" gives name "a.b" and extension ".c". ".hidden" gives an empty
// name and extension ".hidden".
TPackageEntryName SplitPackageEntryName(std::string_view fullName) {
    TPackageEntryName parts;
    const std::size_t separator = fullName.find_last_of("/\\");
    std::string_view file = fullName;
    if (separator != std::string_view::npos) {
        parts.FileDir = std::string(fullName.substr(0, separator + 1));
        file = fullName.substr(separator + 1);
    }
    const std::size_t dot = file.rfind('.');
    if (dot != std::string_view::npos) {
        parts.FileExt = std::string(file.substr(dot));
        file = file.substr(0, dot);
    }
    parts.FileName = std::string(file);
    return parts;
}

std::vector<std::uint8_t> WritePackage(const std::vector<TPackageEntry>& entries) {
    // The entry count is checked before anything else, so an oversized list is refused without
    // looking at its names.
    if (entries.size() > PackageMaxEntries)
        throw EPackageWriteError("package: " + std::to_string(entries.size()) + " entries, at most " +
                                 std::to_string(PackageMaxEntries) + " fit");
    std::set<std::string> seen;
    std::uint64_t dataBytes = 0;
    for (const TPackageEntry& entry : entries) {
        if (entry.Name.empty())
            throw EPackageWriteError("package: an entry has an empty name");
        // insert().second is false when the folded name is already in the set, so "A.bmp" after
        // "a.bmp" is refused.
        if (!seen.insert(FoldCase(entry.Name)).second)
            throw EPackageWriteError("package: entry \"" + entry.Name +
                                     "\" appears twice (names are compared without letter case)");
        dataBytes += entry.Data.size();
    }

    // Offsets are written as fixed-size 64-bit values, so the directory's size does not depend
    // on them: measure it once with a zero base, then write it for real.
    TTaggedWriter measure;
    WriteDirectory(measure, entries, 0);
    const std::uint64_t directoryBytes = measure.Bytes().size();
    if (directoryBytes + dataBytes > PackageMaxBytes)
        throw EPackageWriteError("package: " + std::to_string(directoryBytes + dataBytes) +
                                 " bytes, the program reads packages below 2 GiB only");

    TTaggedWriter writer;
    // The data starts right after the directory, so each offset counts from the start of the file
    // and the first entry's offset equals the directory's size.
    WriteDirectory(writer, entries, directoryBytes);
    // The data is written in the same order as the directory, which is what makes the running
    // offsets match.
    for (const TPackageEntry& entry : entries)
        writer.WriteRaw(entry.Data.data(), entry.Data.size());
    return writer.Bytes();
}

TFolderContents ReadPackageFolder(const std::filesystem::path& folder, const std::filesystem::path& exclude) {
    namespace fs = std::filesystem;
    std::error_code error;
    if (!fs::is_directory(folder, error))
        throw EPackageWriteError(folder.string() +
                                 (fs::exists(folder, error) ? ": not a folder" : ": no such folder"));

    TFolderContents contents;
    std::vector<std::pair<std::string, fs::path>> files; // 8-bit name, path
    fs::directory_iterator it(folder, error);
    if (error)
        throw EPackageWriteError(folder.string() + ": cannot list the folder (" + error.message() + ")");
    // increment(error) ends the loop by turning the iterator into the end iterator when listing
    // fails. The error is then reported below rather than thrown here.
    for (; it != fs::directory_iterator(); it.increment(error)) {
        const fs::path& path = it->path();
        const std::string utf8Name = path.filename().string();
        std::error_code notSame; // also set when the package does not exist yet
        // equivalent compares the files themselves, so the package is caught however its path is
        // spelled. An empty exclude turns this check off.
        if (!exclude.empty() && fs::equivalent(path, exclude, notSame)) {
            contents.Skipped.push_back(utf8Name + ": the package being written");
            continue;
        }
        std::error_code typeError;
        // The entry's status follows symbolic links, so a link to a regular file is packed with
        // the target's contents.
        if (!it->is_regular_file(typeError)) {
            contents.Skipped.push_back(utf8Name + ": not a regular file");
            continue;
        }
        const std::string name = Utf8ToWindows1252(utf8Name);
        // A name is accepted only if converting it to the 8-bit code page and back gives the same
        // UTF-8. A character with no 8-bit form would otherwise be stored changed.
        if (Windows1252ToUtf8(name) != utf8Name)
            throw EPackageWriteError(path.string() +
                                     ": the file name has characters the package's 8-bit names "
                                     "cannot hold");
        files.emplace_back(name, path);
    }
    if (error)
        throw EPackageWriteError(folder.string() + ": cannot list the folder (" + error.message() + ")");

    // Pairs sort by the 8-bit name byte by byte, so capitals come before lower-case letters, and
    // the package's order does not depend on the order the folder is listed in.
    std::sort(files.begin(), files.end());
    for (const auto& [name, path] : files) {
        try {
            // Files are read only after the whole folder has been listed and checked, so a refused
            // name stops packing before any file is read. A read failure keeps its message but
            // becomes EPackageWriteError.
            contents.Entries.push_back({name, ReadFileBytes(path)});
        } catch (const EFileError& fileError) {
            throw EPackageWriteError(fileError.what());
        }
    }
    return contents;
}

TPackSummary PackFolder(const std::filesystem::path& folder, const std::filesystem::path& package) {
    // Passing the package as the excluded path keeps the package from being packed into itself
    // when it lies in FOLDER.
    TFolderContents contents = ReadPackageFolder(folder, package);
    const std::vector<std::uint8_t> bytes = WritePackage(contents.Entries);
    // The package is replaced only after every file has been read and the whole package built in
    // memory. Any earlier failure leaves the old package as it was.
    WriteFileReplacing(package, bytes);
    // The byte count includes the directory as well as the file data.
    return {contents.Entries.size(), bytes.size(), std::move(contents.Skipped)};
}
