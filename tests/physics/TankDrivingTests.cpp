// The generated tank driven the way the frame loop drives it (one 12 ms step per frame, the
// commands the keys give): at rest, straight, turning on the spot, at the speed limit, braking,
// on slopes with the holding brake, and with the left-out track synchronisation for
// comparison. The figures are printed for the record.
#include "physics/TrackDrive.h"
#include "physics/TrackedTank.h"

#include "TankTestWorld.h"
#include "tools/HeightmapGenerator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

constexpr float KeySpeed = 32000 * 0.0006f; // a held track key
constexpr float StepSeconds = TPhysicsTestWorld::StepSeconds;
constexpr float HingeStopDegrees = 25.0f;

int Steps(float seconds) {
    return static_cast<int>(std::lround(seconds / StepSeconds));
}

class TankDriving : public TTankTestWorld {
protected:
    // The ground, then the tank at `position` turned by `yaw` (radians about +y).
    void Start(TVector3f position, float yaw = 0.0f) {
        UseGeneratedTank();
        Tank = &AddTank("heavy_mbt.3df", position);
        if (yaw != 0.0f)
            for (NewtonBody* body : Bodies()) {
                const TMatrix4f m = RotationMatrix({0, 1, 0}, yaw, TPhysicsTestWorld::Position(body));
                NewtonBodySetMatrix(body, m.data());
            }
        LastHeading = RawHeading();
    }

    std::vector<NewtonBody*> Bodies() const {
        return {Tank->HullBody, Tank->TurretBody, Tank->LeftTrack->Body, Tank->RightTrack->Body};
    }

    // Steps with the commands held, keeping the figures up to date after each step.
    void Drive(float seconds, float left, float right, bool brake = false) {
        for (int i = Steps(seconds); i > 0; --i) {
            Tank->Drive({left, right, brake, {}});
            const TVector3f before = Velocity();
            Physics.Step();
            const TVector3f after = Velocity();
            StepLoss = std::max(StepLoss, VectorLength(before) - VectorLength(after));
            VerticalJump = std::max(VerticalJump, std::fabs(after.y - before.y));
            // A spike: a vertical speed that stands out from the steps on either side of it.
            VerticalSpike =
                std::max(VerticalSpike, std::fabs(before.y - 0.5f * (PreviousVertical + after.y)));
            PreviousVertical = before.y;
            float heading = RawHeading(), change = heading - LastHeading;
            change -= 360.0f * std::round(change / 360.0f);
            Heading += change;
            LastHeading = heading;
            for (const TTrack* track : {Tank->LeftTrack.get(), Tank->RightTrack.get()}) {
                HingeSeparation = std::max(HingeSeparation, Separation(*track->Hinge));
                HingeAngle = std::max(HingeAngle, std::fabs(Angle(*track->Hinge)));
            }
            TurretSeparation = std::max(TurretSeparation, Separation(*Tank->TurretJoint));
        }
    }
    // Until the speed is below `speed`, at most `seconds`; the time it took.
    float DriveUntilSlowerThan(float speed, float seconds, float left, float right, bool brake) {
        for (int i = 0; i < Steps(seconds); ++i) {
            if (VectorLength(Velocity()) < speed)
                return i * StepSeconds;
            Drive(StepSeconds, left, right, brake);
        }
        return seconds + 1.0f;
    }
    void ResetFigures() {
        StepLoss = VerticalJump = VerticalSpike = HingeSeparation = HingeAngle = TurretSeparation = 0.0f;
        PreviousVertical = Velocity().y;
    }

    TVector3f Position() const { return TPhysicsTestWorld::Position(Tank->HullBody); }
    TVector3f Velocity() const { return TPhysicsTestWorld::Velocity(Tank->HullBody); }
    float Speed() const { return VectorLength(Velocity()); }
    // Where the gun points: the hull's -z.
    TVector3f Forward() const {
        return VectorScale(MatrixAxis(TPhysicsTestWorld::Matrix(Tank->HullBody), 2), -1);
    }
    float RawHeading() const {
        const TVector3f f = Forward();
        return std::atan2(f.x, f.z) * 180.0f / float(M_PI);
    }
    template <typename TJoint> static float Separation(const TJoint& joint) {
        TMatrix4f m0, m1;
        joint.CalculateGlobalMatrix(joint.LocalMatrix0, joint.LocalMatrix1, m0, m1);
        return VectorDistance({m0[12], m0[13], m0[14]}, {m1[12], m1[13], m1[14]});
    }
    static float Angle(const TNewtonCustomJointHinge& hinge) {
        TMatrix4f m0, m1;
        hinge.CalculateGlobalMatrix(hinge.LocalMatrix0, hinge.LocalMatrix1, m0, m1);
        return TNewtonCustomJointHinge::HingeAngle(MatrixToAxes(m0), MatrixToAxes(m1)) * 180.0f / float(M_PI);
    }

