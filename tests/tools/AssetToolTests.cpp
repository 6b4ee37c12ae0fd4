// vorkatt-assets as a user runs it: output lines, exit statuses and the single error line,
// extraction that never follows a path from the package, and no crash on cut-short files.
#include "base/FileBytes.h"
#include "input/Settings.h"
#include "support/AssetFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <sys/wait.h>

namespace {

// One run of the tool as a user would see it: the exit status, everything written to standard
// output, and everything written to standard error.
struct TRun {
    int Status; // exit status, or 128 + signal
    std::string Out, Error;
};

// Appends only the n bytes each fread actually returned, and stops at the first read that returns
// zero, at end of output or on a read error.
std::string ReadAll(FILE* file) {
    std::string text;
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        text.append(buffer, n);
    return text;
}

// Runs the tool in the current folder with the arguments (quoted for the shell).
TRun Tool(const std::vector<std::string>& arguments) {
    // The binary path and every argument are wrapped in single quotes, so the shell neither splits
    // nor expands them. Names such as "A/B\\..\\DEEP.BIN" or "x/.." therefore reach the tool
    // exactly as written.
    std::string command = std::string("'") + VORKATT_BINARY_DIR + "/vorkatt-assets'";
    for (const std::string& argument : arguments)
        command += " '" + argument + "'";
    // popen gives only one stream, so standard error goes to a file. The path is relative, so the
    // file lands in whatever folder is current when the tool runs ("inside" in the extract test).
    const std::string errorFile = "tool-stderr.txt";
    command += " 2>" + errorFile;
    FILE* pipe = ::popen(command.c_str(), "r");
    // Standard output is read to its end before pclose, which waits for the process to finish.
    // Status stays -1 until then.
    TRun run{-1, ReadAll(pipe), {}};
    const int status = ::pclose(pipe);
    // A normal exit gives its exit code. A death by signal gives 128 plus the signal number (a
    // segmentation fault, signal 11, gives 139), so a crash can never pass as status 0 or 1.
    run.Status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    const TBytes error = ReadFileBytes(errorFile);
    run.Error.assign(error.begin(), error.end());
    // Removed after reading so that the next run, and any listing of the folder, does not meet it.
    std::filesystem::remove(errorFile);
    return run;
}

// Turns the characters of a string into file bytes, for entry data and for expected file contents.
TBytes Text(const std::string& text) {
    return TBytes(text.begin(), text.end());
}

} // namespace

TEST(AssetTool, ListsEntriesInDirectoryOrder) {
    TScratchFolder folder(true);
    // The third entry has a newline in its name and no data, which tests both the escaping and a
    // zero-length entry.
    const TBytes package = BuildPackage({{"concrete", ".jpg", "", Text("12345")},
                                         {"skin", ".dds", "tex\\", Text("ab")},
                                         {"odd\nname", "", "", {}}});
    folder.Write("vorkatt.dat", package);
    const TRun run = Tool({"list", "vorkatt.dat"});
    EXPECT_EQ(run.Status, 0);
    // The entries hold 5 + 2 + 0 = 7 bytes of data, stored after everything else. The first entry
    // therefore starts at the package size minus 7; the next two start at data + 5 and data + 7.
    const std::size_t data = package.size() - 7;
    // Each line reads offset, size, then directory + name + extension. The newline is printed as
    // \x0A so that every entry stays on one line.
    EXPECT_EQ(run.Out, std::to_string(data) + " 5 concrete.jpg\n" + std::to_string(data + 5) +
                           " 2 tex\\skin.dds\n" + std::to_string(data + 7) + " 0 odd\\x0Aname\n");
    EXPECT_EQ(run.Error, "");
}

