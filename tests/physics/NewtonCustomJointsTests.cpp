// The custom joint base and the hinge: pin frames, limits, both destruction paths, and the
// hinge on the real solver holding a hull and its tracks together on a terrain mesh.
#include "physics/NewtonCustomJoints.h"
#include "support/PhysicsTestWorld.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

// Each case holds a pin and the unit front, up and right axes that MatrixFromPin must build from
// it, in that order.
struct TPinCase {
    TVector3f Pin, Front, Up, Right;
};

void PrintTo(const TPinCase& c, std::ostream* os) {
    *os << "pin (" << c.Pin.x << ", " << c.Pin.y << ", " << c.Pin.z << ")";
}

class PinFrame : public ::testing::TestWithParam<TPinCase> {};

TEST_P(PinFrame, IsTheDocumentedOrthonormalBasis) {
    const TPinCase c = GetParam();
    // Only x, y and z of each axis are compared, and w must be exactly 0 for the axes and 1 for
    // the origin, whose x must be 0, so the frame carries no translation.
    const TMatrixAxes axes = MatrixToAxes(MatrixFromPin(c.Pin));
    const TVector3f expected[3] = {c.Front, c.Up, c.Right};
    const TVector4f got[3] = {axes.Front, axes.Up, axes.Right};
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(got[i].x, expected[i].x, 1e-6f) << i;
        EXPECT_NEAR(got[i].y, expected[i].y, 1e-6f) << i;
        EXPECT_NEAR(got[i].z, expected[i].z, 1e-6f) << i;
        EXPECT_EQ(got[i].w, 0.0f);
    }
    EXPECT_EQ(axes.Origin.x, 0.0f);
    EXPECT_EQ(axes.Origin.w, 1.0f);
}

