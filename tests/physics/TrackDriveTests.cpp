// The track drive: the contact rule as a table (commands, measured speeds, the holding brake,
// the brake, the speed limit, the left-out synchronisation), the drive direction by normal
// sign, and the callbacks on the real solver (weight, drive, debug contacts, outlines).
#include "physics/TrackDrive.h"

#include "physics/TrackedTank.h"
#include "support/PhysicsTestWorld.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

namespace {

struct TRuleCase {
    std::string Name;
    TTrackContactState State;
    std::optional<float> Expected;
};

TTrackContactState State(float command, float otherCommand, float measured, float otherMeasured,
                         bool brake = false, bool synchronise = false) {
    TTrackContactState state;
    state.Command = command;
    state.OtherCommand = otherCommand;
    state.MeasuredSpeed = measured;
    state.OtherMeasuredSpeed = otherMeasured;
    state.Brake = brake;
    state.SynchroniseTracks = synchronise;
    return state;
}

} // namespace

TEST(TrackContactRule, TableOfCommandsSpeedsBrakeAndLimit) {
    const TRuleCase cases[] = {
        {"no command: holding brake -4 x measured speed", State(0, 0, 3, 0), -12.0f},
        {"no command, rolling backwards: the holding brake pushes forward", State(0, 5, -2.5f, 1), 10.0f},
        {"no command at rest", State(0, 0, 0, 0), 0.0f},
        {"the command is the acceleration", State(10, 10, 5, 8), 10.0f},
        {"the other track's command does not matter", State(10, -10, 5, 8), 10.0f},
        {"reverse command while still rolling forward", State(-19.2f, 19.2f, 30, 30), -19.2f},
        {"reverse command rolling backwards", State(-19.2f, -19.2f, -30, -30), -19.2f},
        {"just below the limit", State(19.2f, 19.2f, 89.99f, 89.99f), 19.2f},
        {"exactly at the limit: no drive", State(19.2f, 19.2f, 90, 90), std::nullopt},
        {"exactly at minus the limit: no drive", State(-19.2f, 19.2f, -90, 0), std::nullopt},
        {"past the limit backwards: no drive either way", State(19.2f, 19.2f, -95, -95), std::nullopt},
        {"past the limit with no command: not even the holding brake", State(0, 0, 95, 95), std::nullopt},
        {"brake at speed 2: -100 whatever the command", State(19.2f, 19.2f, 2, 2, true), -100.0f},
        {"brake wins past the limit too", State(19.2f, 0, 95, 0, true), -4750.0f},
        {"brake rolling backwards pushes forward", State(0, 0, -2, 0, true), 100.0f},
        // The old synchronisation, kept switchable to compare: it replaces the command by the
        // other track's measured speed, negated.
        {"left 10, right 10, measured 5 and 8: left gets -8", State(10, 10, 5, 8, false, true), -8.0f},
        {"... and right gets -5", State(10, 10, 8, 5, false, true), -5.0f},
        {"no synchronisation within 2", State(10, 10, 5, 7, false, true), 10.0f},
        {"reversing tracks are never synchronised", State(10, -10, 5, 8, false, true), 10.0f},
        {"a zero command is never synchronised", State(0, 10, 5, 8, false, true), -20.0f},
    };
    for (const TRuleCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::optional<float> got = TrackContactAcceleration(c.State);
        ASSERT_EQ(got.has_value(), c.Expected.has_value());
        if (got) {
            EXPECT_FLOAT_EQ(*got, *c.Expected);
        }
    }
}

TEST(TrackContactRule, LeavingOutTheSynchronisationKeepsEveryDriveCommandAsGiven) {
    // Driving forward, both measured speeds are positive: with synchronisation both tracks of
    // a tank driving straight with a small difference only ever brake.
    for (float left : {0.5f, 5.0f, 40.0f, 85.0f}) {
        const float right = left + 3.0f;
        const TTrackContactState synchronised = State(19.2f, 19.2f, left, right, false, true);
        EXPECT_LT(*TrackContactAcceleration(synchronised), 0.0f) << left;
        TTrackContactState asProgram = synchronised;
        asProgram.SynchroniseTracks = false;
        EXPECT_EQ(*TrackContactAcceleration(asProgram), 19.2f) << left;
    }
}

