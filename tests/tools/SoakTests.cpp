// The soak script generator, read back through the program's own script reader, and the soak
// checker on small hand-made traces whose figures follow from their construction.
#include "app/Script.h"
#include "tools/SoakCheck.h"
#include "tools/SoakScript.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <functional>
#include <map>
#include <ostream>

namespace {

constexpr int HourFrames = 30000; // 60 minutes of 120 ms frames

TEST(SoakScript, SameSeedSameScriptAndTheProgramReadsIt) {
    const std::string script = GenerateSoakScript({.Seed = 7, .Frames = HourFrames, .FrameMs = 120.0f});
    EXPECT_EQ(script, GenerateSoakScript({.Seed = 7, .Frames = HourFrames, .FrameMs = 120.0f}));
    EXPECT_NE(script, GenerateSoakScript({.Seed = 8, .Frames = HourFrames, .FrameMs = 120.0f}));
    const std::vector<TScriptCommand> commands = ParseScript(script, "soak.script");
    ASSERT_FALSE(commands.empty());
    EXPECT_GE(commands.front().Frame, 1);
    EXPECT_LE(commands.back().Frame, HourFrames);
    // Durations are simulated time: at 12 ms frames the same hour's script is ten times longer.
    const std::vector<TScriptCommand> fine =
        ParseScript(GenerateSoakScript({.Seed = 7, .Frames = 10 * HourFrames, .FrameMs = 12.0f}), "fine");
    EXPECT_GT(fine.back().Frame, 9 * HourFrames);
}

// Replays the script's mouse and keys the way the program takes them, for each seed.
class SoakScriptInput : public testing::TestWithParam<std::uint64_t> {};

TEST_P(SoakScriptInput, DragsOrbitsAndZoomStayUsableAndEveryInputKindOccurs) {
    const std::vector<TScriptCommand> commands = ParseScript(
        GenerateSoakScript({.Seed = GetParam(), .Frames = HourFrames, .FrameMs = 120.0f}), "soak");
    bool left = false, right = false;
    const TScriptCommand* previous = nullptr;
    float zoom = -90.0f;
    std::map<std::string, int> seen;
    for (const TScriptCommand& command : commands) {
        const std::string where = "line " + std::to_string(command.Line);
        switch (command.Verb) {
        case TScriptVerb::MouseDown:
            // One button at a time: a right press would end a drag, a second left press would
            // grab elsewhere.
            EXPECT_FALSE(left || right) << where;
            (command.RightButton ? right : left) = true;
            // Moved there first: the camera measures an orbit from the last move.
            ASSERT_NE(previous, nullptr);
            EXPECT_EQ(previous->Verb, TScriptVerb::MouseMove) << where;
            EXPECT_EQ(previous->X, command.X) << where;
            EXPECT_EQ(previous->Y, command.Y) << where;
            if (!command.RightButton) {
                // On the tank, which the camera keeps in the middle of the picture.
                EXPECT_NEAR(command.X, 512, 16) << where;
                EXPECT_NEAR(command.Y, 384, 20) << where;
            }
            ++seen[command.RightButton ? "orbit" : "drag"];
            break;
        case TScriptVerb::MouseUp:
            EXPECT_TRUE(command.RightButton ? right : left) << where;
            (command.RightButton ? right : left) = false;
            break;
        case TScriptVerb::MouseMove:
            // Clear of the 15 and 35 pixel margins where an orbit wraps the cursor.
            EXPECT_GE(command.X, 16) << where;
            EXPECT_LE(command.X, 1024 - 16) << where;
            EXPECT_GE(command.Y, 36) << where;
            EXPECT_LE(command.Y, 768 - 16) << where;
            break;
        case TScriptVerb::Wheel:
            zoom += 0.01f * static_cast<float>(command.WheelDelta);
            EXPECT_LE(zoom, -40.0f) << where; // the tank stays in front of the camera
            EXPECT_GE(zoom, -160.0f) << where;
            ++seen["wheel"];
            break;
        case TScriptVerb::Char:
            ++seen[std::string("char ") + command.Character];
            break;
        case TScriptVerb::FunctionKey:
            ++seen["fkey"];
            break;
        case TScriptVerb::Hold:
            for (int key : command.Keys)
                ++seen["key " + std::to_string(key)];
            break;
        case TScriptVerb::Release:
            break;
        default: // the verbs of recordings: times, joysticks, the close request
            ADD_FAILURE() << where << ": a soak script is typed input only";
            break;
        }
        previous = &command;
    }
    // PageUp, PageDown, End, Home, Insert, Delete, Space by virtual-key code.
    for (const char* kind : {"drag", "orbit", "wheel", "char r", "key 33", "key 34", "key 35", "key 36",
                             "key 45", "key 46", "key 32"})
        EXPECT_GT(seen[kind], 0) << kind;
    EXPECT_GE(seen["drag"], 30); // about one every minute and a half
    EXPECT_GE(seen["char r"], 10);
    // The gun ('F', 70) fires in bursts and crates drop, several times an hour.
    EXPECT_GE(seen["key 70"], 10);
    EXPECT_GE(seen["char b"], 10);
    // The switches come in pairs, so the run ends as it started.
    for (const char* kind : {"char d", "char s", "char p"})
        EXPECT_EQ(seen[kind] % 2, 0) << kind;
}

INSTANTIATE_TEST_SUITE_P(Seeds, SoakScriptInput, testing::Values(1u, 2u, 3u));

// A tank crossing flat ground at 10 units/s along x, one sample per 100 ms frame, one unit
// above the ground, joints 0.01 apart.
nlohmann::json CleanRun(int frames) {
    nlohmann::json stats;
    stats["frames"] = frames;
    stats["camera"] = {{"rotation", {45, 45, 0}}, {"zoom", -90}};
    stats["tank"] = {{"hull_matrix", std::vector<float>(16, 0.0f)}, {"left_speed", 0}};
    nlohmann::json& trace = stats["tank_trace"] = nlohmann::json::array();
    for (int i = 0; i < frames; ++i)
        trace.push_back({{"position", {1.0 * i, 1.0, 0.0}},
                         {"velocity", {10.0, 0.0, 0.0}},
                         {"forward", {1.0, 0.0, 0.0}},
                         {"turret", {0.1 * i, 0.1 * i}},
                         {"tracks", {19.2, 19.2}},
                         {"joint_separation", 0.01},
                         {"ground", 0.0},
                         {"dragged", nullptr}});
    return stats;
}

TEST(SoakCheck, CleanRunFiguresFollowFromTheTrace) {
    const TSoakFigures figures = CheckSoakStats(CleanRun(50), 100.0);
    EXPECT_EQ(figures.Violations, 0);
    EXPECT_EQ(figures.Frames, 50);
    EXPECT_DOUBLE_EQ(figures.Distance, 49.0);
    EXPECT_DOUBLE_EQ(figures.FarthestFromStart, 49.0);
    EXPECT_DOUBLE_EQ(figures.TopSpeed, 10.0);
    EXPECT_DOUBLE_EQ(figures.MinAboveGround, 1.0);
    EXPECT_DOUBLE_EQ(figures.MaxJointSeparation, 0.01);
    EXPECT_DOUBLE_EQ(figures.TurretMax, 4.9);
    EXPECT_EQ(figures.Resets, 0);
    EXPECT_EQ(figures.FramesOffTerrain, 0);
    EXPECT_NE(SoakReport(figures).find("no violations"), std::string::npos);
}

struct TSoakCase {
    const char* Name;
    std::function<void(nlohmann::json&)> Change; // applied to a clean run of 20 frames
    int Violations;
    const char* Message; // in the first violation
};

// A failing case shows its name, not the bytes of its lambda.
void PrintTo(const TSoakCase& soakCase, std::ostream* out) {
    *out << soakCase.Name;
}

class SoakCheckCases : public testing::TestWithParam<TSoakCase> {};

TEST_P(SoakCheckCases, ViolationsAndTheirLimits) {
    nlohmann::json stats = CleanRun(20);
    GetParam().Change(stats);
    const TSoakFigures figures = CheckSoakStats(stats, 100.0);
    EXPECT_EQ(figures.Violations, GetParam().Violations);
    if (GetParam().Violations > 0) {
        ASSERT_FALSE(figures.FirstViolations.empty());
        EXPECT_NE(figures.FirstViolations[0].find(GetParam().Message), std::string::npos)
            << figures.FirstViolations[0];
        EXPECT_NE(SoakReport(figures).find(GetParam().Message), std::string::npos);
    }
}

nlohmann::json& Sample(nlohmann::json& stats, int frame) {
    return stats["tank_trace"][static_cast<std::size_t>(frame - 1)];
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SoakCheckCases,
    testing::Values(
        // The program writes NaN and infinities as null.
        TSoakCase{"NaNPosition", [](nlohmann::json& s) { Sample(s, 5)["position"][1] = nullptr; }, 1,
                  "frame 5: NaN in position"},
        TSoakCase{"NaNInTwoFields",
                  [](nlohmann::json& s) {
                      Sample(s, 7)["velocity"][0] = nullptr;
                      Sample(s, 7)["joint_separation"] = nullptr;
                  },
                  1, "frame 7: NaN in velocity, joint_separation"},
        TSoakCase{"NaNInEndState", [](nlohmann::json& s) { s["tank"]["hull_matrix"][13] = nullptr; }, 1,
                  "the tank's hull_matrix is NaN"},
        TSoakCase{"SeparationAtTheLimit", [](nlohmann::json& s) { Sample(s, 3)["joint_separation"] = 0.5; },
                  1, "frame 3: joint pivots 0.500 units apart"},
        TSoakCase{"SeparationUnderTheLimit",
                  [](nlohmann::json& s) { Sample(s, 3)["joint_separation"] = 0.49; }, 0, ""},
        TSoakCase{"HullSunkTooDeep", [](nlohmann::json& s) { Sample(s, 9)["ground"] = 2.01; }, 1,
                  "frame 9: the hull is 1.01 units below the terrain surface"},
        TSoakCase{"HullSunkWithinALimit", [](nlohmann::json& s) { Sample(s, 9)["ground"] = 1.99; }, 0, ""},
        TSoakCase{"OffTheTerrainIsNoViolation", [](nlohmann::json& s) { Sample(s, 9)["ground"] = nullptr; },
                  0, ""},
        TSoakCase{"PlaygroundAtItsLimits",
                  [](nlohmann::json& s) {
                      s["props"] = 64;
                      s["shells"] = 16;
                      s["shots"] = 300;
                  },
                  0, ""},
        TSoakCase{"TooManyProps", [](nlohmann::json& s) { s["props"] = 65; }, 1, "65 props (at most 64)"},
        TSoakCase{"TooManyShells",
                  [](nlohmann::json& s) {
                      s["shells"] = 17;
                      s["shots"] = 40;
                  },
                  1, "17 shells (at most 16)"},
        TSoakCase{"ShellsThatWereNeverFired",
                  [](nlohmann::json& s) {
                      s["shells"] = 3;
                      s["shots"] = 2;
                  },
                  1, "3 shells but only 2 shots"},
        TSoakCase{"TraceShorterThanTheRun", [](nlohmann::json& s) { s["frames"] = 21; }, 1,
                  "the run drew 21 frames but its trace has 20 samples"}),
    [](const testing::TestParamInfo<TSoakCase>& info) { return std::string(info.param.Name); });

TEST(SoakCheck, ResetsDragsAndTheTerrainEdgeAreCountedNotJudged) {
    nlohmann::json stats = CleanRun(20);
    // A reset after frame 10: the hull jumps back to x = 0 and goes on from there.
    for (int frame = 11; frame <= 20; ++frame)
        Sample(stats, frame)["position"][0] = frame - 11.0;
    for (int frame : {3, 4, 5})
        Sample(stats, frame)["dragged"] = "turret";
    Sample(stats, 6)["dragged"] = "hull"; // a second grab without a frame between
    Sample(stats, 15)["dragged"] = "left_track";
    Sample(stats, 20)["ground"] = nullptr;
    Sample(stats, 12)["ground"] = 1.5; // 0.5 units under the surface
    const TSoakFigures figures = CheckSoakStats(stats, 100.0);
    EXPECT_EQ(figures.Violations, 0);
    EXPECT_EQ(figures.Resets, 1);
    EXPECT_DOUBLE_EQ(figures.Distance, 9.0 + 9.0);
    EXPECT_DOUBLE_EQ(figures.FarthestFromStart, 9.0);
    EXPECT_EQ(figures.Drags, 3);
    EXPECT_EQ(figures.FramesDragged, 5);
    EXPECT_EQ(figures.DraggedParts.at("turret"), 3);
    EXPECT_EQ(figures.FramesOffTerrain, 1);
    EXPECT_DOUBLE_EQ(figures.MinAboveGround, -0.5);
    EXPECT_EQ(figures.MinAboveGroundFrame, 12);
}

TEST(SoakCheck, FiguresThatAreNotARunsAreAnErrorNamingTheFrame) {
    EXPECT_THROW(CheckSoakStats(nlohmann::json::array(), 100.0), ESoakStatsError);
    nlohmann::json noTrace = CleanRun(3);
    noTrace.erase("tank_trace");
    EXPECT_THROW(CheckSoakStats(noTrace, 100.0), ESoakStatsError);
    const std::pair<const char*, nlohmann::json> broken[] = {
        {"'position' is not 3 numbers", {1.0, 2.0}},
        {"'position' is not a number", {1.0, "high", 0.0}},
        {"'position' is missing", nullptr},
    };
    for (const auto& [message, position] : broken) {
        nlohmann::json stats = CleanRun(3);
        if (position.is_null())
            Sample(stats, 2).erase("position");
        else
            Sample(stats, 2)["position"] = position;
        try {
            CheckSoakStats(stats, 100.0);
            ADD_FAILURE() << message;
        } catch (const ESoakStatsError& error) {
            EXPECT_NE(std::string(error.what()).find(std::string("frame 2: ") + message), std::string::npos)
                << error.what();
        }
    }
}

} // namespace
