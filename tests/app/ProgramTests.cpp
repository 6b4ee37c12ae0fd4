// The real program under Xvfb in a working folder of its own: the settings gate, scripted
// input through the key commands and the camera, repeatable runs, screenshots and the
// command line's errors.
#include "ProgramRun.h"

#include "base/FileBytes.h"
#include "support/AssetFiles.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>

namespace fs = std::filesystem;
using Bytes = TBytes;

namespace {

using TWindowList = std::vector<std::string>;

const Bytes KeyboardShadowsOn = {0x08, 0x09, 0x02, 0x0A};
const Bytes KeyboardShadowsOff = {0x08, 0x08, 0x02, 0x0A};

// The client pixel centres of the dialog's buttons.
constexpr const char* SaveAndRun = "185 221";
constexpr const char* SaveAndQuit = "185 252";

class ProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        const fs::path package = fs::path(VORKATT_BINARY_DIR) / "run" / "vorkatt.dat";
        if (fs::exists(package))
            fs::copy_file(package, Folder / "vorkatt.dat");
    }
    void Settings(const Bytes& bytes) { WriteFileReplacing(Folder / "settings.dat", bytes); }
    Bytes SettingsBytes() { return ReadFileBytes(Folder / "settings.dat"); }
    void Script(const std::string& text) { std::ofstream(Folder / "script.txt") << text; }
    // A run that writes its figures; the script is used when one was written.
    TProgramResult Run(std::vector<std::string> arguments, const std::vector<std::string>& environment = {}) {
        arguments.insert(arguments.end(), {"--stats", "stats.json"});
        if (fs::exists(Folder / "script.txt"))
            arguments.insert(arguments.end(), {"--script", "script.txt"});
        return RunProgram(Folder, arguments, environment);
    }
    nlohmann::json Stats() {
        const Bytes bytes = ReadFileBytes(Folder / "stats.json");
        return nlohmann::json::parse(bytes.begin(), bytes.end());
    }
    TWindowList Windows() { return Stats()["windows"].get<std::vector<std::string>>(); }
    static std::string Click(int frame, const char* position) {
        return std::to_string(frame) + " mousemove " + position + "\n" + std::to_string(frame + 1) +
               " mousedown left " + position + "\n" + std::to_string(frame + 2) + " mouseup left " +
               position + "\n";
    }

    TScratchFolder Scratch;
    const fs::path& Folder = Scratch.Path;
};

} // namespace

TEST_F(ProgramTest, GateOpensTheDialogOnlyWithoutAFileOrWithMinusSettingsFirst) {
    struct TCase {
        bool File;
        std::vector<std::string> Arguments;
        TWindowList Expected;
    };
    const TCase cases[] = {
        {false, {}, {"settings"}},
        {false, {"-fullscreen"}, {"settings"}},
        {true, {}, {"main"}},
        {true, {"-settings"}, {"settings"}},
        {true, {"-fullscreen", "-settings"}, {"main"}},
        {true, {"-Settings"}, {"main"}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.Arguments) + (c.File ? " with" : " without") +
                     " settings.dat");
        fs::remove(Folder / "settings.dat");
        if (c.File)
            Settings(KeyboardShadowsOff);
        std::vector<std::string> arguments = c.Arguments;
        arguments.insert(arguments.end(), {"--frames", "2"});
        const TProgramResult result = Run(arguments);
        EXPECT_EQ(result.ExitStatus, 0) << result.Stderr;
        EXPECT_EQ(Stats()["frames"], 2);
        EXPECT_EQ(Windows(), c.Expected);
        // A dialog closed by the frame limit is closed as by its close button: nothing written.
        EXPECT_EQ(fs::exists(Folder / "settings.dat"), c.File);
        if (c.File) {
            EXPECT_EQ(SettingsBytes(), KeyboardShadowsOff);
        }
    }
}

