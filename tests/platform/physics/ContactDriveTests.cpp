// The contact drive on the real solver: tangent accelerations set in a material process
// callback move, brake and hold a box the way the tank's track rule relies on, and long hulls
// rest and drive on triangle meshes without jitter.
#include "support/PhysicsTestWorld.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

// The track rule in small: tangent 0 along the box's z axis, or its opposite when the normal
// points up; then an acceleration from the mode.
struct TDriveRule {
    enum TMode { Accelerate, Brake, Cruise } Mode = Accelerate;
    float Value = 0.0f; // acceleration, brake factor, or cruise speed
    const NewtonBody* Box = nullptr;
    int Contacts = 0;
};

int DriveContact(const NewtonMaterial* material, const NewtonContact*) {
    auto* rule = static_cast<TDriveRule*>(NewtonMaterialGetMaterialPairUserData(material));
    ++rule->Contacts;
    float position[3], normal[3];
    NewtonMaterialGetContactPositionAndNormal(material, position, normal);
    TVector3f direction{0.0f, 0.0f, normal[1] > 0.0f ? -1.0f : 1.0f};
    MatrixRotateVector(TPhysicsTestWorld::Matrix(rule->Box), direction);
    NewtonMaterialContactRotateTangentDirections(material, &direction.x);
    const float speed = NewtonMaterialGetContactTangentSpeed(material, 0);
    switch (rule->Mode) {
    case TDriveRule::Accelerate:
        NewtonMaterialSetContactTangentAcceleration(material, rule->Value, 0);
        break;
    case TDriveRule::Brake:
        NewtonMaterialSetContactTangentAcceleration(material, -rule->Value * speed, 0);
        break;
    case TDriveRule::Cruise:
        NewtonMaterialSetContactTangentAcceleration(material, 20.0f * (rule->Value - speed), 0);
        break;
    }
    return 1;
}

class ContactDrive : public ::testing::Test {
protected:
    // A body in its own material group with the track pair's settings and the drive rule.
    NewtonBody* AddDrivenBody(TVector3f size, const TMatrix4f& matrix, float mass = 25.0f) {
        Rule.Box = Box = Physics.AddBody(Physics.MakeBox(size), mass, matrix);
        const int group = NewtonMaterialCreateGroupID(Physics.World);
        const int ground = NewtonMaterialGetDefaultGroupID(Physics.World);
        NewtonBodySetMaterialGroupID(Box, group);
        NewtonMaterialSetDefaultFriction(Physics.World, group, ground, 4.0f, 6.0f);
        NewtonMaterialSetDefaultSoftness(Physics.World, group, ground, 1.0f);
        NewtonMaterialSetDefaultElasticity(Physics.World, group, ground, 0.1f);
        NewtonMaterialSetCollisionCallback(Physics.World, group, ground, &Rule, nullptr, DriveContact,
                                           nullptr);
        return Box;
    }

    // Speed along the body's -z, the direction a positive command drives.
    float ForwardSpeed() const {
        const TVector3f z = MatrixAxis(TPhysicsTestWorld::Matrix(Box), 2);
        return -VectorDot(TPhysicsTestWorld::Velocity(Box), z);
    }

    TPhysicsTestWorld Physics;
    TDriveRule Rule;
    NewtonBody* Box = nullptr;
};

TEST_F(ContactDrive, ConstantTangentAccelerationDrivesTowardMinusZAtThatRate) {
    Physics.AddFloor();
    AddDrivenBody({4.0f, 2.0f, 8.0f}, RotationMatrix({0.0f, 1.0f, 0.0f}, 0.6f, {0.0f, 1.05f, 0.0f}));
    Rule.Mode = TDriveRule::Brake;
    Rule.Value = 4.0f;
    Physics.Step(40); // settle
    const TVector3f start = TPhysicsTestWorld::Position(Box);

    Rule.Mode = TDriveRule::Accelerate;
    Rule.Value = 19.2f;
    const int steps = int(std::lround(1.0f / TPhysicsTestWorld::StepSeconds));
    Physics.Step(steps);
    const float t = steps * TPhysicsTestWorld::StepSeconds;
    // 0.1 per second of damping: v = a (1 - e^(-kt)) / k with k = -ln 0.9.
    const float k = -std::log(0.9f);
    const float exact = Rule.Value * (1.0f - std::exp(-k * t)) / k;
    const float speed = ForwardSpeed();
    RecordProperty("speed_after_1s", std::to_string(speed));
    EXPECT_NEAR(speed, exact, 0.1f * Rule.Value * t);
    // It went the right way: along its own -z, and not sideways.
    const TVector3f moved = VectorSubtract(TPhysicsTestWorld::Position(Box), start);
    const TVector3f z = MatrixAxis(TPhysicsTestWorld::Matrix(Box), 2);
    EXPECT_GT(-VectorDot(moved, z), 0.4f * exact * t);
    EXPECT_LT(std::fabs(VectorDot(moved, MatrixAxis(TPhysicsTestWorld::Matrix(Box), 0))), 0.05f * exact * t);
}

