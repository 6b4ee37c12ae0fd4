// One NewtonUpdate is one step with the callbacks in their order; long updates are split;
// bodies leaving the world box freeze; iteration follows creation order.
#include "support/PhysicsTestWorld.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// Shared log of callback letters: 'F' for a force call, 'P' for a contact call, 'J' for a joint
// submit. The contact and joint callbacks are plain functions, so the log lives at namespace
// scope, and tests clear it before the step they check.
std::string Events;

// Appends one 'P' per call and returns 1 to the library each time.
int RecordContact(const NewtonMaterial*, const NewtonContact*) {
    Events += 'P';
    return 1;
}

// Also used by ReplayFinalState, where its letters pile up in Events unread.
void RecordSubmit(const NewtonJoint*, float) {
    Events += 'J';
}

TEST(PhysicsStep, OneUpdateRunsForcesThenContactsThenJointsOnce) {
    TPhysicsTestWorld physics;
    physics.AddFloor();
    NewtonBody* resting =
        physics.AddBody(physics.MakeBox({2.0f, 2.0f, 2.0f}), 1.0f, TranslationMatrix(0, 1, 0));
    NewtonBody* flying =
        physics.AddBody(physics.MakeBox({1.0f, 1.0f, 1.0f}), 1.0f, TranslationMatrix(20, 30, 0));
    for (NewtonBody* body : {resting, flying})
        physics.SetForceFunction(body, [](const NewtonBody* b) {
            Events += 'F';
            TPhysicsTestWorld::ApplyGravity(b);
        });
    const int ground = NewtonMaterialGetDefaultGroupID(physics.World);
    NewtonMaterialSetCollisionCallback(physics.World, ground, ground, nullptr, nullptr, RecordContact,
                                       nullptr);
    NewtonConstraintCreateUserJoint(physics.World, 6, RecordSubmit, nullptr, flying, nullptr);
    physics.Step(3); // let the resting box touch down

    // Drops the letters from the settling steps so that only the next single step is checked.
    Events.clear();
    physics.Step();
    // Two dynamic bodies (the static floor gets no callback), then the resting box's contact
    // points, then the joint.
    ASSERT_GE(Events.size(), 4u);
    EXPECT_EQ(Events.substr(0, 2), "FF");
    EXPECT_EQ(Events.back(), 'J');
    // The first character after index 2 that is not 'P' must be the final 'J'. For example,
    // "FFPPPJ" gives 5, which is size - 1. The ASSERT_GE above guarantees at least one 'P' sits
    // between the forces and the joint.
    EXPECT_EQ(Events.find_first_not_of('P', 2), Events.size() - 1) << Events;
}

TEST(PhysicsStep, NoForceCallbackMeansNoMotion) {
    TPhysicsTestWorld physics;
    NewtonBody* body = physics.AddBody(physics.MakeBox({1, 1, 1}), 3.0f, TranslationMatrix(1, 2, 3));
    // Without a force callback the body gets no gravity, so after 50 steps its position still
    // equals the start values exactly. That is why the checks below use EXPECT_EQ and not a
    // tolerance.
    NewtonBodySetForceAndTorqueCallback(body, nullptr);
    physics.Step(50);
    const TVector3f p = TPhysicsTestWorld::Position(body);
    EXPECT_EQ(p.x, 1.0f);
    EXPECT_EQ(p.y, 2.0f);
    EXPECT_EQ(p.z, 3.0f);
}

// One row of the table: the minimum frame rate set on the world, the length of one NewtonUpdate in
// seconds, and how many force calls (substeps) that update must make.
struct TSplitCase {
    float MinimumFrameRate;
    float Update;
    int ExpectedSteps;
};

class UpdateSplitting : public ::testing::TestWithParam<TSplitCase> {};