// For a pin along y, front is y, up becomes (-1, 0, 0) and right stays z. For a pin along z, front
// is z, up stays y and right becomes (-1, 0, 0).
INSTANTIATE_TEST_SUITE_P(Cases, PinFrame,
                         ::testing::Values(TPinCase{{1, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
                                           TPinCase{{0, 0, 1}, {0, 0, 1}, {0, 1, 0}, {-1, 0, 0}},
                                           TPinCase{{0, 1, 0}, {0, 1, 0}, {-1, 0, 0}, {0, 0, 1}},
                                           // Not unit length: normalised.
                                           TPinCase{{3, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}));

TEST(PinFrame, IsRightHandedForAnyPin) {
    for (TVector3f pin : {TVector3f{0.3f, -0.8f, 0.52f}, TVector3f{-1, 2, 3}, TVector3f{0.1f, 0.1f, -5}}) {
        const TMatrix4f m = MatrixFromPin(pin);
        // A determinant of 1 means the axes make a rotation with no mirror, and the front axis
        // must be the normalised pin, here for pins of any length such as (-1, 2, 3).
        EXPECT_NEAR(MatrixDeterminant(m), 1.0f, 1e-5f);
        const TVector3f front = MatrixAxis(m, 0);
        TVector3f unit = pin;
        VectorNormalize(unit);
        EXPECT_NEAR(VectorDistance(front, unit), 0.0f, 1e-6f);
    }
}

TEST(HingeJoint, MeasuresAgainstTheWorldWithoutParentAndStartsAtAngleZero) {
    TPhysicsTestWorld physics;
    NewtonBody* child =
        physics.AddBody(physics.MakeBox({1, 1, 1}), 1.0f, RotationMatrix({0, 1, 0}, 0.7f, {3, 4, 5}));
    // With a null parent, LocalMatrix1 is the pin frame placed at the pivot (3, 4, 6) in world
    // coordinates, and matrix0 built from the child's current pose matches it, so the angle starts
    // at 0.
    auto* hinge = new TNewtonCustomJointHinge({3, 4, 6}, {0, 0, 1}, child, nullptr);
    TMatrix4f pinFrame = MatrixFromPin({0, 0, 1});
    MatrixSetTranslation(pinFrame, {3, 4, 6});
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(hinge->LocalMatrix1[size_t(i)], pinFrame[size_t(i)], 1e-6f) << i;
    TMatrix4f matrix0, matrix1;
    hinge->CalculateGlobalMatrix(hinge->LocalMatrix0, hinge->LocalMatrix1, matrix0, matrix1);
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(matrix0[size_t(i)], pinFrame[size_t(i)], 1e-5f) << i;
    EXPECT_NEAR(TNewtonCustomJointHinge::HingeAngle(MatrixToAxes(matrix0), MatrixToAxes(matrix1)), 0.0f,
                1e-6f);
    EXPECT_FALSE(hinge->LimitsOn);
    EXPECT_FLOAT_EQ(hinge->MinAngle, -float(M_PI) / 4);
    EXPECT_FLOAT_EQ(hinge->MaxAngle, float(M_PI) / 4);
    // SetLimits takes degrees and stores radians: 25 becomes about 0.436, replacing the defaults
    // of plus and minus pi/4.
    hinge->SetLimits(-25, 25);
    EXPECT_FLOAT_EQ(hinge->MinAngle, -25.0f * float(M_PI) / 180.0f);
    EXPECT_FLOAT_EQ(hinge->MaxAngle, 25.0f * float(M_PI) / 180.0f);
    delete hinge;
}

// This global counts TCountingHinge destructor runs, and each test that reads it sets it to 0
// first.
int HingesDeleted = 0;
struct TCountingHinge final : TNewtonCustomJointHinge {
    using TNewtonCustomJointHinge::TNewtonCustomJointHinge;
    ~TCountingHinge() override { ++HingesDeleted; }
};

TEST(HingeJoint, DeletingItFirstDestroysTheLibraryJointOnceWithoutTheCallback) {
    HingesDeleted = 0;
    TPhysicsTestWorld physics;
    NewtonBody* a = physics.AddBody(physics.MakeBox({1, 1, 1}), 1.0f, MatrixIdentity());
    NewtonBody* b = physics.AddBody(physics.MakeBox({1, 1, 1}), 1.0f, TranslationMatrix(2, 0, 0));
    auto* hinge = new TCountingHinge({1, 0, 0}, {0, 0, 1}, a, b);
    // The library handle is kept so it can be probed after the hinge is deleted.
    const NewtonJoint* joint = hinge->Joint;
    physics.Step();
    delete hinge;
    EXPECT_EQ(HingesDeleted, 1);
    // The library joint is gone: its handle is reported, not followed.
    testing::internal::CaptureStderr();
    NewtonJointGetUserData(joint);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("released"), std::string::npos);
    // A step after the deletion shows the world runs on without the joint.
    physics.Step();
}

TEST(HingeJoint, DestroyingTheWorldFreesALiveHingeThroughTheCallback) {
    HingesDeleted = 0;
    {
        TPhysicsTestWorld physics;
        NewtonBody* a = physics.AddBody(physics.MakeBox({1, 1, 1}), 1.0f, MatrixIdentity());
        // The test never deletes this hinge: leaving the scope destroys the world, whose
        // destructor callback deletes it, and the count shows that happened once.
        new TCountingHinge({0, 0, 0}, {1, 0, 0}, a, nullptr);
        physics.Step();
    }
    EXPECT_EQ(HingesDeleted, 1);
}

// ---- On the real solver: a hull between two tracks, as the tank builds them ----

struct TSmallTank {
    NewtonBody* Hull;
    NewtonBody* Tracks[2];
    TNewtonCustomJointHinge* Hinges[2];
};

void TrackGravity(const NewtonBody* body) {
    float mass, ixx, iyy, izz;
    NewtonBodyGetMassMatrix(body, &mass, &ixx, &iyy, &izz);
    // The force is set, not added, so on each step a track gets exactly 45 units of downward force
    // per unit of mass.
    const float force[3] = {0, -45.0f * mass, 0};
    NewtonBodySetForce(body, force);
}

// The hull and both tracks start at the same matrix, and each hinge pins a track to the hull about
// x at the given position, limited to 25 degrees either way.
TSmallTank BuildTank(TPhysicsTestWorld& physics, TVector3f position) {
    TSmallTank tank;
    const TMatrix4f start = TranslationMatrix(position.x, position.y, position.z);
    tank.Hull = physics.AddBody(physics.MakeBox({14, 5, 36}, {0, 2.5f, 0}), 25.0f, start);
    const int hullGroup = NewtonMaterialCreateGroupID(physics.World);
    NewtonBodySetMaterialGroupID(tank.Hull, hullGroup);
    const int ground = NewtonMaterialGetDefaultGroupID(physics.World);
    for (int i = 0; i < 2; ++i) {
        tank.Tracks[i] = physics.AddBody(physics.MakeHull(TrackLoop(i == 0 ? -1.0f : 1.0f)), 25.0f, start);
        NewtonBodySetForceAndTorqueCallback(tank.Tracks[i], TrackGravity);
        NewtonBodySetContinuousCollisionMode(tank.Tracks[i], 1);
        const int group = NewtonMaterialCreateGroupID(physics.World);
        NewtonBodySetMaterialGroupID(tank.Tracks[i], group);
        // Each track has its own material group, so friction, softness and elasticity apply only
        // between that track and the default group the ground uses.
        NewtonMaterialSetDefaultFriction(physics.World, group, ground, 4.0f, 6.0f);
        NewtonMaterialSetDefaultSoftness(physics.World, group, ground, 1.0f);
        NewtonMaterialSetDefaultElasticity(physics.World, group, ground, 0.1f);
        // The tracks start overlapping the hull, so contacts between their groups are turned off
        // and only the hinges hold them together.
        NewtonMaterialSetDefaultCollidable(physics.World, group, hullGroup, 0);
        tank.Hinges[i] = new TNewtonCustomJointHinge(position, {1, 0, 0}, tank.Hull, tank.Tracks[i]);
        tank.Hinges[i]->SetLimits(-25, 25);
        tank.Hinges[i]->EnableLimits(true);
    }
    return tank;
}

// Both fields are 0 for a perfectly held hinge: PivotSeparation is the distance between the two
// frames' origins, and PinMisalignment is the sine of the angle between their front axes.
struct THingeState {
    float PivotSeparation;
    float PinMisalignment; // |front0 x front1|
    float Angle;
};

THingeState HingeState(const TNewtonCustomJointHinge& hinge) {
    TMatrix4f matrix0, matrix1;
    hinge.CalculateGlobalMatrix(hinge.LocalMatrix0, hinge.LocalMatrix1, matrix0, matrix1);
    const TMatrixAxes a0 = MatrixToAxes(matrix0), a1 = MatrixToAxes(matrix1);
    const TVector4f cross = Vector4Cross(a0.Front, a1.Front);
    return {VectorLength({a0.Origin.x - a1.Origin.x, a0.Origin.y - a1.Origin.y, a0.Origin.z - a1.Origin.z}),
            std::sqrt(Vector4Dot(cross, cross)), TNewtonCustomJointHinge::HingeAngle(a0, a1)};
}

TEST(HingeOnTheSolver, HullAndTracksFallAndRestOnTheTerrainFor10000Steps) {
    TPhysicsTestWorld physics;
    physics.AddHeightField(200.0f, 10.0f,
                           [](float x, float z) { return 4.0f * std::sin(0.03f * x) * std::cos(0.02f * z); });
    TSmallTank tank = BuildTank(physics, {12, 10, -7});
    float separation = 0, misalignment = 0;
    for (int i = 0; i < 10000; ++i) {
        physics.Step();
        // The worst separation and misalignment over all steps and both hinges are kept and
        // written to the test report through RecordProperty.
        for (const TNewtonCustomJointHinge* hinge : tank.Hinges) {
            const THingeState state = HingeState(*hinge);
            separation = std::max(separation, state.PivotSeparation);
            misalignment = std::max(misalignment, state.PinMisalignment);
        }
    }
    RecordProperty("pivot_separation_max", std::to_string(separation));
    RecordProperty("pin_misalignment_max", std::to_string(misalignment));
    EXPECT_LT(separation, 0.05f);
    EXPECT_LT(misalignment, 0.02f); // about 1 degree, at the moment of impact
    // It came to rest on the ground.
    EXPECT_LT(VectorLength(TPhysicsTestWorld::Velocity(tank.Hull)), 0.05f);
    // The hull starts at height 10 and the terrain stays within plus or minus 4, so ending below 6
    // shows the hull fell and lies on the ground.
    EXPECT_LT(TPhysicsTestWorld::Position(tank.Hull).y, 6.0f);
    // The hinges are deleted before the world, taking the path where the hinge itself destroys the
    // library joint.
    for (TNewtonCustomJointHinge* hinge : tank.Hinges)
        delete hinge;
}

TEST(HingeOnTheSolver, LimitsHoldTheAngleWithin25Degrees) {
    for (float torqueSign : {1.0f, -1.0f}) {
        // Each torque sign gets a fresh world with no terrain, so each limit is reached in turn
        // with nothing to touch.
        TPhysicsTestWorld physics;
        TSmallTank tank = BuildTank(physics, {0, 50, 0});
        // Weightless, a torque keeps turning the tracks about the pin.
        NewtonBodySetForceAndTorqueCallback(tank.Hull, nullptr);
        for (NewtonBody* track : tank.Tracks)
            physics.SetForceFunction(track, [torqueSign](const NewtonBody* body) {
                // The torque follows the track's own x axis, which the hinges use as their pin,
                // and is applied again on every step.
                const TVector3f pin = MatrixAxis(TPhysicsTestWorld::Matrix(body), 0);
                const TVector3f torque = VectorScale(pin, torqueSign * 20000.0f);
                NewtonBodyAddTorque(body, &torque.x);
            });
        // The row acts once the angle is past the limit: the swing overshoots by about one step's
        // turn, then the angle is held at the limit.
        float largest = 0, held = 0;
        for (int i = 0; i < 300; ++i) {
            physics.Step();
            for (const TNewtonCustomJointHinge* hinge : tank.Hinges) {
                const float angle = std::fabs(HingeState(*hinge).Angle);
                largest = std::max(largest, angle);
                // Only the last hundred steps count toward held, after the overshoot has died
                // away.
                if (i >= 200)
                    held = std::max(held, angle);
            }
        }
        const float degree = float(M_PI) / 180.0f;
        RecordProperty(torqueSign > 0 ? "largest_angle_positive" : "largest_angle_negative",
                       std::to_string(largest / degree));
        RecordProperty(torqueSign > 0 ? "held_angle_positive" : "held_angle_negative",
                       std::to_string(held / degree));
        // 25 degrees is about 0.436 rad; the 0.01 slack allows the swing to stop just short of it,
        // 28 degrees bounds the overshoot, and 25.5 degrees bounds the angle held afterwards.
        EXPECT_GT(largest, 25.0f * degree - 0.01f); // it got there
        EXPECT_LT(largest, 28.0f * degree);
        EXPECT_LT(held, 25.5f * degree);
        for (TNewtonCustomJointHinge* hinge : tank.Hinges)
            delete hinge;
    }
}

} // namespace
