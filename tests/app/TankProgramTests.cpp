// The demo driven the way a user drives it: the real program on the generated package, input
// from scripts, fixed 12 ms frames (so every run ends in the same state), the tank's per-frame
// trace from --stats. Runs that only need the physics use Mesa's no-op driver (every GL call
// is still made, nothing is drawn), which keeps them fast; the pictures use the real one.
//
// With 12 ms frames each frame runs exactly one physics step, so frame differences in the
// trace are step differences.
#include "ProgramRun.h"

#include "base/FileBytes.h"
#include "input/ControlInput.h"
#include "render/glOverlay.h"
#include "support/AssetFiles.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>

namespace fs = std::filesystem;

namespace {

constexpr double FrameSeconds = 0.012;
constexpr int Width = 1024, Height = 768;
// The tank lands within the first second; after 170 frames it has settled.
constexpr int Landed = 170;

struct TSample {
    double Position[3], Velocity[3], Forward[3];
    double TurretCurrent, TurretTarget;
    double JointSeparation;
    double Ground; // NaN off the terrain
};

double Speed(const TSample& s) {
    return std::hypot(s.Velocity[0], s.Velocity[1], s.Velocity[2]);
}
// Speed along the hull's forward axis (towards the gun at rest).
double ForwardSpeed(const TSample& s) {
    return s.Velocity[0] * s.Forward[0] + s.Velocity[1] * s.Forward[1] + s.Velocity[2] * s.Forward[2];
}
// Heading in degrees about the vertical axis, positive turning left (counter-clockwise from above).
double Heading(const TSample& s) {
    return std::atan2(-s.Forward[0], -s.Forward[2]) * 180.0 / M_PI;
}

class TankProgram : public ::testing::Test {
protected:
    void SetUp() override {
        const fs::path package = fs::path(VORKATT_BINARY_DIR) / "run" / "vorkatt.dat";
        ASSERT_TRUE(fs::exists(package)) << "the build makes build/run/vorkatt.dat";
        fs::copy_file(package, Scratch / "vorkatt.dat");
        UseShadows(false);
    }

    void UseShadows(bool on) {
        // FullScreen false, Shadows, keyboard.
        WriteFileReplacing(Scratch / "settings.dat",
                           TBytes{0x08, static_cast<std::uint8_t>(on ? 0x09 : 0x08), 0x02, 0x0A});
    }

    // Runs `frames` frames with the script; fills Stats and Trace (one sample per frame).
    void Run(int frames, const std::string& script, bool drawing = false,
             const std::string& screenshot = {}) {
        std::ofstream(Scratch / "script.txt") << script;
        std::vector<std::string> arguments = {"--frames", std::to_string(frames), "--frame-ms", "12",
                                              "--script", "script.txt",           "--stats",    "stats.json"};
        if (!screenshot.empty())
            arguments.insert(arguments.end(), {"--screenshot", screenshot});
        const std::vector<std::string> environment = drawing ? std::vector<std::string>{} : NoDrawingEnvironment();
        // Thousands of frames: the sanitizer build needs minutes for them.
        const TProgramResult result = RunProgram(Scratch.Path, arguments, environment, 900);
        ASSERT_EQ(result.ExitStatus, 0) << result.Stderr;
        const TBytes bytes = ReadFileBytes(Scratch / "stats.json");
        Stats = nlohmann::json::parse(bytes.begin(), bytes.end());
        Trace.clear();
        for (const auto& entry : Stats["tank_trace"]) {
            TSample s{};
            for (int k = 0; k < 3; ++k) {
                s.Position[k] = entry["position"][k];
                s.Velocity[k] = entry["velocity"][k];
                s.Forward[k] = entry["forward"][k];
            }
            s.TurretCurrent = entry["turret"][0];
            s.TurretTarget = entry["turret"][1];
            s.JointSeparation = entry["joint_separation"];
            s.Ground = entry["ground"].is_null() ? NAN : entry["ground"].get<double>();
            Trace.push_back(s);
        }
        ASSERT_EQ(Trace.size(), static_cast<std::size_t>(frames));
    }

    // The sample after frame n's steps (frames count from 1).
    const TSample& At(int frame) const { return Trace.at(static_cast<std::size_t>(frame - 1)); }

