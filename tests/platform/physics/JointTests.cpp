// User joints on the real solver: linear rows tie points, the angular row's sign and its error
// reduction from row and joint stiffness, submit once per step, destructor callbacks, and no
// collisions between joined bodies.
#include "JointRigs.h"
#include "support/PhysicsTestWorld.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

// A joint that holds a world point of the child at a fixed point of the world (three linear
// rows), like the pivot of a pendulum.
struct TPivot {
    TVector3f LocalPoint; // on the child
    TVector3f WorldPoint;
    const NewtonBody* Child;
};

void SubmitPivot(const NewtonJoint* joint, float) {
    const auto* pivot = static_cast<const TPivot*>(NewtonJointGetUserData(joint));
    const TVector3f p0 = MatrixTransformPoint(TPhysicsTestWorld::Matrix(pivot->Child), pivot->LocalPoint);
    const TVector3f axes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    for (const TVector3f& axis : axes)
        NewtonUserJointAddLinearRow(joint, &p0.x, &pivot->WorldPoint.x, &axis.x);
}

TEST(UserJoint, LinearRowsKeepAPendulumOnItsPivot) {
    TPhysicsTestWorld physics;
    NewtonBody* bob = physics.AddBody(physics.MakeBox({1, 1, 1}), 2.0f, TranslationMatrix(10, 0, 0));
    TPivot pivot{{-10, 0, 0}, {0, 0, 0}, bob};
    NewtonJoint* joint =
        NewtonConstraintCreateUserJoint(physics.World, 6, SubmitPivot, nullptr, bob, nullptr);
    NewtonJointSetUserData(joint, &pivot);
    float worst = 0.0f, lowest = 0.0f;
    for (int i = 0; i < 300; ++i) {
        physics.Step();
        const TVector3f p0 = MatrixTransformPoint(TPhysicsTestWorld::Matrix(bob), pivot.LocalPoint);
        worst = std::max(worst, VectorLength(p0));
        lowest = std::min(lowest, TPhysicsTestWorld::Position(bob).y);
    }
    EXPECT_LT(worst, 0.02f);
    EXPECT_LT(lowest, -9.9f); // it swung down through the bottom
}

// The program's hinge angle: the rotation of the parent's frame relative to the child's about
// the pin, from the two frames' up axes.
float MeasuredAngle(const TMatrix4f& child, const TMatrix4f& parent) {
    const TVector3f front = MatrixAxis(child, 0), up0 = MatrixAxis(child, 1), up1 = MatrixAxis(parent, 1);
    return std::atan2(VectorDot(VectorCross(up0, up1), front), VectorDot(up0, up1));
}

struct TAngleDrive {
    const NewtonBody* Child;
    float Target = 0.0f;
    float RowStiffness = -1.0f; // unset
    int Submits = 0;
};

// Free child turned about x toward a target angle relative to the world: the error is
// "measured - target", as the turret joint writes it.
void SubmitAngle(const NewtonJoint* joint, float) {
    auto* drive = static_cast<TAngleDrive*>(NewtonJointGetUserData(joint));
    ++drive->Submits;
    const TMatrix4f m = TPhysicsTestWorld::Matrix(drive->Child);
    const float error = MeasuredAngle(m, MatrixIdentity()) - drive->Target;
    const TVector3f pin = MatrixAxis(m, 0);
    NewtonUserJointAddAngularRow(joint, error, &pin.x);
    if (drive->RowStiffness >= 0) {
        NewtonUserJointSetRowStiffness(joint, drive->RowStiffness);
    }
}

TEST(UserJoint, AngularRowDrivesMeasuredMinusTargetToZero) {
    TPhysicsTestWorld physics;
    NewtonBody* wheel = physics.AddBody(physics.MakeBox({1, 2, 2}), 1.0f, MatrixIdentity());
    NewtonBodySetForceAndTorqueCallback(wheel, nullptr);
    TAngleDrive drive{wheel, 0.5f};
    NewtonJoint* joint =
        NewtonConstraintCreateUserJoint(physics.World, 6, SubmitAngle, nullptr, wheel, nullptr);
    NewtonJointSetUserData(joint, &drive);
    float previous = std::fabs(MeasuredAngle(MatrixIdentity(), MatrixIdentity()) - drive.Target);
    for (int i = 0; i < 10; ++i) {
        physics.Step();
        const float error =
            std::fabs(MeasuredAngle(TPhysicsTestWorld::Matrix(wheel), MatrixIdentity()) - drive.Target);
        EXPECT_LT(error, previous) << "step " << i;
        previous = error;
    }
    EXPECT_LT(previous, 1e-3f);
    EXPECT_EQ(drive.Submits, 10); // once per step
}