    TTrackedTank* Tank = nullptr;
    float Heading = 0, LastHeading = 0; // degrees, counted on past +-180 (positive: turning left)
    // Since the last ResetFigures: the largest loss of speed in one step, the largest change of
    // vertical speed in one step and of a vertical speed against its neighbours' mean, the
    // largest pivot separations and hinge angle (degrees).
    float StepLoss = 0, VerticalJump = 0, VerticalSpike = 0, HingeSeparation = 0, HingeAngle = 0,
          TurretSeparation = 0;
    float PreviousVertical = 0;
};

// On the generated heightmap, from the loading sequence's start point.
class TankOnTheGeneratedTerrain : public TankDriving {
protected:
    void SetUp() override {
        TankDriving::SetUp();
        AddGeneratedTerrain();
        Start({TankStartX, 0.0f, TankStartZ});
        Drive(2.0f, 0, 0); // fall onto the start plateau and settle
        ResetFigures();
    }
};

// On a flat floor as large as the terrain, at the start plateau's height.
class TankOnFlatGround : public TankDriving {
protected:
    void SetUp() override {
        TankDriving::SetUp();
        Physics.AddFloor(-3.75f, 3000.0f, 100.0f);
        Start({0.0f, 0.0f, 1400.0f});
        Drive(2.0f, 0, 0);
        ResetFigures();
    }
};

} // namespace

TEST_F(TankOnTheGeneratedTerrain, RestsWithoutDrifting) {
    // The landing's last wobbles die out within a second or two; then nothing moves.
    const TVector3f landed = Position();
    Drive(3.0f, 0, 0);
    const float speed = Speed();
    const TVector3f rest = Position();
    Drive(5.0f, 0, 0);
    const float drift = VectorDistance(rest, Position());
    std::printf(
        "3 s after landing: hull speed %.6f units/s, moved %.4f units; the next 5 s: drift %.6f units, "
        "pivot separations hinges %.5f turret %.5f\n",
        speed, VectorDistance(landed, rest), drift, HingeSeparation, TurretSeparation);
    EXPECT_LT(speed, 0.05f);
    EXPECT_LT(drift / 5.0f, 0.0005f) << "units/s";
    EXPECT_LT(HingeSeparation, 0.001f);
}

TEST_F(TankOnTheGeneratedTerrain, DrivesTowardTheGunStraightAndBothBrakesStopIt) {
    const TVector3f start = Position(), forward = Forward();
    const float heading = Heading;
    Drive(5.0f, KeySpeed, KeySpeed);
    const float along = VectorDot(VectorSubtract(Position(), start), forward);
    std::printf("Page Up + Insert 5 s: %.1f units toward the gun, heading %.2f degrees, speed %.1f, pivot "
                "separations hinges %.4f turret %.4f\n",
                along, Heading - heading, Speed(), HingeSeparation, TurretSeparation);
    EXPECT_GE(along, 60.0f);
    EXPECT_LT(std::fabs(Heading - heading), 5.0f);

    const float released = Speed();
    const float holding = DriveUntilSlowerThan(1.0f, 3.0f, 0, 0, false);
    std::printf("released at %.1f units/s: below 1 after %.2f s\n", released, holding);
    EXPECT_LE(holding, 3.0f);

    Drive(3.0f, KeySpeed, KeySpeed);
    const float braked = Speed();
    const float braking = DriveUntilSlowerThan(1.0f, 1.0f, KeySpeed, KeySpeed, true);
    std::printf("Space at %.1f units/s (keys still held): below 1 after %.2f s\n", braked, braking);
    EXPECT_GT(braked, 30.0f);
    EXPECT_LE(braking, 1.0f);
}