    // Heading change from frame a to frame b, unwrapped frame by frame.
    double Turn(int a, int b) const {
        double total = 0;
        for (int f = a + 1; f <= b; ++f) {
            double d = Heading(At(f)) - Heading(At(f - 1));
            d -= 360.0 * std::round(d / 360.0);
            total += d;
        }
        return total;
    }
    double MaxSpeed(int a, int b) const {
        double most = 0;
        for (int f = a; f <= b; ++f)
            most = std::max(most, Speed(At(f)));
        return most;
    }
    // The first frame in [a, b] whose speed is below `speed`, or 0.
    int FirstBelow(int a, int b, double speed) const {
        for (int f = a; f <= b; ++f)
            if (Speed(At(f)) < speed)
                return f;
        return 0;
    }
    // Seconds from frame a to frame b.
    static double Seconds(int a, int b) { return (b - a) * FrameSeconds; }

    TScratchFolder Scratch;
    nlohmann::json Stats;
    std::vector<TSample> Trace;
};

// Frames of the straight run: 3 s at rest after landing, Page Up + Insert for 10 s, released for
// 3 s, then held again for 3 s and Space pressed for 1 s with the keys still held.
constexpr int RestEnd = Landed + 250, CruiseEnd = RestEnd + 833, CoastEnd = CruiseEnd + 250,
              SpaceStart = CoastEnd + 250, SpaceEnd = SpaceStart + 83;

TEST_F(TankProgram, RestsDrivesStraightHoldsTheSpeedLimitAndBothBrakesStopIt) {
    // The drive runs straight ahead for half a kilometre: without the playground, whose crate
    // wall stands in its way.
    Scratch.Write("vorkatt.dat", PackageWithoutPlayground(Scratch / "vorkatt.dat"));
    const std::string script = std::to_string(RestEnd + 1) + " hold PageUp Insert\n" +
                               std::to_string(CruiseEnd + 1) + " release PageUp Insert\n" +
                               std::to_string(CoastEnd + 1) + " hold PageUp Insert\n" +
                               std::to_string(SpaceStart + 1) + " hold Space\n";
    Run(SpaceEnd, script);

    // At rest with no input, 3 s after landing.
    const double restSpeed = MaxSpeed(Landed + 1, RestEnd);
    EXPECT_LT(restSpeed, 0.05);

    // 5 s of both tracks forward: along the hull's own -z, where the gun points.
    const TSample& start = At(RestEnd);
    const TSample& fiveSeconds = At(RestEnd + 417);
    double forward = 0;
    for (int k = 0; k < 3; ++k)
        forward += (fiveSeconds.Position[k] - start.Position[k]) * start.Forward[k];
    EXPECT_GE(forward, 60.0);
    EXPECT_LT(std::fabs(Turn(RestEnd, RestEnd + 417)), 5.0);

    // 10 s: never past the speed limit by more than one step's drive, no step loses more than
    // 15 units/s, the heading holds.
    double largestLoss = 0, slowestAfterFiveSeconds = 1e9;
    for (int f = RestEnd + 1; f <= CruiseEnd; ++f) {
        largestLoss = std::max(largestLoss, ForwardSpeed(At(f - 1)) - ForwardSpeed(At(f)));
        if (f > RestEnd + 417)
            slowestAfterFiveSeconds = std::min(slowestAfterFiveSeconds, ForwardSpeed(At(f)));
    }
    const double fastest = MaxSpeed(RestEnd, CruiseEnd);
    EXPECT_LT(fastest, 91.0);
    EXPECT_LT(largestLoss, 15.0);
    // After 4 s the tank leaves the start plateau for the hills, hops over their crests and
    // lands one track before the other, and its heading wanders: driven 10 s from 20 start
    // headings over the generated terrain in the physics tests, it changed by 4.5 degrees on
    // average, up to 17 (this run: 4.7).
    EXPECT_LT(std::fabs(Turn(RestEnd, CruiseEnd)), 10.0);
    // Over the generated hills the climbs take more than the drive gives, so the tank does not
    // reach the limit there within 10 s (on flat ground it holds 80..90: see the physics tests);
    // it keeps most of its speed. This run is one sample of a chaotic drive (59.5 units/s at
    // the slowest): from the 20 start headings of the physics tests the slowest lies between
    // 49 and 77, 62 on average, and each heading is held to the floor checked here.
    EXPECT_GT(slowestAfterFiveSeconds, 45.0);

    // Released: the holding brake stops it within 3 s.
    const double released = Speed(At(CruiseEnd));
    const int stopped = FirstBelow(CruiseEnd + 1, CoastEnd, 1.0);
    EXPECT_NE(stopped, 0) << "still " << Speed(At(CoastEnd)) << " units/s after 3 s";

    // Space at speed, the keys still held: stopped within 1 s.
    const double braked = Speed(At(SpaceStart));
    EXPECT_GT(braked, 30.0);
    const int spaceStopped = FirstBelow(SpaceStart + 1, SpaceEnd, 1.0);
    EXPECT_NE(spaceStopped, 0) << "still " << Speed(At(SpaceEnd)) << " units/s after 1 s of Space";

    std::printf(
        "at rest: largest speed %.4f units/s over 3 s\n"
        "Page Up + Insert: %.1f units forward in 5 s, heading change %.2f degrees; 10 s: up to %.1f "
        "units/s, at least %.1f after 5 s, largest loss in one step %.2f, heading change %.2f degrees\n"
        "released at %.1f units/s: below 1 after %.2f s; Space at %.1f units/s: below 1 after %.2f s\n",
        restSpeed, forward, Turn(RestEnd, RestEnd + 417), fastest, slowestAfterFiveSeconds, largestLoss,
        Turn(RestEnd, CruiseEnd), released, stopped ? Seconds(CruiseEnd, stopped) : -1.0, braked,
        spaceStopped ? Seconds(SpaceStart, spaceStopped) : -1.0);
}

// Frames of the turning run: pause for frame 1 (its sample is the start pose), land, Page Up +
// Delete for 3 s, Page Down + Insert for 3 s, Home for 2 s, then pause and 'r'.
constexpr int LeftStart = Landed, LeftEnd = LeftStart + 250, RightStart = LeftEnd + 50,
              RightEnd = RightStart + 250, HomeStart = RightEnd + 50, HomeEnd = HomeStart + 167,
              Settled = HomeEnd + 100, ResetAt = Settled + 1, TurnRunEnd = ResetAt + 5;

TEST_F(TankProgram, TurnsOnTheSpotBothWaysTurnsTheTurretAndResets) {
    const auto at = [](int frame, const std::string& command) {
        return std::to_string(frame) + " " + command + "\n";
    };
    Run(TurnRunEnd, at(1, "char p") + at(2, "char p") + at(LeftStart + 1, "hold PageUp Delete") +
                        at(LeftEnd + 1, "release PageUp Delete") +
                        at(RightStart + 1, "hold PageDown Insert") +
                        at(RightEnd + 1, "release PageDown Insert") + at(HomeStart + 1, "hold Home") +
                        at(HomeEnd + 1, "release Home") + at(Settled, "char p") + at(ResetAt, "char r"));

    // The left track's body lies at +x, the hull's right-hand side seen along the gun (the keys'
    // right column drives the right-hand track): Page Up + Delete turns the tank to the left,
    // counter-clockwise seen from above; Page Down + Insert the other way.
    const double left = Turn(LeftStart, LeftEnd), right = Turn(RightStart, RightEnd);
    EXPECT_GT(left, 90.0);
    EXPECT_LT(right, -90.0);
    double separation = 0;
    for (int f = LeftStart; f <= RightEnd; ++f)
        separation = std::max(separation, At(f).JointSeparation);
    EXPECT_LT(separation, 0.5);

    // Home: the target grows by the turret rate times each frame's 1.2 hundredths of a
    // second; the turret follows it.
    const double expectedTarget = (HomeEnd - HomeStart) * TurretRatePerHundredth * 1.2;
    EXPECT_NEAR(At(HomeEnd).TurretTarget, expectedTarget, 1e-4);
    EXPECT_NEAR(At(Settled).TurretCurrent, At(Settled).TurretTarget, 0.05);

    // 'r' while paused: the hull is back at the start pose exactly.
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(At(TurnRunEnd).Position[k], At(1).Position[k]) << k;
        EXPECT_EQ(At(TurnRunEnd).Forward[k], At(1).Forward[k]) << k;
    }
    std::printf("turns on the spot in 3 s: Page Up + Delete %.1f degrees, Page Down + Insert %.1f degrees; "
                "largest pivot separation %.4f; turret target %.4f rad after 2 s of Home, current %.4f one "
                "second later\n",
                left, right, separation, At(HomeEnd).TurretTarget, At(Settled).TurretCurrent);
}