struct TStiffnessCase {
    float JointStiffness, RowStiffness;
    float Reduction; // of the error in one step: 0.8 x (0.1 + 0.9 x row x joint)
};

class RowStiffness : public ::testing::TestWithParam<TStiffnessCase> {};

TEST_P(RowStiffness, ScalesTheErrorRemovedPerStep) {
    const TStiffnessCase c = GetParam();
    TPhysicsTestWorld physics;
    NewtonBody* wheel = physics.AddBody(physics.MakeBox({1, 2, 2}), 1.0f, MatrixIdentity());
    NewtonBodySetForceAndTorqueCallback(wheel, nullptr);
    TAngleDrive drive{wheel, 0.2f, c.RowStiffness};
    NewtonJoint* joint =
        NewtonConstraintCreateUserJoint(physics.World, 6, SubmitAngle, nullptr, wheel, nullptr);
    NewtonJointSetUserData(joint, &drive);
    if (c.JointStiffness >= 0) {
        NewtonJointSetStiffness(joint, c.JointStiffness);
    }
    physics.Step();
    const float measured = MeasuredAngle(TPhysicsTestWorld::Matrix(wheel), MatrixIdentity());
    EXPECT_NEAR(measured / drive.Target, c.Reduction, 2e-3f);
}

INSTANTIATE_TEST_SUITE_P(Cases, RowStiffness,
                         ::testing::Values(TStiffnessCase{1.0f, 1.0f, 0.8f},
                                           TStiffnessCase{1.0f, 0.0f, 0.08f},
                                           TStiffnessCase{0.5f, 1.0f, 0.8f * (0.1f + 0.45f)},
                                           // Defaults: 0.9 each.
                                           TStiffnessCase{-1.0f, -1.0f, 0.8f * (0.1f + 0.9f * 0.81f)}));

int DestructorCalls = 0;
const NewtonJoint* DestroyedJoint = nullptr;
void CountDestructor(const NewtonJoint* joint) {
    ++DestructorCalls;
    DestroyedJoint = joint;
}

TEST(UserJoint, DestructorCallbacksRunExactlyAsSet) {
    DestructorCalls = 0;
    {
        TPhysicsTestWorld physics;
        NewtonBody* a = physics.AddBody(physics.MakeBox({1, 1, 1}), 1.0f, MatrixIdentity());
        NewtonBody* b = physics.AddBody(physics.MakeBox({1, 1, 1}), 1.0f, TranslationMatrix(3, 0, 0));
        NewtonJoint* destroyedNow = NewtonConstraintCreateUserJoint(physics.World, 6, nullptr, nullptr, a, b);
        NewtonJoint* silenced =
            NewtonConstraintCreateUserJoint(physics.World, 6, nullptr, nullptr, a, nullptr);
        NewtonJoint* kept = NewtonConstraintCreateUserJoint(physics.World, 6, nullptr, nullptr, b, nullptr);
        for (NewtonJoint* joint : {destroyedNow, silenced, kept})
            NewtonJointSetDestructor(joint, CountDestructor);

        NewtonDestroyJoint(physics.World, destroyedNow);
        EXPECT_EQ(DestructorCalls, 1);
        EXPECT_EQ(DestroyedJoint, destroyedNow);

        NewtonJointSetDestructor(silenced, nullptr);
        NewtonDestroyJoint(physics.World, silenced);
        EXPECT_EQ(DestructorCalls, 1);
        physics.Step();
        DestroyedJoint = nullptr;
    } // the world goes: the joint still alive gets its callback
    EXPECT_EQ(DestructorCalls, 2);
}

