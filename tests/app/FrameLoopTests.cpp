// The parts of the frame loop that need no window: the physics time debt, the camera's
// orbit with its cursor wrap, the wheel, the joystick match and the run figures.
#include "app/Camera.h"
#include "app/GLForm.h"
#include "app/PhysicsClock.h"
#include "app/RunStats.h"
#include "platform/Cursor.h"
#include "platform/Joystick.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>

TEST(PhysicsClock, FixedStepsWhileMoreThanOneStepIsOwed) {
    struct TCase {
        float Owed;
        int Steps;
        float Left;
    };
    const TCase cases[] = {
        {12.0f, 0, 12.0f}, {12.5f, 1, 0.5f}, {50.0f, 4, 2.0f}, {0.0f, 0, 0.0f}, {24.0f, 1, 12.0f}};
    for (const TCase& c : cases) {
        float clock = c.Owed;
        int calls = 0;
        EXPECT_EQ(PayPhysicsClock(clock, [&] { ++calls; }), c.Steps) << c.Owed;
        EXPECT_EQ(calls, c.Steps);
        EXPECT_FLOAT_EQ(clock, c.Left) << c.Owed;
    }
}

TEST(PhysicsClock, OneFrameOwesAtMostAQuarterSecond) {
    // Elapsed time of one frame, with the 11.5 ms a previous frame may leave: a fixed frame
    // time up to the cap is paid whole, a stall of 5 s or an hour as 250 ms.
    struct TCase {
        float Elapsed;
        int Steps;
    };
    const TCase cases[] = {{12.0f, 1},   {120.0f, 10},  {250.0f, 21},
                           {251.0f, 21}, {5000.0f, 21}, {3600000.0f, 21}};
    for (const TCase& c : cases) {
        float clock = 11.5f;
        OweFrameTime(clock, c.Elapsed);
        EXPECT_EQ(PayPhysicsClock(clock, [] {}), c.Steps) << c.Elapsed;
        EXPECT_LE(clock, PhysicsStepMs);
    }
}

TEST(PhysicsClock, TimeInsideAMessageBoxIsNotOwed) {
    // A clock that the "message box" moves on by 5 minutes, across the 32-bit wrap.
    std::uint32_t now = 0xFFFFFF00u;
    std::uint32_t lastFrameTime = now - 20; // the previous frame, 20 ms before the box opened
    OweNothingWhile(
        lastFrameTime, [&] { return now; }, [&] { now += 300000; });
    EXPECT_EQ(now - lastFrameTime, 20u); // the frame owes what it owed before the box
}

namespace {

class CameraTest : public ::testing::Test {
protected:
    void SetUp() override {
        UseScriptedCursor(true);
        Move(0, 500, 400); // without the button: only remembered
    }
    void TearDown() override { UseScriptedCursor(false); }
    // Puts the cursor at a screen position and sends the move.
    void Move(TShiftState shift, int x, int y) {
        SetCursorScreenPosition(x, y);
        CameraMouseMove(Camera, shift, Frame);
    }
    TScreenPoint Cursor() {
        TScreenPoint point;
        CursorScreenPosition(point.x, point.y);
        return point;
    }
    const TWindowFrame Frame{100, 50, 1024, 768};
    TCamera Camera; // at its start: rotation (45, 45, 0), zoom -90
    TVector3f& CameraRotation = Camera.CameraRotation;
    float& CameraZoom = Camera.CameraZoom;
};

} // namespace

TEST_F(CameraTest, RightDragTurnsAQuarterDegreePerPixel) {
    Move(ssRight, 504, 400);
    EXPECT_FLOAT_EQ(CameraRotation.y, 46.0f);
    Move(ssRight, 504, 404);
    EXPECT_FLOAT_EQ(CameraRotation.x, 46.0f);
    // Moving without the button only remembers the place: pressing it afterwards adds no jump.
    Move(ssLeft, 700, 600);
    Move(ssRight, 700, 600);
    EXPECT_FLOAT_EQ(CameraRotation.x, 46.0f);
    EXPECT_FLOAT_EQ(CameraRotation.y, 46.0f);
    EXPECT_FLOAT_EQ(CameraRotation.z, 0.0f);
}

