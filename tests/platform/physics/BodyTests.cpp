// Bodies: the matrix layout against GLM, forces and torques in the force callback, static and
// dynamic by mass, the centre of mass, auto-sleep, continuous collision and exact boxes.
#include "support/PhysicsTestWorld.h"

#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

TEST(PhysicsBody, MatrixLayoutIsOpenGLsAndComesBackBitForBit) {
    TPhysicsTestWorld physics;
    // A rod along its own x axis.
    NewtonBody* rod = physics.AddBody(physics.MakeBox({10, 1, 1}), 1.0f, MatrixIdentity());
    const glm::mat4 gl = glm::rotate(glm::translate(glm::mat4(1.0f), glm::vec3(5, 6, 7)), glm::radians(90.0f),
                                     glm::vec3(0, 1, 0));
    NewtonBodySetMatrix(rod, glm::value_ptr(gl));
    float back[16];
    NewtonBodyGetMatrix(rod, back);
    EXPECT_EQ(std::memcmp(back, glm::value_ptr(gl), sizeof back), 0);

    // GL turns x into -z about y: the rod now lies along z, around (5, 6, 7).
    TVector3f boxMin, boxMax;
    NewtonBodyGetAABB(rod, &boxMin.x, &boxMax.x);
    EXPECT_NEAR(boxMin.x, 4.5f, 1e-5f);
    EXPECT_NEAR(boxMax.x, 5.5f, 1e-5f);
    EXPECT_NEAR(boxMin.z, 2.0f, 1e-5f);
    EXPECT_NEAR(boxMax.z, 12.0f, 1e-5f);
    EXPECT_NEAR(boxMin.y, 5.5f, 1e-5f);
}

TEST(PhysicsBody, SetForceReplacesAndAddForceAdds) {
    TPhysicsTestWorld physics;
    NewtonBody* body = physics.AddBody(physics.MakeBox({1, 1, 1}), 2.0f, MatrixIdentity());
    physics.SetForceFunction(body, [](const NewtonBody* b) {
        const float a[3] = {100, 0, 0}, b2[3] = {0, 50, 0}, c[3] = {0, 0, 20}, d[3] = {4, 0, 0};
        NewtonBodySetForce(b, a);
        NewtonBodyAddForce(b, b2);
        NewtonBodySetForce(b, c); // drops a and b2
        NewtonBodyAddForce(b, d);
    });
    physics.Step();
    const TVector3f v = TPhysicsTestWorld::Velocity(body);
    const float dt = TPhysicsTestWorld::StepSeconds;
    EXPECT_NEAR(v.x, 4.0f / 2.0f * dt, 1e-6f);
    EXPECT_NEAR(v.y, 0.0f, 1e-6f);
    EXPECT_NEAR(v.z, 20.0f / 2.0f * dt, 1e-6f);
}

TEST(PhysicsBody, TorqueTurnsAgainstTheInertiaDiagonal) {
    TPhysicsTestWorld physics;
    NewtonBody* body = physics.AddBody(physics.MakeBox({2, 4, 6}), 3.0f, MatrixIdentity());
    physics.SetForceFunction(body, [](const NewtonBody* b) {
        const float torque[3] = {10, 20, 30};
        NewtonBodyAddTorque(b, torque);
    });
    physics.Step();
    const TVector3f w = TPhysicsTestWorld::Omega(body);
    const float dt = TPhysicsTestWorld::StepSeconds;
    EXPECT_NEAR(w.x, 10.0f / (3.0f * 52.0f / 12.0f) * dt, 1e-5f);
    EXPECT_NEAR(w.y, 20.0f / (3.0f * 40.0f / 12.0f) * dt, 1e-5f);
    EXPECT_NEAR(w.z, 30.0f / (3.0f * 20.0f / 12.0f) * dt, 1e-5f);
}

TEST(PhysicsBody, MassZeroIsStaticAndTheMassMatrixCanChangeLater) {
    TPhysicsTestWorld physics;
    physics.AddFloor();
    NewtonCollision* box = physics.MakeBox({2, 2, 2});
    NewtonBody* body = NewtonCreateBody(physics.World, box);
    NewtonReleaseCollision(physics.World, box);
    const TMatrix4f start = TranslationMatrix(0, 20, 0);
    NewtonBodySetMatrix(body, start.data());
    NewtonBodySetForceAndTorqueCallback(body, TPhysicsTestWorld::ApplyGravity);
    float mass = -1;
    NewtonBodyGetMassMatrix(body, &mass, nullptr, nullptr, nullptr);
    EXPECT_EQ(mass, 0.0f);
    physics.Step(20);
    EXPECT_EQ(TPhysicsTestWorld::Position(body).y, 20.0f);

    NewtonBodySetMassMatrix(body, 5.0f, 5.0f, 5.0f, 5.0f);
    physics.Step(20);
    const float fallen = TPhysicsTestWorld::Position(body).y;
    EXPECT_LT(fallen, 19.0f);

    NewtonBodySetMassMatrix(body, 0.0f, 0.0f, 0.0f, 0.0f);
    physics.Step(20);
    EXPECT_EQ(TPhysicsTestWorld::Position(body).y, fallen);
}