TEST(UserJoint, JoinedBodiesDoNotCollide) {
    TPhysicsTestWorld physics;
    // Two overlapping boxes: apart from the joint they would be pushed out of each other.
    NewtonBody* a = physics.AddBody(physics.MakeBox({2, 2, 2}), 1.0f, MatrixIdentity());
    NewtonBody* b = physics.AddBody(physics.MakeBox({2, 2, 2}), 1.0f, TranslationMatrix(1, 0, 0));
    NewtonBody* free = physics.AddBody(physics.MakeBox({2, 2, 2}), 1.0f, TranslationMatrix(20, 0, 0));
    NewtonBody* overlapping = physics.AddBody(physics.MakeBox({2, 2, 2}), 1.0f, TranslationMatrix(21, 0, 0));
    for (NewtonBody* body : {a, b, free, overlapping})
        NewtonBodySetForceAndTorqueCallback(body, nullptr);
    NewtonConstraintCreateUserJoint(physics.World, 6, nullptr, nullptr, a, b);
    physics.Step(20);
    EXPECT_EQ(TPhysicsTestWorld::Position(b).x, 1.0f);
    EXPECT_GT(TPhysicsTestWorld::Position(overlapping).x - TPhysicsTestWorld::Position(free).x, 1.5f);
}

// A pivot that starts one unit off: the error is removed by moving the body, and nothing of
// the correction stays behind as velocity.
TEST(UserJoint, LinearRowsCorrectThePositionWithoutLeavingVelocity) {
    TPhysicsTestWorld physics;
    NewtonBody* bob = physics.AddBody(physics.MakeBox({1, 1, 1}), 2.0f, TranslationMatrix(11, 0, 0));
    NewtonBodySetForceAndTorqueCallback(bob, nullptr);
    TPivot pivot{{-10, 0, 0}, {0, 0, 0}, bob};
    NewtonJoint* joint =
        NewtonConstraintCreateUserJoint(physics.World, 6, SubmitPivot, nullptr, bob, nullptr);
    NewtonJointSetUserData(joint, &pivot);
    NewtonJointSetStiffness(joint, 1.0f);
    physics.Step();
    // With row stiffness 0.9 and joint stiffness 1: 0.8 x (0.1 + 0.9 x 0.9) of the error.
    const float removed = 0.8f * (0.1f + 0.9f * 0.9f);
    EXPECT_NEAR(TPhysicsTestWorld::Position(bob).x, 11.0f - removed, 1e-3f);
    EXPECT_LT(VectorLength(TPhysicsTestWorld::Velocity(bob)), 1e-3f);
    physics.Step(10);
    EXPECT_LT(std::fabs(TPhysicsTestWorld::Position(bob).x - 10.0f), 1e-3f);
    EXPECT_LT(VectorLength(TPhysicsTestWorld::Velocity(bob)), 1e-3f);
}

// On a 15 degree slope with the holding brake. Joints that start every step from zero or leave
// their corrections behind as velocity never settle under the hull's load, and the holding
// brake, which keeps a share of whatever speed the tracks have, turns the leftovers into a
// creep up or down the slope.
TEST(UserJoint, AHullOnTwoHingedTracksRestsOnASlopeWithoutCreeping) {
    TPhysicsTestWorld physics;
    physics.AddSlope(15.0f);
    const auto tank = AddHullOnTracks(physics, SlopeStart(15.0f, -float(M_PI) / 2), HoldContact);
    physics.Step(250); // 3 s: land and settle
    const TVector3f settled = TPhysicsTestWorld::Position(tank->Hull);
    physics.Step(417); // 5 s
    const float creep = VectorDistance(settled, TPhysicsTestWorld::Position(tank->Hull)) / 5.0f;
    EXPECT_LT(creep, 0.001f) << "units/s";
    for (int i = 0; i < 2; ++i) {
        const TMatrix4f m0 =
            MatrixMultiply(tank->Hinges[size_t(i)].Local0, TPhysicsTestWorld::Matrix(tank->Hull));
        const TMatrix4f m1 = MatrixMultiply(tank->Hinges[size_t(i)].Local1,
                                            TPhysicsTestWorld::Matrix(tank->Tracks[size_t(i)]));
        EXPECT_LT(VectorDistance({m0[12], m0[13], m0[14]}, {m1[12], m1[13], m1[14]}), 0.001f);
    }
}