TEST_F(ProgramTest, LoadingPictureIsOnScreenBeforeAnyOtherTextureIsRead) {
    Settings(KeyboardShadowsOn);
    // Loose files come before the package's: a picture red at the top and blue at the
    // bottom, and a logo that is not a PNG, whose decoder complains when it is read.
    ASSERT_TRUE(Convert("-size 64x64 gradient:red-blue '" + (Folder / "loading.png").string() + "'"));
    std::ofstream(Folder / "newtonlogo.png") << "not a PNG at all";

    TProgramResult result =
        RunProgram(Folder, {"--frames", "0", "--screenshot", "loading-shot.png"}, {"VORKATT_DEBUG=1"});
    ASSERT_EQ(result.ExitStatus, 0) << result.Stderr;
    const std::size_t shown = result.Stderr.find("loading: loading picture shown");
    const std::size_t logo = result.Stderr.find("newtonlogo");
    ASSERT_NE(shown, std::string::npos) << result.Stderr;
    ASSERT_NE(logo, std::string::npos) << result.Stderr;
    EXPECT_LT(shown, logo) << result.Stderr;

    // With no frame drawn the last picture is the loading picture, filling the client area.
    const Bytes rgba = ImageMagickRGBA(Folder / "loading-shot.png");
    ASSERT_EQ(rgba.size(), 1024u * 768u * 4u);
    const auto pixel = [&](int x, int y) { return &rgba[(static_cast<std::size_t>(y) * 1024 + x) * 4]; };
    for (int x : {5, 512, 1018}) {
        EXPECT_GT(pixel(x, 40)[0], 200) << x; // red near the top
        EXPECT_LT(pixel(x, 40)[2], 60) << x;
        EXPECT_LT(pixel(x, 727)[0], 60) << x; // blue near the bottom
        EXPECT_GT(pixel(x, 727)[2], 200) << x;
    }

    // A run of five frames ends normally after them (and, in the sanitizer build, without leaks).
    result = Run({"--frames", "5"});
    EXPECT_EQ(result.ExitStatus, 0) << result.Stderr;
    EXPECT_EQ(Stats()["frames"], 5);
    EXPECT_GT(Stats()["load_ms"].get<double>(), 0.0);
}

TEST_F(ProgramTest, LoadingPictureIsThePackagesPicture) {
    ASSERT_TRUE(fs::exists(Folder / "vorkatt.dat")) << "the build makes build/run/vorkatt.dat";
    Settings(KeyboardShadowsOn);
    const TProgramResult result = RunProgram(Folder, {"--frames", "0", "--screenshot", "shot.png"});
    ASSERT_EQ(result.ExitStatus, 0) << result.Stderr;
    // The package's picture, taken out with the asset tool and decoded by ImageMagick; both
    // scaled down to 64 x 48 so that the texture's filtering does not matter.
    const std::string extract = "cd '" + Folder.string() + "' && '" + VORKATT_BINARY_DIR +
                                "/vorkatt-assets' extract vorkatt.dat loading.jpg expected.jpg >/dev/null";
    ASSERT_EQ(std::system(extract.c_str()), 0);
    for (const char* name : {"expected", "shot"})
        ASSERT_TRUE(Convert("'" + (Folder / name).string() + (name[0] == 'e' ? ".jpg" : ".png") +
                            "' -resize '64x48!' '" + (Folder / name).string() + "-small.png'"));
    const Bytes expected = ImageMagickRGBA(Folder / "expected-small.png");
    const Bytes shot = ImageMagickRGBA(Folder / "shot-small.png");
    ASSERT_EQ(shot.size(), 64u * 48u * 4u);
    ASSERT_EQ(expected.size(), shot.size());
    double difference = 0;
    for (std::size_t i = 0; i < shot.size(); ++i)
        difference += std::abs(static_cast<int>(shot[i]) - static_cast<int>(expected[i]));
    EXPECT_LT(difference / static_cast<double>(shot.size()), 4.0); // mean per channel, of 255
}

TEST_F(ProgramTest, LoadingErrorEndsARunWithFramesAfterTheMessage) {
    Settings(KeyboardShadowsOn);
    WriteFileReplacing(Folder / "vorkatt.dat",
                       Bytes{0x02, 0x05, 0x06}); // five entries promised, one byte left
    const TProgramResult result = Run({"--frames", "5"});
    EXPECT_EQ(result.ExitStatus, 1);
    EXPECT_EQ(result.Stderr.rfind("Vorkatt 2008 - ", 0), 0u) << result.Stderr;
    EXPECT_NE(result.Stderr.find("vorkatt.dat"), std::string::npos) << result.Stderr;
    EXPECT_EQ(Stats()["frames"], 0);
    EXPECT_EQ(Windows(), TWindowList{"main"});
}

