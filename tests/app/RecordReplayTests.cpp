// Recording and replaying a run: a run on the real clock (its frames take what they take, so
// the physics gets a different time every frame) with keys, a joystick, the turret, the pause
// and a single step, a drag, the wheel and a reset, recorded with --record; the recording
// replayed with --script must end in the same state, bit for bit, frame for frame.
#include "ProgramRun.h"

#include "base/FileBytes.h"
#include "input/Settings.h"
#include "support/AssetFiles.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <set>

namespace fs = std::filesystem;

namespace {

// The live run's input. The joystick is a virtual one of the script's; the settings choose it.
constexpr const char* LiveInput = "1 joystick 4 6 1 Record%20Pad\n"
                                  "20 hold PageUp Insert\n"
                                  "40 axis 1 -20000\n"
                                  "60 hold Home\n"
                                  "90 release Home\n"
                                  "100 button 4 1\n"
                                  "110 button 4 0\n"
                                  "120 release PageUp Insert\n"
                                  "130 char p\n"
                                  "135 fkey F5\n"
                                  "136 fkey F5 repeat\n"
                                  "140 char p\n"
                                  "150 mousemove 512 380\n"
                                  "150 mousedown left 512 380\n"
                                  "160 mousemove 600 300\n"
                                  "170 mouseup left 600 300\n"
                                  "175 mousedown right 512 380\n"
                                  "176 mouserel 12 -8\n"
                                  "177 mouserel -3 5\n"
                                  "178 mouseup right 512 380\n"
                                  "180 wheel -240\n"
                                  "190 char r\n"
                                  "200 axis 1 0\n"
                                  "200 hold PageDown\n"
                                  "215 unplug\n"
                                  "230 joystick 4 6 1 Record%20Pad\n"
                                  "235 axis 1 15000\n";

class RecordReplay : public ::testing::Test {
protected:
    void SetUp() override {
        const fs::path package = fs::path(VORKATT_BINARY_DIR) / "run" / "vorkatt.dat";
        ASSERT_TRUE(fs::exists(package)) << "the build makes build/run/vorkatt.dat";
        fs::copy_file(package, Scratch / "vorkatt.dat");
        WriteSettingsFile(false, false, true, "Record Pad", 1, 3, 4, 5, Scratch / "settings.dat");
        std::ofstream(Scratch / "live.script") << LiveInput;
    }
    nlohmann::json Run(const std::vector<std::string>& arguments, const std::string& statsFile) {
        std::vector<std::string> all = arguments;
        all.insert(all.end(), {"--stats", statsFile});
        const TProgramResult result = RunProgram(Scratch.Path, all, NoDrawingEnvironment(), 300);
        EXPECT_EQ(result.ExitStatus, 0) << result.Stderr;
        LastStderr = result.Stderr;
        const TBytes bytes = ReadFileBytes(Scratch / statsFile);
        return nlohmann::json::parse(bytes.begin(), bytes.end());
    }

    TScratchFolder Scratch;
    std::string LastStderr;
};

} // namespace

TEST_F(RecordReplay, ALiveRunReplaysBitForBit) {
    const nlohmann::json live =
        Run({"--frames", "260", "--script", "live.script", "--record", "run.script"}, "live.json");
    const nlohmann::json replayed = Run({"--script", "run.script"}, "replay.json");

    // The live frames really did get different times from the clock.
    std::set<std::string> times;
    std::ifstream recording(Scratch / "run.script");
    std::string text;
    for (std::string line; std::getline(recording, line);) {
        text += line + "\n";
        if (line.find(" time ") != std::string::npos)
            times.insert(line.substr(line.find(" time ")));
    }
    EXPECT_GT(times.size(), 10u) << "the clock gave nearly every frame the same time";
    // The joystick the settings chose went into the recording, with what it was moved to.
    EXPECT_NE(text.find(" joystick 4 6 1 Record%20Pad\n"), std::string::npos);
    EXPECT_NE(text.find("40 axis 1 -20000\n"), std::string::npos);
    EXPECT_NE(text.find("215 unplug\n"), std::string::npos);
    EXPECT_NE(text.find("176 mouserel 12 -8\n"), std::string::npos);

    EXPECT_EQ(replayed["frames"], live["frames"]);
    EXPECT_EQ(replayed["physics"]["steps"], live["physics"]["steps"]);
    EXPECT_EQ(replayed["tank"]["hull_matrix"], live["tank"]["hull_matrix"]);
    EXPECT_EQ(replayed["tank"]["turret_target_angle"], live["tank"]["turret_target_angle"]);
    EXPECT_EQ(replayed["camera"], live["camera"]);
    ASSERT_EQ(replayed["tank_trace"].size(), live["tank_trace"].size());
    for (std::size_t frame = 0; frame < live["tank_trace"].size(); ++frame)
        ASSERT_EQ(replayed["tank_trace"][frame], live["tank_trace"][frame]) << "frame " << frame + 1;
    // The drag, the turret and the joystick all reached the tank.
    bool dragged = false;
    for (const auto& sample : live["tank_trace"])
        dragged = dragged || !sample["dragged"].is_null();
    EXPECT_TRUE(dragged);
    EXPECT_NE(live["tank"]["turret_target_angle"], 0.0);
}