TEST_F(CameraTest, CursorWrapsAtTheEdgesWithoutAJump) {
    struct TCase {
        int X, Y;               // where the drag goes
        int WrappedX, WrappedY; // where the cursor re-enters
    };
    const TCase cases[] = {
        {100 + 14, 400, 100 + 1024 - 17, 400}, // left margin 15
        {100 + 1024 - 14, 400, 100 + 17, 400}, // right margin 15
        {500, 50 + 34, 500, 50 + 768 - 17},    // top margin 35
        {500, 50 + 768 - 14, 500, 50 + 37},    // bottom margin 15
    };
    for (const TCase& c : cases) {
        Move(0, 500, 400);
        const TVector3f before = CameraRotation;
        Move(ssRight, c.X, c.Y);
        EXPECT_EQ(Cursor().x, c.WrappedX);
        EXPECT_EQ(Cursor().y, c.WrappedY);
        EXPECT_FLOAT_EQ(CameraRotation.y - before.y, (c.X - 500) * 0.25f);
        // A long vertical drag runs into the pitch's limits.
        EXPECT_FLOAT_EQ(CameraRotation.x, std::clamp(before.x + (c.Y - 400) * 0.25f, 2.0f, 89.0f));
        // The next move measures from the re-entry point.
        const TVector3f wrapped = CameraRotation;
        Move(ssRight, c.WrappedX + 4, c.WrappedY);
        EXPECT_FLOAT_EQ(CameraRotation.y - wrapped.y, 1.0f);
        EXPECT_FLOAT_EQ(CameraRotation.x, wrapped.x);
    }
    // Just inside the margins nothing wraps.
    Move(ssRight, 100 + 15, 50 + 35);
    EXPECT_EQ(Cursor().x, 115);
    EXPECT_EQ(Cursor().y, 85);
}

// The eye stays between 15 and 2000 units from the hull and looks down between 2 and 89
// degrees: nearer it would pass through the hull, lower under the terrain.
TEST_F(CameraTest, WheelAndDragStayWithinTheLimits) {
    CameraMouseWheel(Camera, 120);
    EXPECT_FLOAT_EQ(CameraZoom, -88.8f);
    CameraMouseWheel(Camera, -240);
    EXPECT_FLOAT_EQ(CameraZoom, -91.2f);
    for (int notch = 0; notch < 80; ++notch)
        CameraMouseWheel(Camera, 120);
    EXPECT_FLOAT_EQ(CameraZoom, -15.0f);
    CameraMouseWheel(Camera, -120 * 5000);
    EXPECT_FLOAT_EQ(CameraZoom, -2000.0f);

    Move(ssRight, 500, 400 + 300); // 75 degrees down from 45
    EXPECT_FLOAT_EQ(CameraRotation.x, 89.0f);
    Move(ssRight, 500, 400); // back up 75 degrees from the limit
    EXPECT_FLOAT_EQ(CameraRotation.x, 14.0f);
    Move(ssRight, 500, 300);
    EXPECT_FLOAT_EQ(CameraRotation.x, 2.0f);
}

TEST(LoadingJoystick, NameMatchesWithAsciiCaseIgnoredAndTheLowerIndexWins) {
    ASSERT_TRUE(JoystickInit());
    ASSERT_EQ(JoystickAttachVirtual("Other Pad", 2, 2, 0), 0);
    ASSERT_EQ(JoystickAttachVirtual("Game Pad \xC9", 2, 2, 0), 1);
    ASSERT_EQ(JoystickAttachVirtual("Game Pad \xC9", 4, 4, 0), 2);
    EXPECT_EQ(MatchingJoystickIndex("GAME pad \xC9"), 1);
    EXPECT_EQ(MatchingJoystickIndex("game pad \xE9"), -1); // only ASCII letters fold
    EXPECT_EQ(MatchingJoystickIndex("Game Pad"), -1);
    EXPECT_EQ(MatchingJoystickIndex("Keyboard (no analog controls)"), -1);
    while (JoystickCount() > 0)
        JoystickDetachVirtual(0);
    JoystickQuit();
}