TEST_F(ProgramTest, FirstRunWithoutThePackageNamesIt) {
    Settings(KeyboardShadowsOn);
    fs::remove(Folder / "vorkatt.dat");
    const TProgramResult result = Run({"--frames", "5"});
    EXPECT_EQ(result.ExitStatus, 1);
    EXPECT_NE(result.Stderr.find("vorkatt.dat not found in " + fs::canonical(Folder).string()),
              std::string::npos)
        << result.Stderr;
    EXPECT_EQ(std::count(result.Stderr.begin(), result.Stderr.end(), '\n'), 1) << result.Stderr; // one box
    EXPECT_EQ(Stats()["frames"], 0);
}

TEST_F(ProgramTest, UnreadableSettingsFileShowsOneMessageAndWritesNothing) {
    const Bytes truncated = {0x09, 0x09}; // the device kind is missing
    Settings(truncated);
    const TProgramResult result = Run({"--frames", "2"});
    EXPECT_EQ(result.ExitStatus, 1);
    EXPECT_EQ(std::count(result.Stderr.begin(), result.Stderr.end(), '\n'), 2)
        << result.Stderr; // one box, two lines
    EXPECT_EQ(result.Stderr.rfind("Vorkatt 2008 - ", 0), 0u) << result.Stderr;
    EXPECT_NE(result.Stderr.find("settings.dat"), std::string::npos) << result.Stderr;
    // The byte offset where the data end (the caption's "2008" holds a 2 of its own).
    EXPECT_NE(result.Stderr.find("at byte 2,"), std::string::npos) << result.Stderr;
    EXPECT_EQ(SettingsBytes(), truncated);
    EXPECT_EQ(Windows(), TWindowList{});
}

TEST_F(ProgramTest, SaveAndRunStartsTheMainWindowWithTheFileShownInTheDialog) {
    // The dialog shows the file (shadows off), so saving it unchanged writes the same bytes.
    Settings(KeyboardShadowsOff);
    Script(Click(2, SaveAndRun));
    const TProgramResult result = Run({"-settings", "--frames", "6"});
    EXPECT_EQ(result.ExitStatus, 0) << result.Stderr;
    EXPECT_EQ(Windows(), (TWindowList{"settings", "main"}));
    EXPECT_EQ(SettingsBytes(), KeyboardShadowsOff);
    EXPECT_FALSE(Stats()["shadows"].get<bool>());
    EXPECT_EQ(Stats()["frames"], 6);
}

TEST_F(ProgramTest, SaveAndQuitWritesTheDefaultsAndEnds) {
    Script(Click(1, SaveAndQuit));
    const TProgramResult result = Run({"--frames", "20"});
    EXPECT_EQ(result.ExitStatus, 0) << result.Stderr;
    EXPECT_EQ(Windows(), TWindowList{"settings"});
    EXPECT_EQ(SettingsBytes(), KeyboardShadowsOn);
    EXPECT_EQ(Stats()["frames"], 3);
}

TEST_F(ProgramTest, DialogPictureShowsItsControls) {
    const TProgramResult result = RunProgram(Folder, {"--frames", "2", "--screenshot", "dialog.png"});
    ASSERT_EQ(result.ExitStatus, 0) << result.Stderr;
    const Bytes rgba = ImageMagickRGBA(Folder / "dialog.png");
    ASSERT_EQ(rgba.size(), 265u * 390u * 4u);
    const auto count = [&](int x0, int y0, int x1, int y1, auto predicate) {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                const std::uint8_t* p = &rgba[(static_cast<std::size_t>(y) * 265 + x) * 4];
                n += predicate(p[0], p[1], p[2]) ? 1 : 0;
            }
        return n;
    };
    const auto green = [](int r, int g, int b) { return g > 100 && g > r + 50 && g > b + 50; };
    const auto red = [](int r, int g, int b) { return r > 150 && r > g + 80 && r > b + 80; };
    const auto blue = [](int r, int g, int b) { return b > 150 && b > r + 80 && b > g + 30; };
    const auto white = [](int r, int g, int b) { return r == 255 && g == 255 && b == 255; };
    const auto dark = [](int r, int g, int b) { return r + g + b < 200; };
    const auto face = [](int r, int g, int b) { return r == 240 && g == 240 && b == 240; };
    EXPECT_GT(count(0, 0, 265, 390, face), 265 * 390 / 2); // the dialog's background
    EXPECT_GT(count(129, 209, 242, 234, green), 10);       // "Save and run": its tick
    EXPECT_GT(count(129, 240, 242, 265, red), 10);         // "Save and quit": its cross
    EXPECT_GT(count(24, 209, 123, 234, blue), 10);         // "Reset settings": its arrow
    EXPECT_GT(count(25, 52, 220, 71, white), 1500);        // the device list's field
    EXPECT_GT(count(24, 24, 200, 120, dark), 100);         // the labels' text
    EXPECT_GT(count(25, 339, 36, 350, dark), 5);           // "Render shadows" is ticked
    EXPECT_EQ(count(25, 305, 36, 316, dark), 0);           // fullscreen is not
}