TEST_F(RecordReplay, ARecordingThatCannotBeWrittenIsOneMessageAndTheRunGoesOn) {
    const nlohmann::json stats =
        Run({"--frames", "30", "--frame-ms", "12", "--record", "no-such-folder/run.script"}, "stats.json");
    EXPECT_EQ(stats["frames"], 30);
    EXPECT_NE(LastStderr.find("no-such-folder/run.script cannot be written"), std::string::npos)
        << LastStderr;
}

TEST_F(RecordReplay, F9RecordsToTheNextFreeNumber) {
    WriteFileReplacing(Scratch / "vorkatt-0001.script", TBytes{'#', '\n'}); // never replaced
    std::ofstream(Scratch / "f9.script") << "10 fkey F9\n20 hold PageUp\n40 fkey F9\n";
    Run({"--frames", "60", "--frame-ms", "12", "--script", "f9.script"}, "stats.json");
    ASSERT_TRUE(fs::exists(Scratch / "vorkatt-0002.script"));
    EXPECT_EQ(ReadFileBytes(Scratch / "vorkatt-0001.script"), (TBytes{'#', '\n'}));
    std::ifstream recording(Scratch / "vorkatt-0002.script");
    const std::string text((std::istreambuf_iterator<char>(recording)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("20 hold 33"), std::string::npos) << text; // PageUp's key code
    EXPECT_EQ(text.find("fkey F9"), std::string::npos) << "the recording's own switch is not in it";
}

// A joystick plugged in during a run is opened when its name is the settings' device and drives
// the tank; pulled out, the tracks read it as centred (the command drops to 0), with no message.
TEST_F(RecordReplay, AJoystickPluggedInAndOutDuringARun) {
    std::ofstream(Scratch / "plug.script") << "50 joystick 4 6 1 Record%20Pad\n"
                                              "50 axis 1 -32767\n"
                                              "150 unplug\n"
                                              "200 joystick 4 6 1 Record%20Pad\n";
    const nlohmann::json stats =
        Run({"--frames", "260", "--frame-ms", "12", "--script", "plug.script"}, "stats.json");
    EXPECT_EQ(LastStderr.find("Error"), std::string::npos) << LastStderr;
    const auto left = [&](int frame) { return stats["tank_trace"][frame - 1]["tracks"][0].get<double>(); };
    EXPECT_EQ(left(49), 0.0);
    EXPECT_NE(left(100), 0.0) << "the joystick plugged in at frame 50 drives the left track";
    EXPECT_EQ(left(160), 0.0) << "pulled out: centred";
    EXPECT_EQ(left(250), 0.0) << "plugged in again: centred until moved";
}

// F11 and Alt+Enter switch borderless fullscreen during a run; the picture follows the size.
TEST_F(RecordReplay, F11SwitchesFullScreenAndThePictureFollows) {
    // A PNG's width and height stand big-endian at bytes 16 and 20.
    const auto pictureSize = [&](const char* file) {
        const TBytes png = ReadFileBytes(Scratch / file);
        const auto at = [&](std::size_t i) {
            return (png[i] << 24) | (png[i + 1] << 16) | (png[i + 2] << 8) | png[i + 3];
        };
        return std::pair(at(16), at(20));
    };
    std::ofstream(Scratch / "f11.script") << "3 fkey F11\n";
    Run({"--frames", "8", "--frame-ms", "12", "--script", "f11.script", "--screenshot", "full.png"},
        "stats.json");
    EXPECT_EQ(pictureSize("full.png"), std::pair(1280, 1024)) << "the test server's screen";
    std::ofstream(Scratch / "f11.script") << "3 fkey F11\n6 fkey F11\n";
    Run({"--frames", "8", "--frame-ms", "12", "--script", "f11.script", "--screenshot", "back.png"},
        "stats.json");
    EXPECT_EQ(pictureSize("back.png"), std::pair(1024, 768));
}