TEST(RunStats, TimeSummaryStaysBoundedOverALongRun) {
    // An hour of physics steps (300,000) in a shuffled order: the summary keeps its sample
    // size, the exact count, total and largest, and percentiles near the true ones.
    std::vector<double> durations;
    for (int i = 1; i <= 300000; ++i)
        durations.push_back(i / 1000.0);
    std::uint32_t state = 12345;
    for (std::size_t i = durations.size() - 1; i > 0; --i) {
        state = state * 1664525u + 1013904223u;
        std::swap(durations[i], durations[state % (i + 1)]);
    }
    TTimeSummary summary;
    for (double ms : durations)
        summary.Add(ms);
    EXPECT_EQ(summary.SampleCount(), TTimeSummary::SampleSize);
    EXPECT_EQ(summary.Count(), 300000u);
    EXPECT_DOUBLE_EQ(summary.Max().value(), 300.0);
    EXPECT_NEAR(summary.Total(), 300000.0 * 300001.0 / 2000.0, 1e-3);
    EXPECT_NEAR(summary.Percentile(0.5).value(), 150.0, 6.0);  // 2 percentile points of 300 ms
    EXPECT_NEAR(summary.Percentile(0.95).value(), 285.0, 3.0); // 1 percentile point
    EXPECT_FALSE(TTimeSummary().Percentile(0.5));
    EXPECT_FALSE(TTimeSummary().Max());
}

TEST(RunStats, PercentilesByNearestRankAndTheJsonFields) {
    EXPECT_FALSE(Percentile({}, 0.5));
    EXPECT_EQ(Percentile({3, 1, 2}, 0.5), 2.0);
    std::vector<double> hundred;
    for (int i = 100; i >= 1; --i)
        hundred.push_back(i);
    EXPECT_EQ(Percentile(hundred, 0.95), 95.0);
    EXPECT_EQ(Percentile(hundred, 1.0), 100.0);

    TRunStats stats;
    stats.Frames = 3;
    for (double ms : {10, 20, 30})
        stats.FrameMs.Add(ms);
    for (double ms : {0.5, 0.25})
        stats.PhysicsStepMs.Add(ms);
    stats.Tank = TTankStats{};
    stats.Tank->HullMatrix[12] = -150.0f;
    nlohmann::json json = nlohmann::json::parse(StatsJson(stats));
    EXPECT_EQ(json["frames"], 3);
    EXPECT_TRUE(json["load_ms"].is_null());
    EXPECT_EQ(json["load_steps_ms"], nlohmann::json::array());
    EXPECT_TRUE(json["terrain_triangles"].is_null());
    EXPECT_EQ(json["frame_ms"]["median"], 20.0);
    EXPECT_EQ(json["frame_ms"]["max"], 30.0);
    EXPECT_DOUBLE_EQ(json["fps"].get<double>(), 50.0);
    EXPECT_EQ(json["physics"]["steps"], 2);
    EXPECT_EQ(json["physics"]["step_ms_median"], 0.25);
    EXPECT_EQ(json["tank"]["hull_matrix"].size(), 16u);
    EXPECT_EQ(json["tank"]["hull_matrix"][12], -150.0);
    for (const char* field : {"turret_current_angle", "turret_target_angle", "left_speed", "right_speed",
                              "left_measured", "right_measured"})
        EXPECT_TRUE(json["tank"].contains(field)) << field;

    // The loading steps in their order, as [name, ms] pairs.
    stats.LoadSteps = {{"window", 120.5}, {"package", 0.5}, {"first frame", 30.0}};
    stats.TerrainTriangles = 14318;
    json = nlohmann::json::parse(StatsJson(stats));
    EXPECT_EQ(json["load_steps_ms"],
              nlohmann::json::parse(R"([["window", 120.5], ["package", 0.5], ["first frame", 30.0]])"));
    EXPECT_EQ(json["terrain_triangles"], 14318);
}