TEST_F(ContactDrive, BrakeProportionalToTangentSpeedStopsWithinAFewTenthsOfASecond) {
    Physics.AddFloor();
    AddDrivenBody({4.0f, 2.0f, 8.0f}, TranslationMatrix(0.0f, 1.05f, -100.0f));
    Rule.Mode = TDriveRule::Cruise;
    Rule.Value = 20.0f;
    Physics.Step(150);
    ASSERT_NEAR(ForwardSpeed(), 20.0f, 1.0f);

    Rule.Mode = TDriveRule::Brake;
    Rule.Value = 50.0f;
    int steps = 0;
    while (std::fabs(ForwardSpeed()) > 0.1f && steps < 100) {
        Physics.Step();
        ++steps;
    }
    RecordProperty("brake_stop_seconds", std::to_string(steps * TPhysicsTestWorld::StepSeconds));
    EXPECT_LE(steps * TPhysicsTestWorld::StepSeconds, 0.3f);
}

TEST_F(ContactDrive, HoldingBrakeKeepsABoxOnA15DegreeSlope) {
    Physics.AddSlope(15.0f);
    const float angle = 15.0f * float(M_PI) / 180.0f;
    // Facing up the slope (its -z along +x), resting on it.
    TMatrix4f matrix = MatrixMultiply(RotationMatrix({0.0f, 1.0f, 0.0f}, -float(M_PI) / 2.0f),
                                      RotationMatrix({0.0f, 0.0f, 1.0f}, angle, {0.0f, 1.2f, 0.0f}));
    AddDrivenBody({4.0f, 2.0f, 8.0f}, matrix);
    Rule.Mode = TDriveRule::Brake;
    Rule.Value = 4.0f;
    Physics.Step(100);
    const TVector3f start = TPhysicsTestWorld::Position(Box);
    const int steps = 250;
    Physics.Step(steps);
    const float creep = VectorLength(VectorSubtract(TPhysicsTestWorld::Position(Box), start)) /
                        (steps * TPhysicsTestWorld::StepSeconds);
    RecordProperty("slope_creep", std::to_string(creep));
    EXPECT_LT(creep, 0.05f);
    EXPECT_GT(Rule.Contacts, 0);
}

// ---- Smoothness on triangle meshes ----

TEST(TriangleMeshSmoothness, LongHullRestsWithoutJitter) {
    TPhysicsTestWorld physics;
    physics.AddFloor(0.0f, 100.0f, 10.0f);
    // Off the grid lines, across several triangles.
    NewtonBody* hull = physics.AddBody(physics.MakeBox({4.0f, 3.0f, 20.0f}), 25.0f,
                                       RotationMatrix({0.0f, 1.0f, 0.0f}, 0.3f, {3.0f, 1.6f, 2.0f}));
    physics.Step(80);
    float worst = 0.0f;
    for (int i = 0; i < int(5.0f / TPhysicsTestWorld::StepSeconds); ++i) {
        physics.Step();
        worst = std::max(worst, VectorLength(TPhysicsTestWorld::Velocity(hull)));
    }
    RecordProperty("rest_speed_max", std::to_string(worst));
    EXPECT_LT(worst, 0.01f);
    EXPECT_NEAR(TPhysicsTestWorld::Position(hull).y, 1.5f, 0.05f);
}

class DrivingAcrossTriangleEdges : public ContactDrive, public ::testing::WithParamInterface<float> {};

TEST_P(DrivingAcrossTriangleEdges, VerticalSpeedStaysSmall) {
    Physics.AddFloor(0.0f, 400.0f, 10.0f);
    const float heading = GetParam() * float(M_PI) / 180.0f;
    AddDrivenBody({4.0f, 3.0f, 20.0f}, RotationMatrix({0.0f, 1.0f, 0.0f}, heading, {1.0f, 1.55f, 3.0f}));
    Rule.Mode = TDriveRule::Cruise;
    Rule.Value = 20.0f;
    Physics.Step(100);
    ASSERT_NEAR(ForwardSpeed(), 20.0f, 1.0f);
    float worst = 0.0f;
    for (int i = 0; i < 400; ++i) {
        Physics.Step();
        worst = std::max(worst, std::fabs(TPhysicsTestWorld::Velocity(Box).y));
    }
    RecordProperty("vertical_speed_max", std::to_string(worst));
    EXPECT_LT(worst, 0.5f);
    EXPECT_NEAR(ForwardSpeed(), 20.0f, 1.0f);
}

INSTANTIATE_TEST_SUITE_P(Headings, DrivingAcrossTriangleEdges, ::testing::Values(0.0f, 30.0f, 45.0f, 90.0f));

} // namespace