TEST_P(UpdateSplitting, StepsNeverLongerThanTheMinimumFrameRateAllows) {
    const TSplitCase c = GetParam();
    TPhysicsTestWorld physics;
    NewtonSetMinimumFrameRate(physics.World, c.MinimumFrameRate);
    NewtonBody* body = physics.AddBody(physics.MakeBox({1, 1, 1}), 2.0f, TranslationMatrix(0, 100, 0));
    int calls = 0;
    physics.SetForceFunction(body, [&calls](const NewtonBody* b) {
        ++calls;
        TPhysicsTestWorld::ApplyGravity(b);
    });
    // The test body runs the whole update in one call and counts substeps through the force
    // callback.
    NewtonUpdate(physics.World, c.Update);
    EXPECT_EQ(calls, c.ExpectedSteps);
    // Free fall for the whole update (damping takes at most 1 %).
    EXPECT_NEAR(TPhysicsTestWorld::Velocity(body).y, -TPhysicsTestWorld::Gravity * c.Update,
                0.01f * TPhysicsTestWorld::Gravity * c.Update);
}

// The counts follow Update × MinimumFrameRate, rounded up. For example, 0.05 × 60 = 3 and 0.05 ×
// 100 = 5, while 0.05 × 20 = 1 and 0.012 × 60 = 0.72 each stay one step, and exactly 1/60 at 60 is
// still one.
INSTANTIATE_TEST_SUITE_P(Cases, UpdateSplitting,
                         ::testing::Values(TSplitCase{60.0f, 0.012f, 1}, TSplitCase{60.0f, 1.0f / 60.0f, 1},
                                           TSplitCase{60.0f, 0.05f, 3}, TSplitCase{20.0f, 0.05f, 1},
                                           TSplitCase{100.0f, 0.05f, 5}));

TEST(PhysicsStep, NonPositiveOrNonFiniteUpdatesDoNothing) {
    TPhysicsTestWorld physics;
    NewtonBody* body = physics.AddBody(physics.MakeBox({1, 1, 1}), 2.0f, TranslationMatrix(0, 10, 0));
    // Zero, negative, NaN and infinite lengths each leave the body exactly where it started, with
    // no velocity gained.
    for (float dt : {0.0f, -0.012f, NAN, INFINITY})
        NewtonUpdate(physics.World, dt);
    EXPECT_EQ(TPhysicsTestWorld::Position(body).y, 10.0f);
    EXPECT_EQ(TPhysicsTestWorld::Velocity(body).y, 0.0f);
}

TEST(PhysicsWorldBox, BodiesLeavingItFreezeUntilPutBack) {
    TPhysicsTestWorld physics;
    const float minPoint[3] = {-100, -100, -100}, maxPoint[3] = {100, 100, 100};
    // The world box spans ±100 on each axis, and the body starts at its centre.
    NewtonSetWorldSize(physics.World, minPoint, maxPoint);
    NewtonBody* body = physics.AddBody(physics.MakeBox({2, 2, 2}), 1.0f, TranslationMatrix(0, 0, 0));
    physics.Step(200); // falls out of the bottom after about 1.4 s
    const TVector3f frozenAt = TPhysicsTestWorld::Position(body);
    // The bounds allow the box, 2 units tall, to stop a little past the floor of the world box but
    // not far below it.
    EXPECT_LT(frozenAt.y, -98.0f);
    EXPECT_GT(frozenAt.y, -110.0f);
    physics.Step(50);
    // Frozen means exactly unchanged over 50 more steps, not merely slowed.
    EXPECT_EQ(TPhysicsTestWorld::Position(body).y, frozenAt.y);
    EXPECT_EQ(TPhysicsTestWorld::Velocity(body).y, 0.0f);

    const TMatrix4f back = TranslationMatrix(0, 50, 0);
    // Setting the matrix back inside the box is enough to make it fall again; within 10 steps it
    // is below the new height of 50.
    NewtonBodySetMatrix(body, back.data());
    physics.Step(10);
    EXPECT_LT(TPhysicsTestWorld::Position(body).y, 50.0f);
}

