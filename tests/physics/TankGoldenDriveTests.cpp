// The golden drive: the generated tank on the generated terrain, stepped 12 ms at a time
// through a fixed sequence (rest after landing, a straight run, a pivot, the turret turning
// while driving, the brake, a drag by the turret, a reset). After every phase the poses of the
// hull, turret and tracks, their velocities, the track speeds and the turret's angles are
// compared bit for bit with tests/fixtures/tank-golden-drive.txt, recorded from the code before
// it was reorganised. Any change that moves the simulation shows here; the file changes only
// in a commit that changes the physics on purpose and says so.
//
// VORKATT_RECORD_GOLDEN=1 writes the file instead of comparing.
#include "app/Picking.h"
#include "input/ControlInput.h"
#include "physics/TrackedTank.h"

#include "TankTestWorld.h"
#include "tools/HeightmapGenerator.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr float KeySpeed = TrackKeyCommand * TrackSpeedPerCommand; // a held track key
constexpr float FrameHundredths = 1.2f;                            // one 12 ms frame, as the controls see it

const char* const GoldenFile = VORKATT_FIXTURE_DIR "/tank-golden-drive.txt";

// A float exactly, as C's hexadecimal notation (round-trips bit for bit).
std::string Exact(float value) {
    char text[48];
    std::snprintf(text, sizeof text, "%a", static_cast<double>(value));
    return text;
}

class TankGoldenDrive : public TTankTestWorld {
protected:
    struct TCommands {
        float Left = 0, Right = 0;
        bool Brake = false;
        float TurretPerStep = 0; // radians added to the target angle before each step
    };

    void Steps(int count, const TCommands& commands) {
        for (int i = 0; i < count; ++i) {
            Tank->Drive({commands.Left, commands.Right, commands.Brake, {commands.TurretPerStep}});
            Physics.Step();
            // The frame loop empties the contact markers every frame.
            DebugContacts.clear();
        }
    }

    // One line per figure: "<phase> <figure> <exact values...>".
    void Record(const std::string& phase) {
        const auto row = [&](const std::string& figure, const float* values, int count) {
            std::string line = phase + " " + figure;
            for (int i = 0; i < count; ++i)
                line += " " + Exact(values[i]);
            Lines.push_back(line);
        };
        const std::pair<const char*, const NewtonBody*> bodies[] = {{"hull", Tank->HullBody},
                                                                    {"turret", Tank->TurretBody},
                                                                    {"left_track", Tank->LeftTrack->Body},
                                                                    {"right_track", Tank->RightTrack->Body}};
        for (const auto& [name, body] : bodies) {
            const TMatrix4f matrix = TPhysicsTestWorld::Matrix(body);
            const TVector3f velocity = TPhysicsTestWorld::Velocity(body);
            const TVector3f omega = TPhysicsTestWorld::Omega(body);
            row(std::string(name) + ".matrix", matrix.data(), 16);
            row(std::string(name) + ".velocity", &velocity.x, 3);
            row(std::string(name) + ".omega", &omega.x, 3);
        }
        const float tracks[] = {Tank->LeftTrack->Speed, Tank->RightTrack->Speed,
                                Tank->LeftTrack->MeasuredSpeed, Tank->RightTrack->MeasuredSpeed};
        row("tracks.speed_measured", tracks, 4);
        const float turret[] = {Tank->TurretJoint->CurrentAngle, Tank->TurretJoint->TargetAngle};
        row("turret.current_target", turret, 2);
    }

    TTrackedTank* Tank = nullptr;
    std::vector<std::string> Lines;
};

TEST_F(TankGoldenDrive, EveryPhaseEndsBitForBitAsRecorded) {
    UseGeneratedTank();
    AddGeneratedTerrain();
    Tank = &AddTank("heavy_mbt.3df", {TankStartX, 0.0f, TankStartZ});

    Steps(200, {});
    Record("rest");
    Steps(150, {KeySpeed, KeySpeed});
    Record("straight");
    Steps(100, {KeySpeed, -KeySpeed});
    Record("pivot");
    Steps(80, {KeySpeed, KeySpeed, false, TurretRatePerHundredth * FrameHundredths});
    Record("turret");
    Steps(60, {0, 0, true});
    Record("brake");

    // Grab the tank from straight above (the ray meets the turret first), pull it toward a
    // point 100 units above the grab point for 1.2 s, then let go.
    const TVector3f top = TPhysicsTestWorld::Position(Tank->TurretBody);
    TPicking picking;
    PickBody(picking, Physics.World, {top.x, top.y + 100.0f, top.z}, {top.x, top.y - 100.0f, top.z});
    ASSERT_EQ(picking.PickedBody, Tank->TurretBody);
    for (int i = 0; i < 100; ++i) {
        DragPickedBody(picking, {top.x, top.y + 200.0f, top.z}, {top.x, top.y, top.z});
        Steps(1, {});
    }
    Record("drag");
    ReleasePickedBody(picking);
    Steps(150, {});
    Record("drop");

    Tank->Reset();
    Steps(200, {});
    Record("reset");

    if (std::getenv("VORKATT_RECORD_GOLDEN") != nullptr) {
        std::ofstream out(GoldenFile);
        for (const std::string& line : Lines)
            out << line << '\n';
        ASSERT_TRUE(out.good()) << GoldenFile;
        GTEST_SKIP() << "recorded " << GoldenFile;
    }
    std::ifstream in(GoldenFile);
    ASSERT_TRUE(in.good()) << "no golden values: " << GoldenFile;
    std::vector<std::string> golden;
    for (std::string line; std::getline(in, line);)
        golden.push_back(line);
    ASSERT_EQ(golden.size(), Lines.size());
    for (std::size_t i = 0; i < Lines.size(); ++i)
        EXPECT_EQ(Lines[i], golden[i]) << "line " << i + 1 << " of " << GoldenFile;
}

} // namespace