TEST_F(TankOnTheGeneratedTerrain, TurnsOnTheSpotBothWaysWithNeitherTrackOnItsStop) {
    const TVector3f start = Position();
    const float before = Heading;
    Drive(3.0f, KeySpeed, -KeySpeed); // Page Up + Delete
    const float left = Heading - before;
    const float moved = VectorDistance(start, Position());
    const float hingeAngle = HingeAngle;
    Drive(2.0f, 0, 0);
    const float between = Heading;
    ResetFigures();
    Drive(3.0f, -KeySpeed, KeySpeed); // Page Down + Insert
    const float right = Heading - between;
    std::printf(
        "turns on the spot in 3 s: Page Up + Delete %.1f degrees (hull moved %.1f units), Page Down + "
        "Insert %.1f degrees; largest hinge angles %.1f and %.1f degrees\n",
        left, moved, right, hingeAngle, HingeAngle);
    EXPECT_GE(std::fabs(left), 90.0f);
    EXPECT_GE(std::fabs(right), 90.0f);
    EXPECT_LT(left * right, 0.0f) << "the two turns go opposite ways";
    EXPECT_LT(hingeAngle, HingeStopDegrees - 0.5f);
    EXPECT_LT(HingeAngle, HingeStopDegrees - 0.5f);
}

// From each of 20 start headings over the generated hills. A friction impulse at a point below
// a track's hinge pitches the track into the ground there, which raises the point's normal
// impulse and with it the friction the point may take. Solved to convergence with the tracks'
// friction coefficients (4 to 6), that loop jammed single points at up to 50 times the tank's
// weight, with friction in opposite directions on the two tracks: the tracks were driven into
// their hinge stops (25.5 to 26.8 degrees from 3 of the 20 headings) and the tank thrown up
// (vertical spikes of 11 units/s, and of 40 to 100 when the joint rows were solved in another
// order). Without the jam the hinges stay below 15 degrees; the hills themselves give spikes of
// up to 6 to 12 units/s where a track meets a facet.
class TankCruisingFromAHeading : public TankDriving, public ::testing::WithParamInterface<int> {};

TEST_P(TankCruisingFromAHeading, FrictionNeverJamsTheTracksIntoTheGround) {
    AddGeneratedTerrain();
    Start({TankStartX, 0.0f, TankStartZ}, float(GetParam()) * 2.0f * float(M_PI) / 20.0f);
    Drive(2.0f, 0, 0);
    ResetFigures();
    Drive(5.0f, KeySpeed, KeySpeed);
    float slowest = 1e9f; // forward speed after the first 5 s
    for (int i = Steps(5.0f); i > 0; --i) {
        Drive(StepSeconds, KeySpeed, KeySpeed);
        slowest = std::min(slowest, VectorDot(Velocity(), Forward()));
    }
    std::printf(
        "heading %d of 20: 10 s over the hills, speed %.1f, slowest after 5 s %.1f, vertical spike %.2f "
        "units/s, hinge angle up to %.1f degrees\n",
        GetParam(), Speed(), slowest, VerticalSpike, HingeAngle);
    EXPECT_LT(HingeAngle, HingeStopDegrees - 1.0f);
    EXPECT_LT(VerticalSpike, 20.0f);
    // The climbs take more than the drive gives: the slowest speed after 5 s lies between 49 and
    // 77 units/s over the 20 headings, 62 on average (the tank keeps most of its speed).
    EXPECT_GT(slowest, 45.0f);
}

INSTANTIATE_TEST_SUITE_P(StartHeadings, TankCruisingFromAHeading, ::testing::Range(0, 20));

TEST_F(TankOnTheGeneratedTerrain, CruisesOverTheHillsWithoutJumpsOrJointsComingApart) {
    Drive(10.0f, KeySpeed, KeySpeed);
    std::printf(
        "10 s over the hills: speed %.1f, largest vertical speed spike %.2f units/s (largest change in "
        "one step %.2f, where the tracks reach the next terrain facet), largest speed loss in one step "
        "%.2f, pivot separations hinges %.4f turret %.4f, hinge angle up to %.1f degrees\n",
        Speed(), VerticalSpike, VerticalJump, StepLoss, HingeSeparation, TurretSeparation, HingeAngle);
    // At 60 to 75 units/s the tank hops over the crests between terrain facets and lands a few
    // steps later; a bounce would stand out far more.
    EXPECT_LT(VerticalSpike, 6.0f);
    EXPECT_LT(StepLoss, 15.0f);
    EXPECT_LT(HingeSeparation, 0.1f);
    EXPECT_LT(TurretSeparation, 0.1f);
}

