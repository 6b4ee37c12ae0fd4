// Where the program reads its package and settings: the working folder first, then an installed
// package beside the program, whose settings and pictures go to the XDG folders. The installed
// layout is made by the build's own install rules and run from an empty folder.
#include "app/DataFolders.h"

#include "ProgramRun.h"
#include "base/FileBytes.h"
#include "support/AssetFiles.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <fstream>
#include <map>
#include <ostream>
#include <string>
#include <sys/wait.h>

namespace fs = std::filesystem;

namespace {

struct TFolderCase {
    const char* Name;
    bool WorkingPackage;   // vorkatt.dat in the working folder
    bool InstalledPackage; // <prefix>/share/vorkatt/vorkatt.dat
    std::map<std::string, std::string> Environment;
    // Expected, relative to the scratch folder ("" for the bare names of the working folder).
    const char* Package;
    const char* Settings;
    const char* Pictures;
};

const TFolderCase FolderCases[] = {
    {"WorkingFolderFirst", true, true, {{"HOME", "/home/u"}}, "", "", "work"},
    {"NoPackageAnywhere", false, false, {{"HOME", "/home/u"}}, "", "", "work"},
    {"InstalledWithXdgFolders",
     false,
     true,
     {{"HOME", "/home/u"}, {"XDG_CONFIG_HOME", "/cfg"}, {"XDG_PICTURES_DIR", "/pic"}},
     "prefix/share/vorkatt/vorkatt.dat",
     "/cfg/vorkatt/settings.dat",
     "/pic/Vorkatt"},
    {"InstalledWithHomeDefaults",
     false,
     true,
     {{"HOME", "/home/u"}},
     "prefix/share/vorkatt/vorkatt.dat",
     "/home/u/.config/vorkatt/settings.dat",
     "/home/u/Pictures/Vorkatt"},
    // XDG variables that are not absolute paths are ignored.
    {"RelativeXdgFoldersIgnored",
     false,
     true,
     {{"HOME", "/home/u"}, {"XDG_CONFIG_HOME", "cfg"}, {"XDG_PICTURES_DIR", ""}},
     "prefix/share/vorkatt/vorkatt.dat",
     "/home/u/.config/vorkatt/settings.dat",
     "/home/u/Pictures/Vorkatt"},
};

void PrintTo(const TFolderCase& c, std::ostream* out) {
    *out << c.Name;
}

class DataFoldersTest : public ::testing::TestWithParam<TFolderCase> {};

TEST_P(DataFoldersTest, PackageSettingsAndPictures) {
    const TFolderCase& c = GetParam();
    const TScratchFolder scratch;
    fs::create_directories(scratch / "work");
    fs::create_directories(scratch / "prefix" / "bin");
    fs::create_directories(scratch / "prefix" / "share" / "vorkatt");
    if (c.WorkingPackage)
        scratch.Write("work/vorkatt.dat", {0});
    if (c.InstalledPackage)
        scratch.Write("prefix/share/vorkatt/vorkatt.dat", {0});
    const auto environment = [&](const char* name) -> const char* {
        const auto value = c.Environment.find(name);
        return value == c.Environment.end() ? nullptr : value->second.c_str();
    };
    const TDataFolders folders =
        FindDataFolders(scratch / "work", scratch / "prefix" / "bin" / "vorkatt", environment);
    const auto expected = [&](const char* path, const char* bare) {
        if (*path == '\0')
            return fs::path(bare);
        return *path == '/' ? fs::path(path) : scratch / path;
    };
    EXPECT_EQ(folders.PackageFile, expected(c.Package, "vorkatt.dat"));
    EXPECT_EQ(folders.SettingsFile, expected(c.Settings, "settings.dat"));
    EXPECT_EQ(folders.PicturesFolder, expected(c.Pictures, ""));
    EXPECT_EQ(folders.Installed, *c.Package != '\0');
}

INSTANTIATE_TEST_SUITE_P(Cases, DataFoldersTest, ::testing::ValuesIn(FolderCases),
                         [](const auto& info) { return std::string(info.param.Name); });

int Shell(const std::string& command) {
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(InstalledProgram, ReadsItsPackageFromThePrefixAndWritesNothingIntoTheCurrentFolder) {
    const TScratchFolder scratch;
    const fs::path prefix = scratch / "prefix", work = scratch / "work";
    ASSERT_EQ(Shell("cmake --install '" VORKATT_BINARY_DIR "' --prefix '" + prefix.string() + "' > '" +
                    (scratch / "install.log").string() + "' 2>&1"),
              0);
    for (const char* file :
         {"bin/vorkatt", "bin/vorkatt-assets", "share/vorkatt/vorkatt.dat",
          "share/applications/vorkatt.desktop", "share/icons/hicolor/16x16/apps/vorkatt.png",
          "share/icons/hicolor/256x256/apps/vorkatt.png", "share/man/man6/vorkatt.6",
          "share/man/man1/vorkatt-assets.1", "share/metainfo/io.github.vorkatt.Vorkatt.metainfo.xml"})
        EXPECT_TRUE(fs::is_regular_file(prefix / file)) << file;
    fs::create_directories(work);
    const std::vector<std::string> environment = {"HOME=" + (scratch / "home").string(),
                                                  "XDG_CONFIG_HOME=" + (scratch / "config").string(),
                                                  "XDG_PICTURES_DIR=" + (scratch / "pictures").string()};

    // First run: no settings yet, so the dialog; "Save and run" (client pixels 185, 221), then a
    // screenshot from the main window.
    std::ofstream(scratch / "first.script") << "1 mousemove 185 221\n2 mousedown left 185 221\n"
                                               "3 mouseup left 185 221\n6 fkey F12\n";
    TProgramResult result =
        RunProgramFile(prefix / "bin" / "vorkatt", work,
                       {"--frames", "8", "--script", (scratch / "first.script").string()}, environment);
    ASSERT_EQ(result.ExitStatus, 0) << result.Stderr;
    const TBytes keyboardShadowsOn = {0x08, 0x09, 0x02, 0x0A};
    EXPECT_EQ(ReadFileBytes(scratch / "config" / "vorkatt" / "settings.dat"), keyboardShadowsOn);
    EXPECT_TRUE(fs::is_regular_file(scratch / "pictures" / "Vorkatt" / "vorkatt-0001.png"));

    // Second run: the saved settings are read, so the main window comes straight away.
    result = RunProgramFile(prefix / "bin" / "vorkatt", work,
                            {"--frames", "3", "--stats", (scratch / "stats.json").string()}, environment);
    ASSERT_EQ(result.ExitStatus, 0) << result.Stderr;
    const TBytes stats = ReadFileBytes(scratch / "stats.json");
    EXPECT_EQ(nlohmann::json::parse(stats.begin(), stats.end())["windows"], nlohmann::json::array({"main"}));

    // Only the test's own capture of the output is in the working folder.
    for (const fs::directory_entry& entry : fs::directory_iterator(work))
        EXPECT_TRUE(entry.path().filename() == ".stdout" || entry.path().filename() == ".stderr")
            << entry.path();
}

} // namespace