// A recording's frame gives the controls at most what the physics may owe for a frame (250 ms,
// 25 hundredths): a crafted "time 12 1000000" once turned the turret's target by 9,000 rad in
// one frame with Home held, and the hull spun under the reaction.
TEST_F(TankProgram, ARecordedFrameGivesTheControlsAtMostAQuarterSecond) {
    Run(4, "1 hold Home\n2 time 12 1000000\n3 time 5000 25\n4 time 12 0.5\n");
    const double perHundredth = TurretRatePerHundredth;
    EXPECT_NEAR(At(1).TurretTarget, 1.2 * perHundredth, 1e-6);
    EXPECT_NEAR(At(2).TurretTarget - At(1).TurretTarget, 25 * perHundredth, 1e-5);
    EXPECT_NEAR(At(3).TurretTarget - At(2).TurretTarget, 25 * perHundredth, 1e-5);
    EXPECT_NEAR(At(4).TurretTarget - At(3).TurretTarget, 0.5 * perHundredth, 1e-6);
}

TEST_F(TankProgram, DraggingTheTankUpLiftsItAndReleasingLetsItFallBack) {
    // The camera follows the hull, which stays in the middle of the picture; a press on its
    // rear deck picks the hull, and moving the cursor far up pulls it up.
    const std::string script = "200 mousemove 600 410\n200 mousedown left 600 410\n201 mousemove 600 300\n"
                               "202 mousemove 600 40\n320 mouseup left 600 40\n";
    Run(560, script);
    const double rest = At(199).Position[1];
    double highest = rest;
    for (int f = 200; f <= 320; ++f)
        highest = std::max(highest, At(f).Position[1]);
    EXPECT_GT(highest, rest + 10.0);
    EXPECT_GT(At(320).Position[1], At(260).Position[1]) << "still rising while held";
    EXPECT_NEAR(At(560).Position[1], rest, 0.5) << "back on the ground";
    EXPECT_LT(Speed(At(560)), 0.5);
    std::printf("dragged up from %.2f to %.2f while held; %.2f three seconds after release\n", rest, highest,
                At(560).Position[1]);
}

