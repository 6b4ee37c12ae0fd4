// The turret joint: the accumulated angle, and on the real solver reaching and holding a target,
// counting past +-pi and never wrapping a far target.
#include "physics/JointTankTurrent.h"
#include "support/PhysicsTestWorld.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

struct TUpdateCase {
    float Current;
    float Measured; // the frames' angle, taken in (-pi, pi]
    float Expected;
};

void PrintTo(const TUpdateCase& c, std::ostream* os) {
    *os << "current " << c.Current << ", measured " << c.Measured;
}

class TurretAngle : public ::testing::TestWithParam<TUpdateCase> {};

TEST_P(TurretAngle, AddsTheChangeSinceTheLastStepTakenInMinusPiToPi) {
    const TUpdateCase c = GetParam();
    TPhysicsTestWorld physics;
    NewtonBody* hull = physics.AddBody(physics.MakeBox({4, 1, 4}), 1.0f, MatrixIdentity());
    NewtonBody* turret = physics.AddBody(physics.MakeBox({2, 1, 2}), 1.0f, MatrixIdentity());
    TJointTankTurrent joint({0, 0, 0}, {0, 1, 0}, turret, hull);
    joint.CurrentAngle = c.Current;
    const TMatrix4f matrix0 = MatrixFromPin({0, 1, 0});
    const TMatrix4f matrix1 = MatrixMultiply(matrix0, RotationMatrix({0, 1, 0}, c.Measured));
    EXPECT_NEAR(joint.UpdateAngle(matrix0, matrix1), c.Expected, 1e-5f);
    // The joint is the object's; the world must not free it again.
}

INSTANTIATE_TEST_SUITE_P(Cases, TurretAngle,
                         ::testing::Values(TUpdateCase{0.0f, 0.3f, 0.3f}, TUpdateCase{0.0f, -0.3f, -0.3f},
                                           // Past +pi: the measured angle jumped to about -3.0.
                                           TUpdateCase{3.0f, 3.283185f - 2.0f * float(M_PI), 3.283185f},
                                           TUpdateCase{-3.0f, 2.9f, 2.9f - 2.0f * float(M_PI)},
                                           TUpdateCase{7.0f, 7.1f - 2.0f * float(M_PI), 7.1f}));

class TurretOnTheSolver : public ::testing::Test {
protected:
    void SetUp() override {
        Hull =
            Physics.AddBody(Physics.MakeBox({14, 5, 36}, {0, -2.5f, 0}), 25.0f, TranslationMatrix(0, 10, 0));
        NewtonBodySetMassMatrix(Hull, 0, 0, 0, 0); // held in place
        Turret =
            Physics.AddBody(Physics.MakeBox({10, 3, 12}, {0, 1.5f, 0}), 15.0f, TranslationMatrix(0, 10, 0));
        Joint = new TJointTankTurrent({0, 10, 0}, {0, 1, 0}, Turret, Hull);
    }

    // The turret's turn about +y relative to the hull, from the bodies themselves.
    float TurretYaw() const {
        const TVector3f x = MatrixAxis(TPhysicsTestWorld::Matrix(Turret), 0);
        return std::atan2(-x.z, x.x);
    }

    TPhysicsTestWorld Physics;
    NewtonBody* Hull = nullptr;
    NewtonBody* Turret = nullptr;
    TJointTankTurrent* Joint = nullptr; // freed with the world, through the destructor callback
};

TEST_F(TurretOnTheSolver, CurrentMinusTargetShrinksUntilTheTargetIsHeld) {
    EXPECT_EQ(Joint->CurrentAngle, 0.0f);
    Joint->TargetAngle = 0.4f;
    // The angle is measured before the solver turns anything, so it moves from the second step.
    Physics.Step();
    EXPECT_EQ(Joint->CurrentAngle, 0.0f);
    float previous = std::fabs(Joint->CurrentAngle - Joint->TargetAngle);
    for (int i = 0; i < 8; ++i) {
        Physics.Step();
        const float error = std::fabs(Joint->CurrentAngle - Joint->TargetAngle);
        EXPECT_LT(error, previous) << "step " << i;
        previous = error;
    }
    Physics.Step(50);
    EXPECT_NEAR(Joint->CurrentAngle, 0.4f, 1e-3f);
    // CurrentAngle measures the hull against the turret: the turret itself turned the other way.
    EXPECT_NEAR(TurretYaw(), -0.4f, 1e-3f);

    // Pushed, it comes back.
    Physics.SetForceFunction(Turret, [](const NewtonBody* body) {
        TPhysicsTestWorld::ApplyGravity(body);
        const float torque[3] = {0, 3000, 0};
        NewtonBodyAddTorque(body, torque);
    });
    Physics.Step(20);
    EXPECT_NEAR(Joint->CurrentAngle, 0.4f, 0.05f);
    Physics.SetForceFunction(Turret, TPhysicsTestWorld::ApplyGravity);
    Physics.Step(50);
    EXPECT_NEAR(Joint->CurrentAngle, 0.4f, 1e-3f);
}

TEST_F(TurretOnTheSolver, ThreeQuartersOfATurnInSmallStepsEndsNearThreeHalvesPi) {
    const float goal = 1.5f * float(M_PI);
    while (Joint->TargetAngle < goal) {
        Joint->TargetAngle = std::min(goal, Joint->TargetAngle + 0.02f);
        Physics.Step();
    }
    Physics.Step(50);
    EXPECT_NEAR(Joint->CurrentAngle, goal, 1e-3f);
    EXPECT_NEAR(TurretYaw(), -goal + 2.0f * float(M_PI), 1e-3f);
}

TEST_F(TurretOnTheSolver, AFarTargetIsNeverWrapped) {
    Joint->TargetAngle = 10.0f;
    float previous = Joint->CurrentAngle;
    for (int i = 0; i < 200; ++i) {
        Physics.Step();
        EXPECT_GE(Joint->CurrentAngle, previous - 1e-4f) << "step " << i; // counts on, never jumps back
        previous = Joint->CurrentAngle;
    }
    EXPECT_NEAR(Joint->CurrentAngle, 10.0f, 1e-3f);
    EXPECT_NEAR(std::remainder(TurretYaw() + 10.0f, 2.0f * float(M_PI)), 0.0f, 1e-3f);
}

} // namespace
