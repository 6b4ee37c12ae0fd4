// The working folder first, then the installed package.
#include "app/DataFolders.h"

#include "input/Settings.h"

#include <cstdlib>

namespace fs = std::filesystem;

namespace {

// An XDG base folder: the variable when it holds an absolute path (the XDG rule: relative
// values are ignored), otherwise the default below the home folder.
fs::path XdgFolder(const TEnvironmentReader& environment, const char* variable, const char* homeDefault) {
    if (const char* value = environment(variable); value != nullptr && fs::path(value).is_absolute())
        return value;
    const char* home = environment("HOME");
    return fs::path(home != nullptr && *home != '\0' ? home : "/") / homeDefault;
}

bool IsFile(const fs::path& path) {
    std::error_code error;
    return fs::is_regular_file(path, error);
}

} // namespace

TDataFolders FindDataFolders(const fs::path& workingFolder, const fs::path& programFile,
                             const TEnvironmentReader& environment) {
    // The working folder's files keep their bare names, as messages have always named them.
    TDataFolders folders;
    folders.PackageFile = PackageFileName;
    folders.SettingsFile = SettingsFileName;
    folders.PicturesFolder = workingFolder;
    if (IsFile(workingFolder / PackageFileName) || programFile.empty())
        return folders;
    const fs::path installed =
        (programFile.parent_path() / ".." / "share" / "vorkatt" / PackageFileName).lexically_normal();
    if (!IsFile(installed))
        return folders;
    folders.PackageFile = installed;
    folders.SettingsFile =
        XdgFolder(environment, "XDG_CONFIG_HOME", ".config") / "vorkatt" / SettingsFileName;
    folders.PicturesFolder = XdgFolder(environment, "XDG_PICTURES_DIR", "Pictures") / "Vorkatt";
    folders.Installed = true;
    return folders;
}

TDataFolders FindDataFolders() {
    std::error_code error;
    const fs::path working = fs::current_path(error);
    const fs::path program = fs::read_symlink("/proc/self/exe", error);
    return FindDataFolders(working.empty() ? fs::path(".") : working, error ? fs::path() : program,
                           [](const char* name) -> const char* { return std::getenv(name); });
}

std::string DataFoldersHelp() {
    return "Files: vorkatt.dat is read from the current folder, where settings.dat is read and\n"
           "written and screenshots are saved too. When the current folder has no vorkatt.dat,\n"
           "the installed one is read (../share/vorkatt/vorkatt.dat from the program's folder);\n"
           "settings.dat is then $XDG_CONFIG_HOME/vorkatt/settings.dat (~/.config/vorkatt/) and\n"
           "screenshots go to $XDG_PICTURES_DIR/Vorkatt (~/Pictures/Vorkatt).\n";
}
