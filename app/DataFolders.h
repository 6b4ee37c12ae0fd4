// Where the program reads its package and settings and puts the pictures it saves.
//
// A working folder that holds vorkatt.dat is used exactly as a build's run folder always was:
// the package, settings.dat and loose files there, screenshots saved there too. Otherwise, when
// the program is installed (<prefix>/bin/vorkatt beside <prefix>/share/vorkatt/vorkatt.dat),
// the installed package is read, settings.dat lives in $XDG_CONFIG_HOME/vorkatt (default
// ~/.config/vorkatt) and screenshots go to $XDG_PICTURES_DIR/Vorkatt (default ~/Pictures/Vorkatt),
// so a program started from the desktop's menu never writes into whatever folder it started in.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

struct TDataFolders {
    std::filesystem::path PackageFile;    // vorkatt.dat
    std::filesystem::path SettingsFile;   // settings.dat; its folder is made when it is first saved
    std::filesystem::path PicturesFolder; // screenshots; made when the first one is saved
    bool Installed = false;               // the installed package, not the working folder's
};

// The names of the files the program reads, in the working folder or installed.
inline constexpr const char* PackageFileName = "vorkatt.dat";

// Reads an environment variable; nullptr when it is not set.
using TEnvironmentReader = std::function<const char*(const char*)>;

// The folders for a program at `programFile` started in `workingFolder` (the current folder:
// its package and settings are named relative to it). Without a package in either place the
// working folder's are returned (loading then says the package is missing).
TDataFolders FindDataFolders(const std::filesystem::path& workingFolder,
                             const std::filesystem::path& programFile, const TEnvironmentReader& environment);

// The running program's folders: the current folder, /proc/self/exe and the process environment.
TDataFolders FindDataFolders();

// Where the folders were looked for, in order, for --help.
std::string DataFoldersHelp();