// ---- Pictures ----

const std::uint8_t* Pixel(const TBytes& rgba, int x, int y) {
    return &rgba[(std::size_t(y) * Width + x) * 4];
}
int Luminance(const std::uint8_t* p) {
    return (299 * p[0] + 587 * p[1] + 114 * p[2]) / 1000;
}
// The tank and the ground around it, at the start pose after landing.
bool NearTank(int x, int y) {
    return x > 280 && x < 760 && y > 180 && y < 580;
}

class TankPicture : public TankProgram {
protected:
    TBytes Picture(bool shadows, const std::string& script = {}, int frames = Landed - 50) {
        UseShadows(shadows);
        Run(frames, script, true, "shot.png");
        TBytes rgba = ImageMagickRGBA(Scratch / "shot.png");
        EXPECT_EQ(rgba.size(), std::size_t(Width) * Height * 4);
        rgba.resize(std::size_t(Width) * Height * 4);
        return rgba;
    }
};

TEST_F(TankPicture, ShadowsDarkenTheGroundUnderTheTankAndNothingElse) {
    // The tank's shadow alone: without the playground, whose props cast shadows of their own.
    Scratch.Write("vorkatt.dat", PackageWithoutPlayground(Scratch / "vorkatt.dat"));
    const TBytes off = Picture(false);
    const TBytes on = Picture(true);
    int darkerNear = 0, darkerFar = 0, changedFar = 0, far = 0;
    for (int y = 0; y < Height; ++y)
        for (int x = 0; x < Width; ++x) {
            const int drop = Luminance(Pixel(off, x, y)) - Luminance(Pixel(on, x, y));
            if (NearTank(x, y)) {
                darkerNear += drop > 20 ? 1 : 0;
            } else {
                ++far;
                darkerFar += drop > 20 ? 1 : 0;
                changedFar += std::memcmp(Pixel(off, x, y), Pixel(on, x, y), 3) != 0 ? 1 : 0;
            }
        }
    EXPECT_GT(darkerNear, 5000) << "a shadow of a few thousand pixels beside and under the tank";
    EXPECT_EQ(darkerFar, 0);
    EXPECT_LT(changedFar, far / 1000) << "the rest of the picture is the same";
    std::printf(
        "shadows: %d pixels near the tank darker by more than 20 levels, %d of %d elsewhere changed\n",
        darkerNear, changedFar, far);
}

// Pixels at least as bright as `level` in the window rectangle given in the overlay's 640 x 480
// coordinates.
int BrightPixels(const TBytes& rgba, float x0, float y0, float x1, float y1, int level) {
    int count = 0;
    for (int y = int(y0 * Height / 480); y < int(y1 * Height / 480) && y < Height; ++y)
        for (int x = int(x0 * Width / 640); x < int(x1 * Width / 640) && x < Width; ++x)
            count += Luminance(Pixel(rgba, x, y)) >= level ? 1 : 0;
    return count;
}