TEST(AssetTool, ExtractNeverWritesWherePackageNamesPoint) {
    TScratchFolder folder(true);
    // The tool runs from "inside", so a package name "../escape" points at the scratch folder,
    // which is where nothing must appear.
    std::filesystem::create_directory("inside");
    folder.Write("vorkatt.dat", BuildPackage({{"../escape", ".txt", "", Text("evil")},
                                              {"deep", ".bin", "a/b\\..\\", Text("deep")},
                                              {"..", "", "x/", Text("dots")},
                                              {"settings", ".dat", "", Text("package")}}));
    std::filesystem::current_path("inside");

    TRun run = Tool({"extract", "../vorkatt.dat", "../escape.txt"});
    EXPECT_EQ(run.Status, 0) << run.Error;
    EXPECT_EQ(FileContents("escape.txt"), Text("evil")); // the base name, here
    EXPECT_FALSE(std::filesystem::exists(folder.Path / "escape.txt"));

    // The uppercase argument still finds the entry stored as "a/b\\..\\" + "deep" + ".bin", so
    // matching ignores case here. The file written takes the lowercase base name from the package.
    run = Tool({"extract", "../vorkatt.dat", "A/B\\..\\DEEP.BIN"});
    EXPECT_EQ(run.Status, 0) << run.Error;
    EXPECT_EQ(FileContents("deep.bin"), Text("deep"));

    // The entry's base name is "..", which names no file. With no OUT given the tool stops with
    // status 1.
    run = Tool({"extract", "../vorkatt.dat", "x/.."});
    EXPECT_EQ(run.Status, 1);
    EXPECT_EQ(run.Error, "../vorkatt.dat: entry \"x/..\" has no file name to write to; give OUT\n");

    // A file already there is not replaced by a name from the package; an OUT given is.
    folder.Write("inside/settings.dat", Text("mine"));
    // The package name matches settings.dat in the current folder, so without OUT the tool
    // refuses. The file keeps "mine".
    run = Tool({"extract", "../vorkatt.dat", "settings.dat"});
    EXPECT_EQ(run.Status, 1);
    EXPECT_EQ(run.Error, "settings.dat: exists already; give OUT to replace it\n");
    EXPECT_EQ(FileContents("settings.dat"), Text("mine"));
    run = Tool({"extract", "../vorkatt.dat", "settings.dat", "copy.dat"});
    EXPECT_EQ(run.Status, 0);
    EXPECT_EQ(FileContents("copy.dat"), Text("package"));

    // A name matching no entry is a bad-file error, status 1, reported against the package path.
    run = Tool({"extract", "../vorkatt.dat", "nothing"});
    EXPECT_EQ(run.Status, 1);
    EXPECT_EQ(run.Error, "../vorkatt.dat: no entry named \"nothing\"\n");
}

TEST(AssetTool, InfoSummarisesEveryKind) {
    TScratchFolder folder(true);
    // Every fixture must be created, or later cases would fail for the wrong reason, so ASSERT
    // ends the test at once.
    ASSERT_TRUE(Convert("-size 37x23 xc:red -type TrueColor BMP3:a.bmp"));
    ASSERT_TRUE(Convert("-size 40x20 xc:red a.jpg"));
    ASSERT_TRUE(Convert("-size 12x10 xc:red -alpha set -compress RLE a.tga"));
    ASSERT_TRUE(Convert("-size 9x7 xc:red a.png"));
    // Six mipmaps plus the base level: 64x32, 32x16, 16x8, 8x4, 4x2, 2x1 and 1x1 give the expected
    // levels=7.
    ASSERT_TRUE(Convert("-size 64x32 xc:red -define dds:compression=dxt1 -define dds:mipmaps=6 a.dds"));
    // Dropping the cube's last triangle leaves 11 faces. That triangle's three edges then have no
    // partner, which gives open-edges=3; the whole "hull" cube has 12 faces and 0 open edges.
    TTestMesh open = CubeMesh("hull_upper", {0, 0, 0}, {1, 1, 1}, true);
    open.Faces.pop_back();
    folder.Write("tank.3df",
                 BuildModel({"skin.dds", "track.png"}, {CubeMesh("hull", {0, 0, 0}, {2, 1, 3}, true), open}));
    folder.Write("vorkatt.dat", BuildPackage({{"a", ".bin", "", Text("x")}, {"b", ".bin", "", {}}}));
    // The expected line below shows fullscreen=1, shadows=0, the device name, axes 1,3 and buttons
    // 4,5 taken from these arguments.
    WriteSettingsFile(true, false, true, "Pad \"X\"", 1, 3, 4, 5, "settings.dat");
    // Told apart by what they hold, not by their names.
    std::filesystem::copy_file("settings.dat", "backup-settings.dat");
    // Both this file and other/settings.dat hold a package. They must be reported as packages even
    // though "settings" is in their names.
    folder.Write("settings-package.dat", BuildPackage({{"a", ".bin", "", Text("x")}}));
    std::filesystem::create_directory("other");
    folder.Write("other/settings.dat", FileContents("settings-package.dat"));

    struct Case {
        const char* file;
        const char* out;
    };
    // One expected output per file. Each image line gives its format, width x height, pixel layout
    // and level count.
    const Case cases[] = {
        {"a.bmp", "image bmp 37x23 RGB levels=1\n"},
        {"a.jpg", "image jpeg 40x20 RGBA levels=1\n"},
        {"a.tga", "image tga 12x10 RGBA levels=1\n"},
        {"a.png", "image png 9x7 BGRA levels=1\n"},
        {"a.dds", "image dds 64x32 DXT1 levels=7\n"},
        {"tank.3df", "model textures=2 meshes=2\n"
                     "mesh hull vertices=24 faces=12 materials=1 open-edges=0\n"
                     "mesh hull_upper vertices=24 faces=11 materials=1 open-edges=3\n"},
        {"vorkatt.dat", "package entries=2\n"},
        {"settings.dat", "settings fullscreen=1 shadows=0 device=\"Pad \"X\"\" axes=1,3 buttons=4,5\n"},
        {"backup-settings.dat",
         "settings fullscreen=1 shadows=0 device=\"Pad \"X\"\" axes=1,3 buttons=4,5\n"},
        {"settings-package.dat", "package entries=1\n"},
        {"other/settings.dat", "package entries=1\n"},
    };
    // Each file is a separate run of the tool, and a failure message names the file and the tool's
    // error.
    for (const Case& c : cases) {
        const TRun run = Tool({"info", c.file});
        EXPECT_EQ(run.Status, 0) << c.file << ": " << run.Error;
        EXPECT_EQ(run.Out, c.out);
    }
}