TEST_F(TankOnFlatGround, HoldsTheSpeedLimitStraight) {
    const float heading = Heading;
    const TVector3f start = Position();
    float headingAt200 = NAN;
    int step = 0;
    for (; step < Steps(10.0f) && Speed() < 80.0f; ++step) {
        Drive(StepSeconds, KeySpeed, KeySpeed);
        if (std::isnan(headingAt200) && VectorDistance(start, Position()) >= 200.0f)
            headingAt200 = Heading - heading;
    }
    const float reached = step * StepSeconds;
    ResetFigures();
    float slowest = 1e9f, fastest = 0;
    for (; step < Steps(20.0f); ++step) {
        Drive(StepSeconds, KeySpeed, KeySpeed);
        slowest = std::min(slowest, Speed());
        fastest = std::max(fastest, Speed());
    }
    std::printf(
        "flat ground: heading drift %.3f degrees over the first 200 units; 80 units/s after %.2f s, then up "
        "to 20 s %.2f..%.2f units/s, heading %.3f degrees, largest speed loss in one step %.2f, vertical "
        "spike %.3f, jump %.3f\n",
        headingAt200, reached, slowest, fastest, Heading - heading, StepLoss, VerticalSpike, VerticalJump);
    EXPECT_LT(std::fabs(headingAt200), 0.5f);
    EXPECT_LT(reached, 7.0f);
    EXPECT_GE(slowest, 80.0f);
    // A contact measured just below the limit still gets one step of drive: 19.2 x 0.012 more.
    EXPECT_LE(fastest, 90.0f + KeySpeed * StepSeconds);
    EXPECT_LT(std::fabs(Heading - heading), 1.0f);
    EXPECT_LT(StepLoss, 15.0f);
    EXPECT_LT(VerticalSpike, 0.5f);
}

// Rolling backwards with no command, both tracks measure a negative speed (the gauges draw
// upwards), and the holding brake, acting along the tracks, stops the tank.
TEST_F(TankOnFlatGround, RollingBackWithoutACommandMeasuresANegativeSpeedAndTheHoldingBrakeStopsIt) {
    Drive(2.0f, -KeySpeed, -KeySpeed); // Page Down + Delete
    const float backwards = VectorDot(Velocity(), Forward());
    Drive(StepSeconds, 0, 0);
    const float left = Tank->LeftTrack->MeasuredSpeed, right = Tank->RightTrack->MeasuredSpeed;
    const float stopped = DriveUntilSlowerThan(1.0f, 3.0f, 0, 0, false);
    std::printf("rolling back at %.1f units/s, released: measured track speeds %.1f and %.1f, below 1 after "
                "%.2f s\n",
                backwards, left, right, stopped);
    ASSERT_LT(backwards, -20.0f);
    EXPECT_NEAR(left, backwards, 1.0f);
    EXPECT_NEAR(right, backwards, 1.0f);
    EXPECT_LE(stopped, 3.0f);
}

// The contact markers, the contact counts and the measured speeds come from points that touch
// the ground: not from the points the solver keeps while the tracks are still up to 0.2 units
// plus a step's approach above it (falling onto the ground, or driving and turning on it).
TEST_F(TankDriving, ContactMarkersLieOnTheGround) {
    constexpr float FloorY = -3.75f;
    Physics.AddFloor(FloorY, 3000.0f, 100.0f);
    Start({0.0f, 0.0f, 1400.0f});
    struct TPhase {
        const char* Name;
        float Seconds, Left, Right;
    };
    for (const TPhase& phase : {TPhase{"falling and landing", 2.0f, 0, 0}, TPhase{"driving", 3.0f, KeySpeed, KeySpeed},
                                TPhase{"turning", 2.0f, KeySpeed, -KeySpeed}}) {
        size_t markers = 0;
        float farthest = 0;
        for (int i = Steps(phase.Seconds); i > 0; --i) {
            Tank->ContactSink->clear();
            Drive(StepSeconds, phase.Left, phase.Right);
            markers += Tank->ContactSink->size();
            for (const TDebugContact& contact : *Tank->ContactSink)
                farthest = std::max(farthest, std::fabs(contact.Position.y - FloorY));
        }
        std::printf("%s: %.1f contact markers per step, the farthest %.4f units from the ground\n", phase.Name,
                    float(markers) / float(Steps(phase.Seconds)), farthest);
        EXPECT_GT(markers, 0u) << phase.Name;
        EXPECT_LT(farthest, 0.01f) << phase.Name;
    }
}