// Set sliding along its tracks on flat ground, the hull on its tracks loses the kinetic
// friction's 6 x 98 units/s^2 x 0.012 s = 7.06 units/s in every step until it stops, and keeps
// its heading. The friction bound against the jam of a track pitched into the ground
// (PhysicsSolver.cpp) once took the limit of each corner from its share of the load
// without friction, which has no one answer for a track lying flat on four corners: the hull
// then lost 5.2 units/s in the first step from 10, and 6.0 and 5.1 in the first two from 30.
TEST(UserJoint, AHullOnTwoHingedTracksSlidingOnFlatGroundBrakesWithItsWholeFriction) {
    TPhysicsTestWorld physics;
    physics.AddFloor();
    const auto tank = AddHullOnTracks(physics, TranslationMatrix(0, 1.05f, 0), SlideContact);
    physics.Step(100); // settle
    const float perStep = 6.0f * TPhysicsTestWorld::Gravity * TPhysicsTestWorld::StepSeconds;
    for (const float speed : {10.0f, 30.0f}) {
        const float velocity[3] = {0, 0, -speed}, zero[3] = {0, 0, 0};
        for (NewtonBody* body : {tank->Hull, tank->Tracks[0], tank->Tracks[1]}) {
            NewtonBodySetVelocity(body, velocity);
            NewtonBodySetOmega(body, zero);
        }
        const TVector3f forward = MatrixAxis(TPhysicsTestWorld::Matrix(tank->Hull), 2);
        float before = speed;
        // Only the steps that end still sliding lose the whole step's friction.
        for (int step = 0; before > perStep; ++step) {
            physics.Step();
            const float after = VectorLength(TPhysicsTestWorld::Velocity(tank->Hull));
            std::printf("from %.0f units/s, step %d: %.3f units/s, lost %.3f (friction's %.3f)\n", speed,
                        step, after, before - after, perStep);
            if (after > 0.5f) {
                EXPECT_NEAR(before - after, perStep, 0.02f * perStep)
                    << "from " << speed << ", step " << step;
            }
            before = after;
        }
        physics.Step(50);
        EXPECT_LT(VectorLength(TPhysicsTestWorld::Velocity(tank->Hull)), 0.01f);
        EXPECT_GT(VectorDot(forward, MatrixAxis(TPhysicsTestWorld::Matrix(tank->Hull), 2)), std::cos(0.001f));
    }
}

// Six linear rows at three points of the common frame: the two bodies move as one.
void SubmitWeld(const NewtonJoint* joint, float) {
    const auto* weld = static_cast<const THinge*>(NewtonJointGetUserData(joint));
    const TMatrix4f m0 = MatrixMultiply(weld->Local0, TPhysicsTestWorld::Matrix(weld->Child));
    const TMatrix4f m1 = MatrixMultiply(weld->Local1, TPhysicsTestWorld::Matrix(weld->Parent));
    const TVector3f p0{m0[12], m0[13], m0[14]}, p1{m1[12], m1[13], m1[14]};
    const TVector3f axes0[3] = {MatrixAxis(m0, 0), MatrixAxis(m0, 1), MatrixAxis(m0, 2)};
    const TVector3f axes1[3] = {MatrixAxis(m1, 0), MatrixAxis(m1, 1), MatrixAxis(m1, 2)};
    for (const TVector3f& d : axes0)
        NewtonUserJointAddLinearRow(joint, &p0.x, &p1.x, &d.x);
    const TVector3f q0 = VectorAdd(p0, VectorScale(axes0[0], 10)),
                    q1 = VectorAdd(p1, VectorScale(axes1[0], 10));
    for (const TVector3f& d : {axes0[1], axes0[2]})
        NewtonUserJointAddLinearRow(joint, &q0.x, &q1.x, &d.x);
    const TVector3f r0 = VectorAdd(p0, VectorScale(axes0[1], 10)),
                    r1 = VectorAdd(p1, VectorScale(axes1[1], 10));
    NewtonUserJointAddLinearRow(joint, &r0.x, &r1.x, &axes0[2].x);
}

// The lowest point of a box of the given centre and half size (collision space) on a body.
float LowestCorner(const NewtonBody* body, TVector3f centre, TVector3f half) {
    float lowest = 1e9f;
    for (int k = 0; k < 8; ++k) {
        const TVector3f corner{centre.x + (k & 1 ? half.x : -half.x), centre.y + (k & 2 ? half.y : -half.y),
                               centre.z + (k & 4 ? half.z : -half.z)};
        lowest = std::min(lowest, MatrixTransformPoint(TPhysicsTestWorld::Matrix(body), corner).y);
    }
    return lowest;
}