TEST_F(ProgramTest, KeyCommandsByExactCharacter) {
    Settings(KeyboardShadowsOn);
    Script("2 char p\n3 char d\n4 char s\n5 char P\n5 char D\n5 char S\n6 char x\n");
    TProgramResult result = Run({"--frames", "8"});
    ASSERT_EQ(result.ExitStatus, 0) << result.Stderr;
    EXPECT_TRUE(Stats()["paused"].get<bool>());
    EXPECT_TRUE(Stats()["debug_draw"].get<bool>());
    EXPECT_FALSE(Stats()["shadows"].get<bool>()); // in memory only:
    EXPECT_EQ(SettingsBytes(), KeyboardShadowsOn);
    EXPECT_EQ(Stats()["frames"], 8);

    // Escape before frame 4 closes the window: three frames were drawn.
    Script("2 char p\n4 char 27\n");
    result = Run({"--frames", "100"});
    ASSERT_EQ(result.ExitStatus, 0) << result.Stderr;
    EXPECT_EQ(Stats()["frames"], 3);
}

TEST_F(ProgramTest, RightDragOrbitsWithTheWrapAndTheWheelZooms) {
    Settings(KeyboardShadowsOn);
    Script("2 mousemove 500 400\n" // without the button: only remembered
           "3 mousedown right 500 400\n"
           "4 mousemove 504 400\n"  // 4 pixels right: +1 degree of yaw
           "5 mousemove 504 404\n"  // 4 pixels down: +1 degree of pitch
           "6 mousemove 10 404\n"   // within 15 pixels of the left edge: -123.5, then a wrap
           "7 mousemove 1000 404\n" // from the re-entry point 1007: -1.75
           "8 mouseup right 1000 404\n"
           "9 mousemove 200 200\n" // no button: nothing turns
           "10 wheel 240\n"
           // Moves while the orbit holds the pointer: 0.25 degrees per pixel the same way.
           "11 mousedown right 200 200\n"
           "12 mouserel 8 -12\n" // +2 yaw, -3 pitch
           "13 mouseup right 200 200\n"
           "14 mouserel 100 100\n"); // no button: nothing turns
    const TProgramResult result = Run({"--frames", "15"});
    ASSERT_EQ(result.ExitStatus, 0) << result.Stderr;
    const nlohmann::json camera = Stats()["camera"];
    EXPECT_FLOAT_EQ(camera["rotation"][0].get<float>(), 46.0f - 3.0f);
    EXPECT_FLOAT_EQ(camera["rotation"][1].get<float>(), 45.0f + 1.0f - 123.5f - 1.75f + 2.0f);
    EXPECT_FLOAT_EQ(camera["rotation"][2].get<float>(), 0.0f);
    EXPECT_FLOAT_EQ(camera["zoom"].get<float>(), -87.6f);
}

TEST_F(ProgramTest, FixedFrameTimeMakesRunsRepeatable) {
    Settings(KeyboardShadowsOn);
    Script(
        "3 hold PageUp Insert\n6 char p\n8 fkey F5\n9 char p\n12 release PageUp\n14 mousedown right 300 300\n"
        "15 mousemove 340 310\n");
    std::vector<nlohmann::json> runs;
    for (int run = 0; run < 2; ++run) {
        const TProgramResult result = Run({"--frames", "20", "--frame-ms", "16"});
        ASSERT_EQ(result.ExitStatus, 0) << result.Stderr;
        nlohmann::json stats = Stats();
        for (const char* timing : {"load_ms", "load_steps_ms", "frame_ms", "fps", "gl_renderer"})
            stats.erase(timing);
        stats["physics"].erase("step_ms_median");
        stats["physics"].erase("step_ms_p95");
        runs.push_back(stats);
    }
    // The figures include the tank's trace: name only what differs.
    EXPECT_TRUE(runs[0] == runs[1]) << nlohmann::json::diff(runs[0], runs[1]).dump().substr(0, 2000);
    EXPECT_EQ(runs[0]["frames"], 20);
    // Frames 1-5 owe 80 ms: 6 steps, 8 ms carried. Paused before frame 6: nothing owed, one
    // step from F5. From frame 9 on, 12 frames owe 192 + 8 ms: 16 steps.
    EXPECT_EQ(runs[0]["physics"]["steps"], 6 + 1 + 16);
}

