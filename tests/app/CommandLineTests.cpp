// The command line: the two switches keep their exact rules, the scripted-run options take
// values, everything else is a usage error.
#include "app/CommandLine.h"

#include <gtest/gtest.h>

namespace {

// Puts a program name in front of the arguments, as a real argument vector has it; the Ignored
// expectations show that this first entry is never reported back.
TCommandLine Parse(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), "vorkatt");
    return ParseCommandLine(arguments);
}

} // namespace

// "-settings" counts only as the first argument, while "-fullscreen" is taken both first and last.
// Any other capitalisation is silently ignored, not an error.
TEST(CommandLine, SwitchesKeepTheirExactRules) {
    struct TCase {
        std::vector<std::string> Arguments;
        bool SettingsFirst, FullScreen;
    };
    const TCase cases[] = {
        {{}, false, false},
        {{"-settings"}, true, false},
        {{"-fullscreen", "-settings"}, false, true}, // second: ignored
        {{"-Settings"}, false, false},               // another spelling: ignored
        {{"-SETTINGS", "-FullScreen"}, false, false},
        {{"-settings", "--frames", "3", "-fullscreen"}, true, true},
    };
    for (const TCase& c : cases) {
        const TCommandLine line = Parse(c.Arguments);
        // PrintToString puts the failing case's arguments into the failure message.
        EXPECT_EQ(line.SettingsFirst, c.SettingsFirst) << ::testing::PrintToString(c.Arguments);
        EXPECT_EQ(line.FullScreen, c.FullScreen) << ::testing::PrintToString(c.Arguments);
    }
}

// Option values are accepted either as the next argument ("--frames 0") or after '='
// ("--frame-ms=16.5"). A frame count of 0 is valid.
TEST(CommandLine, ScriptedRunOptions) {
    const TCommandLine line = Parse(
        {"--frames", "0", "--frame-ms=16.5", "--script", "s.txt", "--screenshot=a.png", "--stats", "b.json"});
    EXPECT_EQ(line.Frames, 0);
    EXPECT_FLOAT_EQ(line.FrameMs.value(), 16.5f);
    EXPECT_EQ(line.ScriptFile, "s.txt");
    EXPECT_EQ(line.ScreenshotFile, "a.png");
    EXPECT_EQ(line.StatsFile, "b.json");
    EXPECT_TRUE(Parse({"--help"}).Help);
    EXPECT_FALSE(line.NoVsync);
    EXPECT_TRUE(Parse({"--no-vsync"}).NoVsync);
    EXPECT_EQ(Parse({"--record", "run.script"}).RecordFile, "run.script");
    // 250 is the largest frame time accepted; "--frame-ms 251" is a usage error.
    EXPECT_FLOAT_EQ(Parse({"--frame-ms", "250"}).FrameMs.value(), 250.0f); // the most a frame owes
}

// Single-dash and bare arguments that are not the two switches are collected in order rather than
// rejected. Values consumed by an option are not collected.
TEST(CommandLine, ArgumentsWithoutTwoDashesAreIgnored) {
    // What launchers pass: file names, their own switches, placeholders.
    const TCommandLine line =
        Parse({"stray", "-x", "%U", "--frames", "3", "/home/me/tank.png", "-fullscreen"});
    EXPECT_EQ(line.Ignored, (std::vector<std::string>{"stray", "-x", "%U", "/home/me/tank.png"}));
    EXPECT_EQ(line.Frames, 3);
    EXPECT_TRUE(line.FullScreen);
    EXPECT_TRUE(Parse({"-settings", "--stats", "b.json"}).Ignored.empty()); // values are not ignored
}

TEST(CommandLine, BadArgumentsAreUsageErrors) {
    // Each case is rejected: a missing or empty value, a negative or partly numeric frame count,
    // or a frame time that is zero, nan or above 250.
    const std::vector<std::string> bad[] = {
        {"--unknown"},       {"--frames"},          {"--frames", "-1"},    {"--frames", "2x"},
        {"--frame-ms", "0"}, {"--frame-ms", "nan"}, {"--frame-ms", "251"}, {"--frame-ms", "5000"},
        {"--script="},       {"--stats"},           {"--record"},          {"--record="},
    };
    for (const auto& arguments : bad)
        EXPECT_THROW(Parse(arguments), ECommandLineError) << ::testing::PrintToString(arguments);
    // The error text must name the unknown option exactly.
    try {
        Parse({"--speed", "3"});
        ADD_FAILURE() << "--speed was accepted";
    } catch (const ECommandLineError& error) {
        EXPECT_STREQ(error.what(), "unknown option '--speed'");
    }
}