// The rule's track synchronisation, left out of the program: with both commands positive and
// the measured speeds more than 2 apart it replaces the command by minus the other track's
// measured speed. That speed is measured along the track's drive axis, forward positive, so
// driving forward the replaced command brakes: at the speed limit, where one track's contacts
// lose their drive a step before the other's, it turns the tank away (10.7 degrees in 20 s).
TEST_F(TankOnFlatGround, TrackSynchronisationWouldTurnTheTankAwayAtTheSpeedLimit) {
    float headings[2];
    for (bool synchronise : {false, true}) {
        TTrackedTank& tank = *Tank;
        tank.Reset();
        for (NewtonBody* body : Bodies()) {
            const float zero[3] = {0, 0, 0};
            NewtonBodySetVelocity(body, zero);
            NewtonBodySetOmega(body, zero);
        }
        Drive(2.0f, 0, 0);
        for (const TTrack* track : {tank.LeftTrack.get(), tank.RightTrack.get()})
            NewtonMaterialSetCollisionCallback(Physics.World, track->MaterialGroup, DefaultMaterialGroup,
                                               const_cast<TTrack*>(track), nullptr,
                                               synchronise ? SynchronisingTrackContactCallback : TrackContactCallback,
                                               nullptr);
        const float start = Heading;
        Drive(20.0f, KeySpeed, KeySpeed);
        headings[synchronise] = Heading - start;
    }
    std::printf("20 s at full keys on flat ground: heading change %.2f degrees without the synchronisation, "
                "%.2f with it\n",
                headings[0], headings[1]);
    EXPECT_LT(std::fabs(headings[0]), 1.0f);
    EXPECT_GT(std::fabs(headings[1]), 10.0f);
}

namespace {

struct TSlopeCase {
    float Degrees;
    bool FacingUp; // else across the slope
};

void PrintTo(const TSlopeCase& c, std::ostream* os) {
    *os << c.Degrees << " degrees, " << (c.FacingUp ? "facing up" : "across");
}

class TankOnASlope : public TankDriving, public ::testing::WithParamInterface<TSlopeCase> {};

} // namespace

TEST_P(TankOnASlope, HoldingBrakeHoldsItWithoutCreeping) {
    const TSlopeCase c = GetParam();
    Physics.AddSlope(c.Degrees, 400.0f, 10.0f); // rising along +x
    // Facing up the slope, the gun (-z) turned to +x; or across it.
    Start({0.0f, 0.0f, 0.0f}, c.FacingUp ? -float(M_PI) / 2 : 0.0f);
    Drive(4.0f, 0, 0); // land and settle
    const TVector3f settled = Position();
    Drive(5.0f, 0, 0);
    const float creep = VectorDistance(settled, Position()) / 5.0f;
    std::printf("%.0f degree slope, %s: creep %.6f units/s\n", c.Degrees, c.FacingUp ? "facing up" : "across",
                creep);
    EXPECT_LT(creep, 0.001f);
}

INSTANTIATE_TEST_SUITE_P(Slopes, TankOnASlope,
                         ::testing::Values(TSlopeCase{15, true}, TSlopeCase{15, false}, TSlopeCase{30, true},
                                           TSlopeCase{30, false}, TSlopeCase{40, true},
                                           TSlopeCase{40, false}),
                         [](const auto& info) {
                             return std::to_string(static_cast<int>(info.param.Degrees)) + "Degrees" +
                                    (info.param.FacingUp ? "FacingUp" : "Across");
                         });