TEST(AssetTool, BadFilesAndBadCommandLines) {
    TScratchFolder folder(true);
    // The eight-byte PNG signature followed by three zero bytes: the file is recognised as PNG but
    // ends before any header can be read.
    folder.Write("short.png", {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0});
    folder.Write("notes.txt", Text("hello"));
    folder.Write("bad.dat", {0x02, 0x05, 0x06});
    // A package with one 3-byte entry, then its last byte removed, so the entry's data runs past
    // the end of the file.
    folder.Write("far.dat", BuildPackage({{"a", ".bin", "", Text("xyz")}}));
    TBytes far = FileContents("far.dat");
    far.resize(far.size() - 1);
    folder.Write("far.dat", far);

    struct Case {
        std::vector<std::string> arguments;
        int status;
        std::string errorStart; // the one line must start with this
    };
    // Status 1 is used for a bad or missing file and status 2 for a bad command line. The usage
    // line is specific to each command.
    const Case cases[] = {
        {{"info", "short.png"}, 1, "short.png: PNG cannot be decoded"},
        {{"info", "notes.txt"}, 1, "notes.txt: unsupported file"},
        {{"info", "missing.png"}, 1, "missing.png: cannot open"},
        {{"info", "bad.dat"}, 1, "bad.dat: data ends inside a string at byte 2"},
        {{"info", "far.dat"}, 1, "far.dat: entry \"a.bin\" of 3 bytes at offset"},
        {{"list", "missing.dat"}, 1, "missing.dat: no such file"},
        {{"list", "bad.dat"}, 1, "bad.dat: "},
        {{}, 2, "usage:"},
        {{"repack"}, 2, "vorkatt-assets: unknown command \"repack\""},
        {{"pack"}, 2, "usage: vorkatt-assets pack FOLDER PACKAGE"},
        {{"info"}, 2, "usage: vorkatt-assets info FILE"},
        {{"list", "a", "b"}, 2, "usage: vorkatt-assets list PACKAGE"},
        {{"extract", "a"}, 2, "usage: vorkatt-assets extract PACKAGE NAME [OUT]"},
    };
    for (const Case& c : cases) {
        const TRun run = Tool(c.arguments);
        const std::string label = c.arguments.empty() ? "(none)" : c.arguments[0];
        EXPECT_EQ(run.Status, c.status) << label << ": " << run.Error;
        // rfind with position 0 searches only at the start, so this checks that errorStart is a
        // prefix of the error text.
        EXPECT_EQ(run.Error.rfind(c.errorStart, 0), 0u) << label << ": " << run.Error;
        // Only file errors are held to exactly one line; usage messages are checked by prefix
        // alone.
        if (c.status == 1) {
            EXPECT_EQ(std::count(run.Error.begin(), run.Error.end(), '\n'), 1) << run.Error;
        }
        // No run that fails may write anything to standard output.
        EXPECT_EQ(run.Out, "");
    }
}

TEST(AssetTool, CutShortFilesAreRefusedWithoutACrash) {
    TScratchFolder folder(true);
    // The fixed seed makes the plasma pictures the same on every run. The interlaced forms
    // exercise the progressive and interlaced readers.
    ASSERT_TRUE(Convert("-seed 1 -size 16x16 plasma: -interlace JPEG a.jpg"));
    ASSERT_TRUE(Convert("-seed 1 -size 16x16 plasma: -interlace PNG a.png"));
    ASSERT_TRUE(Convert("-size 16x16 xc:red -compress RLE a.tga"));
    ASSERT_TRUE(Convert("-size 16x16 xc:red -define dds:compression=dxt5 a.dds"));
    folder.Write("a.3df", BuildModel({"skin.png"}, {CubeMesh("hull", {0, 0, 0}, {1, 1, 1}, false)}));
    for (const char* name : {"a.jpg", "a.png", "a.tga", "a.dds", "a.3df"}) {
        const TBytes whole = FileContents(name);
        // The step is 1 + size / 12, so each file is cut about 12 to 13 times from 0 bytes upward,
        // never at its full length. For example, 1200 bytes gives a step of 101 and cuts 0, 101,
        // ..., 1111. The step is at least 1, so even a tiny file ends the loop.
        for (std::size_t length = 0; length < whole.size(); length += 1 + whole.size() / 12) {
            const std::string cut = std::string("cut-") + name;
            folder.Write(cut, TBytes(whole.begin(), whole.begin() + length));
            const TRun run = Tool({"info", cut});
            // Every cut loses data the file needs: a reader that accepts it missed the end.
            ASSERT_EQ(run.Status, 1) << name << " cut at " << length << ": " << run.Out;
            // The single error line must name the cut file that was refused.
            EXPECT_NE(run.Error.find(cut), std::string::npos) << run.Error;
        }
    }
}
