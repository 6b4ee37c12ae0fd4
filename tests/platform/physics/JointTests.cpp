// User joints on the real solver: linear rows tie points, the angular row's sign and its error
// reduction from row and joint stiffness, submit once per step, destructor callbacks, and no
// collisions between joined bodies.
#include "support/PhysicsTestWorld.h"

#include <gtest/gtest.h>

#include <cmath>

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

} // namespace