TEST(TrackContactRule, DriveDirectionFollowsTheNormalSignAndTheHull) {
    struct TCase {
        TVector3f Normal;
        TVector3f Expected; // for the hull turned 90 degrees about +y
    };
    // Turned 90 degrees about +y, the hull's z axis points along world +x... or -x: its image
    // is row 2 of the matrix.
    const TMatrix4f turned = RotationMatrix({0, 1, 0}, float(M_PI) / 2, {5, 6, 7});
    const TVector3f hullZ = MatrixAxis(turned, 2);
    const TCase cases[] = {
        {{0, 1, 0}, VectorScale(hullZ, -1)},
        {{0.6f, 0.8f, 0}, VectorScale(hullZ, -1)},
        {{1, 0, 0}, hullZ}, // y exactly 0: the hull's +z
        {{0, -1, 0}, hullZ},
    };
    for (const TCase& c : cases) {
        const TVector3f d = TrackDriveDirection(c.Normal, turned);
        EXPECT_NEAR(d.x, c.Expected.x, 1e-6f);
        EXPECT_NEAR(d.y, c.Expected.y, 1e-6f);
        EXPECT_NEAR(d.z, c.Expected.z, 1e-6f);
        const TVector3f identity = TrackDriveDirection(c.Normal, MatrixIdentity());
        EXPECT_EQ(identity.z, c.Normal.y > 0 ? -1.0f : 1.0f);
    }
    EXPECT_NEAR(std::fabs(hullZ.x), 1.0f, 1e-6f);
}

// ---- On the real solver ----

namespace {

class TrackCallbacks : public ::testing::Test {
protected:
    void SetUp() override {
        DefaultMaterialGroup = NewtonMaterialGetDefaultGroupID(Physics.World);
        // What loading hands the first tank.
        TTankSettings settings;
        settings.TrackGravity = LightTrackGravity;
        Tanks.push_back(std::make_unique<TTrackedTank>(settings));
        Tank = Tanks[0].get();
        Tank->ContactSink = &DebugContacts;
    }

    // A body standing in for a track of the tank: a box with its own material group, user data
    // the track, the drive callback on its pair with the default group, and the weight.
    NewtonBody* AddTrackBody(TTrack& track, TVector3f position) {
        track.Body = Physics.AddBody(Physics.MakeBox({5, 2, 20}), 25.0f,
                                     TranslationMatrix(position.x, position.y, position.z));
        track.MaterialGroup = NewtonMaterialCreateGroupID(Physics.World);
        NewtonBodySetMaterialGroupID(track.Body, track.MaterialGroup);
        NewtonBodySetUserData(track.Body, &track);
        NewtonBodySetForceAndTorqueCallback(track.Body, GravityForceCallback);
        NewtonMaterialSetDefaultFriction(Physics.World, track.MaterialGroup, DefaultMaterialGroup, 4.0f,
                                         6.0f);
        NewtonMaterialSetCollisionCallback(Physics.World, track.MaterialGroup, DefaultMaterialGroup, &track,
                                           nullptr, TrackContactCallback, nullptr);
        return track.Body;
    }

    TPhysicsTestWorld Physics;
    int DefaultMaterialGroup = 0;
    std::vector<TDebugContact> DebugContacts; // the first tank's ContactSink
    std::vector<std::unique_ptr<TTrackedTank>> Tanks;
    TTrackedTank* Tank = nullptr;
};

} // namespace

TEST_F(TrackCallbacks, WeightIs98ForHullAndTurretAnd45ForTheFirstTanksTracks) {
    NewtonBody* hull = Physics.AddBody(Physics.MakeBox({4, 4, 4}), 25.0f, TranslationMatrix(0, 100, 0));
    NewtonBody* track = Physics.AddBody(Physics.MakeBox({4, 4, 4}), 25.0f, TranslationMatrix(20, 100, 0));
    TTrackedTank other; // not in Tanks: its tracks weigh as any body
    NewtonBody* otherTrack =
        Physics.AddBody(Physics.MakeBox({4, 4, 4}), 10.0f, TranslationMatrix(40, 100, 0));
    NewtonBodySetUserData(track, Tank->RightTrack.get());
    NewtonBodySetUserData(otherTrack, other.LeftTrack.get());
    for (NewtonBody* body : {hull, track, otherTrack})
        NewtonBodySetForceAndTorqueCallback(body, GravityForceCallback);
    Physics.Step();
    // One step of g: v = g x dt, less the 0.1/s damping.
    const float damping = std::pow(0.9f, TPhysicsTestWorld::StepSeconds);
    EXPECT_NEAR(TPhysicsTestWorld::Velocity(hull).y, -98.0f * 0.012f * damping, 2e-3f);
    EXPECT_NEAR(TPhysicsTestWorld::Velocity(track).y, -45.0f * 0.012f * damping, 2e-3f);
    EXPECT_NEAR(TPhysicsTestWorld::Velocity(otherTrack).y, -98.0f * 0.012f * damping, 2e-3f);
    EXPECT_EQ(TPhysicsTestWorld::Velocity(hull).x, 0.0f);
}

