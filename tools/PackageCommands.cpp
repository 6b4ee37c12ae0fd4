// list, extract and pack.
#include "tools/PackageCommands.h"

#include "assets/TaggedValues.h"
#include "assets/VirtualFileSystem.h"
#include "base/FileBytes.h"
#include "tools/PackageWriter.h"

#include <filesystem>

namespace {

// Opens the package or writes why it cannot be opened; OpenPackage alone is silent about a
// missing file.
bool OpenForTool(TVirtualFileSystem& package, const std::string& fileName, std::ostream& error) {
    // The error_code forms keep these filesystem queries from throwing. The result is only used to
    // pick between the two messages.
    std::error_code ignored;
    if (!std::filesystem::is_regular_file(fileName, ignored)) {
        ReportBadFile(
            error, fileName + ": " +
                       (std::filesystem::exists(fileName, ignored) ? "not a regular file" : "no such file"));
        return false;
    }
    // Any exception from opening or reading the directory becomes a written message and false, so
    // callers only need to return ExitBadFile.
    try {
        package.OpenPackage(fileName);
        return true;
    } catch (const std::exception& failure) {
        ReportBadFile(error, failure.what());
        return false;
    }
}

// The part of an entry's name after its last folder separator ("/" or "\").
std::string EntryFileName(const std::string& fullName) {
    // For "data/tex/a.bmp" this gives "a.bmp". For a name ending in a separator, such as "dir/",
    // it gives an empty string, which RunExtractCommand refuses.
    const std::size_t separator = fullName.find_last_of("/\\");
    return separator == std::string::npos ? fullName : fullName.substr(separator + 1);
}

} // namespace

int RunListCommand(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& error) {
    if (arguments.size() != 1)
        return ExitUsage;
    TVirtualFileSystem package;
    if (!OpenForTool(package, arguments[0], error))
        return ExitBadFile;
    for (const TVirtualFile& file : package.Files)
        out << file.Header.Offset << ' ' << file.Header.Size << ' ' << PrintableName(file.Header.FullName())
            << '\n';
    return ExitSuccess;
}

int RunExtractCommand(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& error) {
    if (arguments.size() != 2 && arguments.size() != 3)
        return ExitUsage;
    const std::string& packageName = arguments[0];
    const std::string& entryName = arguments[1];
    TVirtualFileSystem package;
    if (!OpenForTool(package, packageName, error))
        return ExitBadFile;
    const TVirtualFile* entry = package.FindFile(entryName);
    if (entry == nullptr)
        return ReportBadFile(error, packageName + ": no entry named \"" + entryName + "\"");

    std::string target;
    if (arguments.size() == 3) {
        // An explicit OUT is used as given, with folders, and an existing file is replaced.
        target = arguments[2];
    } else {
        // Only the entry's own file name, in the current folder: never a folder or ".." that
        // the package names, and never over a file that is there already.
        target = EntryFileName(entry->Header.FullName());
        if (target.empty() || target == "." || target == "..")
            return ReportBadFile(error, packageName + ": entry \"" + PrintableName(entry->Header.FullName()) +
                                            "\" has no file name to write to; give OUT");
        std::error_code ignored;
        // symlink_status does not follow links, so a link at the target name counts as existing
        // even when it points nowhere.
        if (std::filesystem::exists(std::filesystem::symlink_status(target, ignored)))
            return ReportBadFile(error, target + ": exists already; give OUT to replace it");
    }
    try {
        // The whole entry is extracted into memory first, so nothing is written when extraction
        // fails.
        TMemoryStream stream;
        package.ExtractFile(entryName, stream);
        WriteFileReplacing(target, stream.Bytes);
    } catch (const std::exception& failure) {
        return ReportBadFile(error, failure.what());
    }
    // `entry` still points into `package`, which lives until the function returns.
    out << "extracted " << PrintableName(entry->Header.FullName()) << " (" << entry->Header.Size
        << " bytes) to " << target << '\n';
    return ExitSuccess;
}

int RunPackCommand(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& error) {
    if (arguments.size() != 2)
        return ExitUsage;
    try {
        const TPackSummary summary = PackFolder(arguments[0], arguments[1]);
        // Left-out files are listed before the summary line, one per line.
        for (const std::string& skipped : summary.Skipped)
            out << "left out " << skipped << '\n';
        out << "packed " << summary.Entries << " files (" << summary.Bytes << " bytes) into " << arguments[1]
            << '\n';
        return ExitSuccess;
    } catch (const std::exception& failure) {
        return ReportBadFile(error, failure.what());
    }
}