TEST(PhysicsBody, TurnsAboutItsCentreOfMassAndReportsItsOwnFrame) {
    TPhysicsTestWorld physics;
    NewtonBody* body = physics.AddBody(physics.MakeBox({8, 1, 1}), 1.0f, TranslationMatrix(10, 0, 0));
    const float centre[3] = {3, 0, 0};
    NewtonBodySetCentreOfMass(body, centre);
    // Setting the centre of mass does not move the body.
    EXPECT_NEAR(TPhysicsTestWorld::Position(body).x, 10.0f, 1e-5f);
    const float spin[3] = {0, 2, 0};
    NewtonBodySetOmega(body, spin);
    NewtonBodySetForceAndTorqueCallback(body, nullptr);
    physics.Step(40);
    // The centre of mass (10 + 3, 0, 0) stays; the body's origin circles it at distance 3.
    const TMatrix4f m = TPhysicsTestWorld::Matrix(body);
    const TVector3f centreNow = MatrixTransformPoint(m, {3, 0, 0});
    EXPECT_NEAR(centreNow.x, 13.0f, 1e-3f);
    EXPECT_NEAR(centreNow.z, 0.0f, 1e-3f);
    EXPECT_NEAR(VectorDistance(TPhysicsTestWorld::Position(body), {13, 0, 0}), 3.0f, 1e-3f);
    EXPECT_GT(std::fabs(TPhysicsTestWorld::Position(body).z), 1.0f);
}

int ContactsThisStep = 0;
int CountContact(const NewtonMaterial*, const NewtonContact*) {
    ++ContactsThisStep;
    return 1;
}

// Steps for the seconds and returns in how many of the last second's steps contacts came.
int StepsWithContacts(TPhysicsTestWorld& physics, float seconds) {
    const int steps = int(seconds / TPhysicsTestWorld::StepSeconds);
    const int lastSecond = int(1.0f / TPhysicsTestWorld::StepSeconds);
    int count = 0;
    for (int i = 0; i < steps; ++i) {
        ContactsThisStep = 0;
        physics.Step();
        if (i >= steps - lastSecond && ContactsThisStep > 0)
            ++count;
    }
    return count;
}

TEST(PhysicsBody, AutoSleepOffKeepsABodyAwakeAndOnLetsItSleepUntilPushed) {
    TPhysicsTestWorld physics;
    physics.AddFloor();
    const int ground = NewtonMaterialGetDefaultGroupID(physics.World);
    NewtonMaterialSetCollisionCallback(physics.World, ground, ground, nullptr, nullptr, CountContact,
                                       nullptr);
    NewtonBody* awake = physics.AddBody(physics.MakeBox({2, 2, 2}), 1.0f, TranslationMatrix(0, 1, 0));
    EXPECT_EQ(StepsWithContacts(physics, 6.0f), int(1.0f / TPhysicsTestWorld::StepSeconds));

    NewtonBodySetAutoSleep(awake, 1);
    EXPECT_EQ(StepsWithContacts(physics, 6.0f), 0); // asleep: no contact work

    // Pushing it differently wakes it.
    physics.SetForceFunction(awake, [](const NewtonBody* b) {
        TPhysicsTestWorld::ApplyGravity(b);
        const float push[3] = {200, 0, 0};
        NewtonBodyAddForce(b, push);
    });
    physics.Step(30);
    EXPECT_GT(TPhysicsTestWorld::Position(awake).x, 0.1f);
}

struct TDropCase {
    const char* Name;
    bool Track; // the track loop, else a 4 x 3 x 20 box
    bool Continuous;
};

class FastDrop : public ::testing::TestWithParam<TDropCase> {};