TEST(PhysicsWorld, ForEachBodyFollowsCreationOrder) {
    TPhysicsTestWorld physics;
    std::vector<NewtonBody*> created;
    created.push_back(physics.AddFloor());
    for (int i = 0; i < 5; ++i)
        created.push_back(
            physics.AddBody(physics.MakeBox({1, 1, 1}), 1.0f, TranslationMatrix(float(i), 5, 0)));
    // Static so that the capture-free lambda below can reach it, since the lambda is passed as a
    // plain function pointer.
    static std::vector<const NewtonBody*> visited;
    visited.clear();
    NewtonWorldForEachBodyDo(physics.World, [](const NewtonBody* body) { visited.push_back(body); });
    ASSERT_EQ(visited.size(), created.size());
    for (size_t i = 0; i < created.size(); ++i)
        EXPECT_EQ(visited[i], created[i]);
}

// A force callback is handed only its body: the world's own pointer is how it reaches the
// program's state, so each world keeps its own, and a step sees what was set last.
TEST(PhysicsWorld, UserDataIsPerWorldAndReachedFromABodyInsideAStep) {
    TPhysicsTestWorld first, second;
    // A new world starts with no user data.
    EXPECT_EQ(NewtonWorldGetUserData(first.World), nullptr);
    int firstTag = 1, secondTag = 2;
    NewtonWorldSetUserData(first.World, &firstTag);
    NewtonWorldSetUserData(second.World, &secondTag);
    EXPECT_EQ(NewtonWorldGetUserData(first.World), &firstTag);
    EXPECT_EQ(NewtonWorldGetUserData(second.World), &secondTag);

    NewtonBody* body = first.AddBody(first.MakeBox({1, 1, 1}), 1.0f, TranslationMatrix(0, 5, 0));
    static int seen = 0;
    seen = 0;
    NewtonBodySetForceAndTorqueCallback(body, [](const NewtonBody* stepped) {
        seen = *static_cast<int*>(NewtonWorldGetUserData(NewtonBodyGetWorld(stepped)));
    });
    first.Step();
    EXPECT_EQ(seen, 1);
    // Only the pointed-to int changes. The world still holds &firstTag, so the next step reads 7.
    firstTag = 7;
    first.Step();
    EXPECT_EQ(seen, 7);
    NewtonWorldSetUserData(first.World, nullptr);
    EXPECT_EQ(NewtonWorldGetUserData(first.World), nullptr);
}

// The final state of a short drive with contacts, joints and callbacks.
std::vector<float> ReplayFinalState() {
    TPhysicsTestWorld physics;
    physics.AddHeightField(100.0f, 10.0f,
                           [](float x, float z) { return 3.0f * std::sin(0.05f * x + 0.03f * z); });
    std::vector<NewtonBody*> bodies;
    for (int i = 0; i < 4; ++i)
        bodies.push_back(
            physics.AddBody(physics.MakeBox({2.0f + float(i), 2, 4}), 5.0f,
                            RotationMatrix({0, 1, 0}, 0.3f * float(i), {float(i) * 7 - 10, 8, 2})));
    // The joint ties bodies 0 and 1 together, so joint callbacks run in every step alongside the
    // contacts with the height field.
    NewtonConstraintCreateUserJoint(physics.World, 6, RecordSubmit, nullptr, bodies[0], bodies[1]);
    const float push[3] = {15, 0, 4};
    // Body 2 is pushed sideways so that it slides across the sine-shaped ground and touches other
    // bodies.
    NewtonBodySetVelocity(bodies[2], push);
    physics.Step(300);
    std::vector<float> state;
    for (NewtonBody* body : bodies) {
        const TMatrix4f m = TPhysicsTestWorld::Matrix(body);
        // Appends every value of each body's final matrix, body by body in creation order.
        state.insert(state.end(), m.begin(), m.end());
    }
    return state;
}

TEST(PhysicsStep, AReplayGivesTheSameResultBitForBit) {
    // Two separate worlds are built and stepped the same way. Each float is compared with exact
    // equality, and a mismatch reports its index.
    const std::vector<float> first = ReplayFinalState();
    const std::vector<float> second = ReplayFinalState();
    ASSERT_EQ(first.size(), second.size());
    for (size_t i = 0; i < first.size(); ++i)
        EXPECT_EQ(first[i], second[i]) << i;
}

} // namespace