// A box welded to a second body at a common origin (which is both centres of mass, as for the
// tank's hull and tracks; the second body never touches the floor) lands on one corner and
// tips; one body with the box as its collision and the sum of the two masses and inertias does
// the same from the same start. The solver gets only four iterations: a contact on the box must
// move the pair as the weld requires within them. A contact impulse that moved only the body it
// touched, and left the weld rows to pass it on, opened the weld by 0.021 units in this landing
// (0.008 with 8 iterations, 0.003 with 16).
TEST(UserJoint, AWeldedPairLandsLikeOneBodyWithinFewIterations) {
    const float mass = 5.0f;
    const TVector3f boxCentre{6, 0, 0}, boxHalf{1, 1, 1};
    const TMatrix4f start = RotationMatrix({0.6f, 0, 0.8f}, -0.35f, {0, 9, 0});
    TPhysicsTestWorld physics;
    physics.AddFloor();
    NewtonSetSolverModel(physics.World, 4);
    NewtonBody* child = physics.AddBody(physics.MakeBox({2, 2, 2}, boxCentre), mass, start);
    NewtonBody* parent = physics.AddBody(physics.MakeBox({4, 1, 1}, {0, 3, 0}), mass, start);
    const int aloof = NewtonMaterialCreateGroupID(physics.World);
    NewtonBodySetMaterialGroupID(parent, aloof);
    NewtonMaterialSetDefaultCollidable(physics.World, aloof, NewtonMaterialGetDefaultGroupID(physics.World),
                                       0);
    THinge weld{child, parent, MatrixIdentity(), MatrixIdentity()};
    NewtonJoint* joint =
        NewtonConstraintCreateUserJoint(physics.World, 6, SubmitWeld, nullptr, child, parent);
    NewtonJointSetUserData(joint, &weld);
    NewtonJointSetStiffness(joint, 1.0f);

    TPhysicsTestWorld alone;
    alone.AddFloor();
    NewtonSetSolverModel(alone.World, 4);
    NewtonBody* single = alone.AddBody(alone.MakeBox({2, 2, 2}, boxCentre), 2 * mass, start);
    float inertia[3] = {0, 0, 0};
    for (const NewtonBody* body : {child, parent}) {
        float m, ixx, iyy, izz;
        NewtonBodyGetMassMatrix(body, &m, &ixx, &iyy, &izz);
        inertia[0] += ixx;
        inertia[1] += iyy;
        inertia[2] += izz;
    }
    NewtonBodySetMassMatrix(single, 2 * mass, inertia[0], inertia[1], inertia[2]);

    // From the first touch of the floor until 0.2 s later.
    float apart = 0, turned = 0, opened = 0, turnedAlone = 0;
    int touched = -1;
    for (int i = 0; i < 200 && (touched < 0 || i < touched + 17); ++i) {
        physics.Step();
        alone.Step();
        apart = std::max(
            apart, VectorDistance(TPhysicsTestWorld::Position(single), TPhysicsTestWorld::Position(child)));
        const TMatrix4f a = TPhysicsTestWorld::Matrix(child), b = TPhysicsTestWorld::Matrix(single);
        for (int axis = 0; axis < 3; ++axis) {
            const float cosine = std::clamp(VectorDot(MatrixAxis(a, axis), MatrixAxis(b, axis)), -1.0f, 1.0f);
            turned = std::max(turned, std::acos(cosine) * 180.0f / float(M_PI));
            const float fromStart =
                std::clamp(VectorDot(MatrixAxis(start, axis), MatrixAxis(b, axis)), -1.0f, 1.0f);
            turnedAlone = std::max(turnedAlone, std::acos(fromStart) * 180.0f / float(M_PI));
        }
        opened = std::max(
            opened, VectorDistance(TPhysicsTestWorld::Position(child), TPhysicsTestWorld::Position(parent)));
        if (touched < 0 && LowestCorner(single, boxCentre, boxHalf) < 0.2f)
            touched = i;
    }
    std::printf("welded pair against one body, 4 iterations: %.4f units and %.2f degrees apart at most "
                "while the body turned %.1f degrees, weld opened %.4f\n",
                apart, turned, turnedAlone, opened);
    ASSERT_GE(touched, 0) << "the single body reached the floor";
    EXPECT_GT(turnedAlone, 20.0f) << "the landing tipped the body";
    EXPECT_LT(apart, 0.05f);
    EXPECT_LT(opened, 0.001f);
}

} // namespace