TEST_F(ProgramTest, F12SavesTheNextFreeScreenshot) {
    Settings(KeyboardShadowsOn);
    std::ofstream(Folder / "vorkatt-0003.png") << "an earlier picture";
    Script("2 fkey F12\n");
    const TProgramResult result = Run({"--frames", "3"});
    ASSERT_EQ(result.ExitStatus, 0) << result.Stderr;
    ASSERT_TRUE(fs::exists(Folder / "vorkatt-0004.png"));
    const std::string command = "identify -format '%w %h' '" + (Folder / "vorkatt-0004.png").string() +
                                "' > '" + (Folder / "size.txt").string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    const Bytes size = ReadFileBytes(Folder / "size.txt");
    EXPECT_EQ(std::string(size.begin(), size.end()), "1024 768");
    EXPECT_EQ(ReadFileBytes(Folder / "vorkatt-0003.png").size(), 18u); // untouched
}

TEST_F(ProgramTest, AMissingFontIsNamedWithTheDebianPackageThatCarriesIt) {
    // A fontconfig set-up without any font folder: what a machine without the DejaVu packages sees.
    std::ofstream(Folder / "no-fonts.conf") << "<?xml version=\"1.0\"?>\n<fontconfig></fontconfig>\n";
    const std::string noFonts = "FONTCONFIG_FILE=" + (Folder / "no-fonts.conf").string();
    const std::string message =
        "font \"DejaVu Sans\" not found (install the Debian package fonts-dejavu-core)";
    Settings(KeyboardShadowsOff);
    TProgramResult result = Run({"--frames", "3"}, {noFonts});
    EXPECT_EQ(result.ExitStatus, 1);
    EXPECT_NE(result.Stderr.find(message), std::string::npos) << result.Stderr;

    std::filesystem::remove(Folder / "settings.dat"); // the dialog's font
    result = Run({"--frames", "3"}, {noFonts});
    EXPECT_EQ(result.ExitStatus, 1);
    EXPECT_NE(result.Stderr.find(message), std::string::npos) << result.Stderr;
}

TEST_F(ProgramTest, LaunchersArgumentsAreIgnoredWithAWarning) {
    Settings(KeyboardShadowsOn);
    const TProgramResult result = Run({"stray", "--frames", "2"});
    EXPECT_EQ(result.ExitStatus, 0) << result.Stderr;
    EXPECT_NE(result.Stderr.find("vorkatt: ignoring argument 'stray'"), std::string::npos) << result.Stderr;
    EXPECT_EQ(Windows(), TWindowList{"main"});
    EXPECT_EQ(Stats()["frames"], 2);
}

TEST_F(ProgramTest, BadCommandLinesAndScriptsAreUsageErrors) {
    TProgramResult result = RunProgram(Folder, {"--speed", "3"});
    EXPECT_EQ(result.ExitStatus, 2);
    EXPECT_NE(result.Stderr.find("unknown option '--speed'"), std::string::npos) << result.Stderr;
    EXPECT_NE(result.Stderr.find("usage: vorkatt"), std::string::npos) << result.Stderr;

    Script("1 char p\n2 jump high\n");
    result = RunProgram(Folder, {"--script", "script.txt"});
    EXPECT_EQ(result.ExitStatus, 2);
    EXPECT_NE(result.Stderr.find("script [script.txt] line 2: unknown verb 'jump'"), std::string::npos)
        << result.Stderr;
    EXPECT_FALSE(fs::exists(Folder / "settings.dat")); // nothing ran

    result = RunProgram(Folder, {"--help"});
    EXPECT_EQ(result.ExitStatus, 0);
    EXPECT_NE(result.Stdout.find("--frame-ms MS"), std::string::npos);
}