TEST_P(FastDrop, At300UnitsPerSecondDoesNotPassThroughTheTerrain) {
    const TDropCase c = GetParam();
    TPhysicsTestWorld physics;
    // Gentle hills: under the body's footprint the ground varies by less than half a unit.
    auto height = [](float x, float z) { return 2.0f * std::sin(x * 0.02f) * std::cos(z * 0.02f); };
    physics.AddHeightField(150.0f, 10.0f, height);
    // No bounce: the question is whether it gets through, not how far it flies off.
    const int group = NewtonMaterialGetDefaultGroupID(physics.World);
    NewtonMaterialSetDefaultElasticity(physics.World, group, group, 0.0f);
    NewtonCollision* shape = c.Track ? physics.MakeHull(TrackLoop(1.0f)) : physics.MakeBox({4, 3, 20});
    NewtonBody* body = physics.AddBody(shape, 25.0f, TranslationMatrix(13.0f, 60.0f, 7.0f));
    NewtonBodySetContinuousCollisionMode(body, c.Continuous ? 1 : 0);
    const float down[3] = {0, -300, 0};
    NewtonBodySetVelocity(body, down);
    float deepest = 1e9f; // lowest point below the ground under the body's centre
    TVector3f boxMin, boxMax;
    for (int i = 0; i < 300; ++i) {
        physics.Step();
        NewtonBodyGetAABB(body, &boxMin.x, &boxMax.x);
        deepest =
            std::min(deepest, boxMin.y - height(0.5f * (boxMin.x + boxMax.x), 0.5f * (boxMin.z + boxMax.z)));
    }
    RecordProperty("deepest_below_ground", std::to_string(deepest));
    // Never more than half its height in (a track, with all its mass at the origin beside the
    // loop, digs in while its spin takes up the impact), and it ends on the surface.
    EXPECT_GT(deepest, c.Track ? -1.5f : -0.5f);
    const float ground = height(0.5f * (boxMin.x + boxMax.x), 0.5f * (boxMin.z + boxMax.z));
    EXPECT_NEAR(boxMin.y, ground, 0.6f);
    // A track alone tips over (its centre of mass lies beside it); a box comes to rest.
    if (!c.Track) {
        EXPECT_LT(VectorLength(TPhysicsTestWorld::Velocity(body)), 0.5f);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, FastDrop,
                         ::testing::Values(TDropCase{"TrackContinuous", true, true},
                                           TDropCase{"BoxContinuous", false, true},
                                           TDropCase{"TrackSpeculativeOnly", true, false}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(PhysicsBody, BoxIsExactWithoutMargins) {
    TPhysicsTestWorld physics;
    NewtonBody* body = physics.AddBody(physics.MakeBox({2, 4, 6}), 1.0f,
                                       RotationMatrix({0, 1, 0}, float(M_PI) / 4.0f, {1, 2, 3}));
    TVector3f boxMin, boxMax;
    NewtonBodyGetAABB(body, &boxMin.x, &boxMax.x);
    const float half = (1.0f + 3.0f) / std::sqrt(2.0f);
    EXPECT_NEAR(boxMin.x, 1.0f - half, 1e-5f);
    EXPECT_NEAR(boxMax.x, 1.0f + half, 1e-5f);
    EXPECT_NEAR(boxMin.y, 0.0f, 1e-5f);
    EXPECT_NEAR(boxMax.y, 4.0f, 1e-5f);
    EXPECT_NEAR(boxMax.z, 3.0f + half, 1e-5f);
}

TEST(PhysicsBody, UserDataCollisionAndWorldComeBack) {
    TPhysicsTestWorld physics;
    NewtonCollision* box = physics.MakeBox({1, 1, 1});
    NewtonBody* body = NewtonCreateBody(physics.World, box);
    int marker = 0;
    NewtonBodySetUserData(body, &marker);
    EXPECT_EQ(NewtonBodyGetUserData(body), &marker);
    EXPECT_EQ(NewtonBodyGetCollision(body), box);
    EXPECT_EQ(NewtonBodyGetWorld(body), physics.World);
    NewtonReleaseCollision(physics.World, box);
}

} // namespace

namespace {

int DestructorCalls = 0;
void CountDestructor(const NewtonJoint*) {
    ++DestructorCalls;
}
void SubmitNothing(const NewtonJoint*, float) {}

} // namespace

TEST(PhysicsBody, DestroyedBodyLeavesTheWorldWithItsJointsAndTheRestSimulatesOn) {
    TPhysicsTestWorld physics;
    physics.AddFloor();
    // A stack of two boxes and a third one beside them, created before, between and after.
    NewtonBody* beside = physics.AddBody(physics.MakeBox({2, 2, 2}), 1.0f, TranslationMatrix(10, 1, 0));
    NewtonBody* bottom = physics.AddBody(physics.MakeBox({2, 2, 2}), 1.0f, TranslationMatrix(0, 1, 0));
    NewtonBody* top = physics.AddBody(physics.MakeBox({2, 2, 2}), 1.0f, TranslationMatrix(0, 3, 0));
    NewtonJoint* joint =
        NewtonConstraintCreateUserJoint(physics.World, 6, SubmitNothing, nullptr, bottom, beside);
    NewtonJointSetDestructor(joint, CountDestructor);
    physics.Step(60);
    EXPECT_NEAR(TPhysicsTestWorld::Position(top).y, 3.0f, 0.05f);

    DestructorCalls = 0;
    NewtonDestroyBody(physics.World, bottom);
    EXPECT_EQ(DestructorCalls, 1); // the joint that held it went first
    int bodies = 0;
    static int* counter = nullptr;
    counter = &bodies;
    NewtonWorldForEachBodyDo(physics.World, [](const NewtonBody*) { ++*counter; });
    EXPECT_EQ(bodies, 3); // the floor, the box beside and the top box

    // The top box falls onto the floor where the bottom one was; the other stays put.
    physics.Step(90);
    EXPECT_NEAR(TPhysicsTestWorld::Position(top).y, 1.0f, 0.05f);
    EXPECT_NEAR(TPhysicsTestWorld::Position(beside).y, 1.0f, 0.05f);
    EXPECT_NEAR(TPhysicsTestWorld::Position(beside).x, 10.0f, 0.05f);
    // The old handle is refused from now on, never followed.
    EXPECT_EQ(NewtonBodyGetUserData(bottom), nullptr);
    NewtonDestroyBody(physics.World, bottom);
}

TEST(PhysicsBody, SleepStateFollowsRestAndAPushWakesIt) {
    TPhysicsTestWorld physics;
    NewtonBody* floor = physics.AddFloor();
    EXPECT_EQ(NewtonBodyGetSleepState(floor), 1); // static: never moves
    NewtonBody* box = physics.AddBody(physics.MakeBox({2, 2, 2}), 1.0f, TranslationMatrix(0, 3, 0));
    NewtonBodySetAutoSleep(box, 1);
    EXPECT_EQ(NewtonBodyGetSleepState(box), 0);
    int steps = 0;
    while (NewtonBodyGetSleepState(box) == 0 && steps < 1000) {
        physics.Step();
        ++steps;
    }
    EXPECT_EQ(NewtonBodyGetSleepState(box), 1);
    RecordProperty("steps_to_sleep", steps);
    EXPECT_NEAR(TPhysicsTestWorld::Position(box).y, 1.0f, 0.05f);
    // Put to sleep before its first step, a body resting on the floor stays asleep under its
    // weight: the first force it gets asleep is what it rests under, not a push.
    NewtonBody* placed = physics.AddBody(physics.MakeBox({2, 2, 2}), 1.0f, TranslationMatrix(5, 1.01f, 0));
    NewtonBodySetAutoSleep(placed, 1);
    NewtonBodySetFreezeState(placed, 1);
    physics.Step(30);
    EXPECT_EQ(NewtonBodyGetSleepState(placed), 1);
    EXPECT_EQ(TPhysicsTestWorld::Matrix(placed), TranslationMatrix(5, 1.01f, 0));

    const float up[3] = {0, 10, 0}, centre[3] = {0, 1, 0};
    NewtonBodyAddImpulse(box, up, centre);
    EXPECT_EQ(NewtonBodyGetSleepState(box), 0);
    NewtonBodySetFreezeState(box, 1);
    EXPECT_EQ(NewtonBodyGetSleepState(box), 1);
}

TEST(PhysicsBody, ImpulseChangesVelocityAndSpinAsTheRigidBodyEquationsSay) {
    TPhysicsTestWorld physics;
    // A 2 x 4 x 6 box of mass 3, turned 90 degrees about y, away from the origin, no gravity.
    const TMatrix4f matrix = RotationMatrix({0, 1, 0}, float(M_PI) / 2.0f, {5, 6, 7});
    NewtonBody* box = physics.AddBody(physics.MakeBox({2, 4, 6}), 3.0f, matrix);
    physics.SetForceFunction(box, [](const NewtonBody*) {});
    // An impulse along world y at a point 1 unit along world x from the centre.
    const float impulse[3] = {0, 12, 0}, point[3] = {6, 6, 7};
    NewtonBodyAddImpulse(box, impulse, point);
    const TVector3f v = TPhysicsTestWorld::Velocity(box), w = TPhysicsTestWorld::Omega(box);
    EXPECT_NEAR(v.x, 0.0f, 1e-5f);
    EXPECT_NEAR(v.y, 4.0f, 1e-5f); // 12 / 3
    EXPECT_NEAR(v.z, 0.0f, 1e-5f);
    // Torque r x J = (1, 0, 0) x (0, 12, 0) = (0, 0, 12) about world z. World z is the box's
    // own x axis after the turn (its 2-unit side), whose inertia is m (4^2 + 6^2) / 12 = 13.
    EXPECT_NEAR(w.x, 0.0f, 1e-5f);
    EXPECT_NEAR(w.y, 0.0f, 1e-5f);
    EXPECT_NEAR(w.z, 12.0f / 13.0f, 1e-5f);
}