namespace {

// Where the tank falls: onto the generated terrain's start plateau (every heightmap pixel there
// is level 195), or onto a flat floor at the plateau's height with the terrain's 10-unit cells
// or with 100-unit ones.
enum class TLandingGround { StartPlateau, FlatTenUnitCells, FlatHundredUnitCells };

struct TLandingCase {
    TLandingGround Ground;
    const char* Name;
};

void PrintTo(const TLandingCase& c, std::ostream* os) {
    *os << c.Name;
}

class TankLanding : public TankDriving, public ::testing::WithParamInterface<TLandingCase> {
protected:
    struct TLanding {
        float Offset;       // horizontal distance of the hull from where it was dropped
        float Across, Along; // the same split along the hull's x and z
        float Turn;          // heading change, degrees
        float SidewaysSpeed; // the largest sideways hull speed on the way, units/s
        size_t LeftContacts, RightContacts; // contacts in the step of the largest sideways speed
    };
    // Drops the tank from where it stands, lets it settle for `seconds` and measures the landing
    // against the drop point and heading.
    TLanding Land(float seconds) {
        const TVector3f drop = Position();
        const float heading = Heading;
        TLanding landing{};
        for (int i = Steps(seconds); i > 0; --i) {
            Tank->ContactSink->clear();
            Drive(StepSeconds, 0, 0);
            const float sideways = std::fabs(VectorDot(Velocity(), MatrixAxis(Matrix(), 0)));
            if (sideways > landing.SidewaysSpeed) {
                landing.SidewaysSpeed = sideways;
                landing.LeftContacts = landing.RightContacts = 0;
                for (const TDebugContact& contact : *Tank->ContactSink)
                    ++(VectorDot(VectorSubtract(contact.Position, Position()), MatrixAxis(Matrix(), 0)) > 0
                           ? landing.LeftContacts
                           : landing.RightContacts);
            }
        }
        const TVector3f moved = VectorSubtract(Position(), drop);
        landing.Offset = std::hypot(moved.x, moved.z);
        landing.Across = VectorDot(moved, MatrixAxis(Matrix(), 0));
        landing.Along = VectorDot(moved, MatrixAxis(Matrix(), 2));
        landing.Turn = Heading - heading;
        return landing;
    }
    TMatrix4f Matrix() const { return TPhysicsTestWorld::Matrix(Tank->HullBody); }
};

} // namespace

// The tank falls onto level ground at every start and after every reset; it must come down
// where it was dropped, facing the way it faced, whatever the triangles under its tracks.
TEST_P(TankLanding, ComesToRestWhereItWasDroppedAtTheStartAndAfterAReset) {
    const TLandingCase c = GetParam();
    switch (c.Ground) {
    case TLandingGround::StartPlateau:
        AddGeneratedTerrain();
        Start({TankStartX, 0.0f, TankStartZ});
        break;
    case TLandingGround::FlatTenUnitCells:
        Physics.AddFloor(-3.75f, 400.0f, 10.0f);
        Start({0.0f, 0.0f, 0.0f});
        break;
    case TLandingGround::FlatHundredUnitCells:
        Physics.AddFloor(-3.75f, 3000.0f, 100.0f);
        Start({0.0f, 0.0f, 1400.0f});
        break;
    }
    const TLanding start = Land(3.0f);
    Tank->Reset();
    const TLanding reset = Land(3.0f);
    for (const auto& [when, landing] : {std::pair{"start", start}, std::pair{"reset", reset}})
        std::printf("%s, landing at the %s: %.4f units from the drop point (%.4f across, %.4f along), turned "
                    "%.4f degrees; largest sideways speed %.3f units/s with %zu left and %zu right contacts\n",
                    c.Name, when, landing.Offset, landing.Across, landing.Along, landing.Turn,
                    landing.SidewaysSpeed, landing.LeftContacts, landing.RightContacts);
    for (const TLanding& landing : {start, reset}) {
        EXPECT_LE(landing.Offset, 0.02f);
        EXPECT_LE(std::fabs(landing.Turn), 0.05f) << "degrees";
    }
}

INSTANTIATE_TEST_SUITE_P(Grounds, TankLanding,
                         ::testing::Values(TLandingCase{TLandingGround::StartPlateau, "StartPlateau"},
                                           TLandingCase{TLandingGround::FlatTenUnitCells, "FlatTenUnitCells"},
                                           TLandingCase{TLandingGround::FlatHundredUnitCells,
                                                        "FlatHundredUnitCells"}),
                         [](const auto& info) { return std::string(info.param.Name); });