TEST_F(TankPicture, OverlayGaugesAndTheDebugViewsOutlinesAndContactMarkers) {
    // Driving since the first frame, so that the gauges show the tracks' speed.
    const std::string drive = "1 hold PageUp Insert\n";
    const TBytes plain = Picture(false, drive, Landed);
    // The overlay over the scene: both text lines, the two gauges' frames and the logo. The
    // grass around them is far darker than 230.
    EXPECT_GT(BrightPixels(plain, 0, OverlayTitleY - 10, 300, OverlayTitleY + 1, 230), 100) << "title line";
    EXPECT_GT(BrightPixels(plain, 0, OverlayKeyHelpY - 10, 400, OverlayKeyHelpY + 1, 230), 100) << "key help";
    EXPECT_GT(BrightPixels(plain, LeftGaugeX0 - 1, GaugeTop - 1, RightGaugeX1 + 1, GaugeBottom + 1, 230), 200)
        << "gauges";
    EXPECT_GT(BrightPixels(plain, LogoX0, LogoY0, LogoX1, LogoY1, 230), 500) << "logo";
    // Driving forward: both bars run down from the centre mark, blue.
    for (const float x : {(LeftGaugeX0 + LeftGaugeX1) / 2, (RightGaugeX0 + RightGaugeX1) / 2}) {
        const std::uint8_t* bar = Pixel(plain, int(x * Width / 640), int((GaugeCentre + 3) * Height / 480));
        EXPECT_TRUE(bar[0] < 10 && bar[1] < 10 && bar[2] > 60) << "gauge bar at x " << x;
    }
    // The debug view for the last three frames only: outlining every terrain triangle is slow.
    const TBytes debug = Picture(false, drive + std::to_string(Landed - 2) + " char d\n", Landed);

    int white = 0, markers = 0;
    for (int y = 0; y < Height; ++y)
        for (int x = 0; x < Width; ++x) {
            const std::uint8_t* p = Pixel(debug, x, y);
            if (std::memcmp(p, Pixel(plain, x, y), 3) == 0)
                continue;
            white += p[0] == 255 && p[1] == 255 && p[2] == 255 ? 1 : 0;
            // Between red and blue: little green, red and blue together strong.
            markers += NearTank(x, y) && p[1] < 60 && p[0] + p[2] > 200 ? 1 : 0;
        }
    EXPECT_GT(white, 10000) << "the outlines of the terrain's and the tank's collision";
    EXPECT_GT(markers, 20) << "contact markers at the tracks";
    EXPECT_TRUE(Stats["debug_draw"].get<bool>());
    std::printf("debug view: %d white outline pixels, %d contact marker pixels\n", white, markers);
}

} // namespace

// The playground's keys in the real program: 'F' held fires at the gun's rate, 'b' drops a
// crate, Backspace clears what was dropped and fired; --stats counts them. A package from
// before the playground (without the props' models and textures) still loads and runs, with
// no props and a gun that does not fire.
TEST_F(TankProgram, PlaygroundKeysDropFireAndClearAndAPackageWithoutPropsStillLoads) {
    // 'F' held for 90 frames (1.08 s): shots at its first frame and 0.75 s later.
    Run(420, "200 hold 70\n290 release 70\n300 char b\n301 char b\n");
    EXPECT_EQ(Stats["props"], 31 + 2);
    EXPECT_EQ(Stats["shots"], 2);
    EXPECT_LE(Stats["shells"].get<int>(), 2);
    Run(420, "200 hold 70\n290 release 70\n300 char b\n350 char 08\n");
    EXPECT_EQ(Stats["props"], 31);
    EXPECT_EQ(Stats["shells"], 0);
    EXPECT_EQ(Stats["shots"], 2);

    // The same package without the playground's entries (two models, two textures, the shell).
    const TBytes older = PackageWithoutPlayground(Scratch / "vorkatt.dat");
    EXPECT_LT(older.size() + 5 * 1000, ReadFileBytes(Scratch / "vorkatt.dat").size());
    Scratch.Write("vorkatt.dat", older);
    Run(300, "200 hold 70\n250 release 70\n260 char b\n270 char 08\n");
    EXPECT_EQ(Stats["props"], 0);
    EXPECT_EQ(Stats["shells"], 0);
    EXPECT_EQ(Stats["shots"], 0);
}