TEST_F(TrackCallbacks, ACommandDrivesTowardTheHullsMinusZAndTheContactsAreRecorded) {
    Physics.AddFloor();
    // The hull turned 90 degrees about +y: its -z is world -x... as row 2 says.
    Tank->HullBody = Physics.AddBody(Physics.MakeBox({2, 2, 2}), 1.0f,
                                     RotationMatrix({0, 1, 0}, float(M_PI) / 2, {0, 50, 0}));
    NewtonBodySetMassMatrix(Tank->HullBody, 0, 0, 0, 0); // held where it is
    const TVector3f forward = VectorScale(MatrixAxis(TPhysicsTestWorld::Matrix(Tank->HullBody), 2), -1);
    NewtonBody* body = AddTrackBody(*Tank->LeftTrack, {0, 1.05f, 0});
    Physics.Step(20); // settle
    DebugContacts.clear();
    Tank->Drive({19.2f, 0, false, {}});
    Physics.Step(50); // 0.6 s
    const TVector3f v = TPhysicsTestWorld::Velocity(body);
    // A constant 19.2 for 0.6 s: about 11.5 units/s along the hull's forward direction.
    EXPECT_NEAR(VectorDot(v, forward), 19.2f * 0.6f, 1.0f);
    EXPECT_LT(std::fabs(VectorDot(v, {-forward.z, 0, forward.x})), 0.05f);
    EXPECT_NEAR(Tank->LeftTrack->MeasuredSpeed, VectorLength(v), 0.5f);
    ASSERT_GE(DebugContacts.size(), 50u * 4u);
    for (const TDebugContact& contact : DebugContacts) {
        EXPECT_NEAR(contact.Normal.y, 1.0f, 1e-5f);
        EXPECT_NEAR(contact.Position.y, 0.0f, 0.2f);
    }

    // The holding brake stops it again as e^(-4t): from 11.5 below 1 within 0.75 s.
    Tank->Drive({});
    Physics.Step(63);
    EXPECT_LT(VectorLength(TPhysicsTestWorld::Velocity(body)), 1.0f);
}

namespace {

struct TMeasuredSpeedCase {
    const char* Name;
    float Forward, Sideways; // units/s along the hull's -z and its x
};

void PrintTo(const TMeasuredSpeedCase& c, std::ostream* os) {
    *os << c.Name;
}

class TrackMeasuredSpeed : public TrackCallbacks, public ::testing::WithParamInterface<TMeasuredSpeedCase> {};

} // namespace

// The measured speed is the track's speed over the ground along the drive direction, signed:
// forward positive, rolling back negative, sliding sideways not counted. Read in the first step
// after the track is set moving, before friction changes its speed.
TEST_P(TrackMeasuredSpeed, IsTheSignedSpeedAlongTheDriveDirection) {
    const TMeasuredSpeedCase c = GetParam();
    Physics.AddFloor();
    // The hull turned 30 degrees about +y, held where it is.
    Tank->HullBody = Physics.AddBody(Physics.MakeBox({2, 2, 2}), 1.0f,
                                     RotationMatrix({0, 1, 0}, float(M_PI) / 6, {0, 50, 0}));
    NewtonBodySetMassMatrix(Tank->HullBody, 0, 0, 0, 0);
    const TMatrix4f hull = TPhysicsTestWorld::Matrix(Tank->HullBody);
    const TVector3f forward = VectorScale(MatrixAxis(hull, 2), -1), side = MatrixAxis(hull, 0);
    NewtonBody* body = AddTrackBody(*Tank->LeftTrack, {0, 1.05f, 0});
    Physics.Step(20); // settle
    const TVector3f v = VectorAdd(VectorScale(forward, c.Forward), VectorScale(side, c.Sideways));
    NewtonBodySetVelocity(body, &v.x);
    Physics.Step();
    EXPECT_NEAR(Tank->LeftTrack->MeasuredSpeed, c.Forward, 0.05f);
}

INSTANTIATE_TEST_SUITE_P(Motions, TrackMeasuredSpeed,
                         ::testing::Values(TMeasuredSpeedCase{"Forward", 20, 0},
                                           TMeasuredSpeedCase{"RollingBack", -20, 0},
                                           TMeasuredSpeedCase{"SlidingSideways", 0, 20},
                                           TMeasuredSpeedCase{"ForwardSlidingSidewaysPastTheLimit", 10, 95},
                                           TMeasuredSpeedCase{"RollingBackAndSlidingSideways", -35, -12}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(TrackCallbacks, TheBrakeStopsWithinAFewSteps) {
    Physics.AddFloor();
    Tank->HullBody = Physics.AddBody(Physics.MakeBox({2, 2, 2}), 1.0f, TranslationMatrix(0, 50, 0));
    NewtonBodySetMassMatrix(Tank->HullBody, 0, 0, 0, 0);
    NewtonBody* body = AddTrackBody(*Tank->RightTrack, {0, 1.05f, 0});
    Physics.Step(20);
    const float start[3] = {0, 0, -20};
    NewtonBodySetVelocity(body, start);
    Tank->Drive({0, 0, true, {}});
    Physics.Step(10); // 0.12 s at -50 x speed
    EXPECT_LT(VectorLength(TPhysicsTestWorld::Velocity(body)), 0.5f);
}
