// Bad input never crashes and never spreads a non-finite number: bad handles, non-finite
// matrices, forces, rows and accelerations, calls outside their callbacks, structural changes
// inside callbacks, bad faces, groups and masses. Each gives a clear message on stderr.
#include "support/PhysicsTestWorld.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

namespace {

// Redirects stderr through googletest's capture while the action runs and returns what it printed,
// so each test can match the message a refused call writes.
std::string Stderr(const std::function<void()>& action) {
    testing::internal::CaptureStderr();
    action();
    return testing::internal::GetCapturedStderr();
}

// False as soon as any one component is NaN or infinite.
bool Finite(TVector3f v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

TEST(PhysicsBadHandles, NullReleasedAndForeignHandlesAreReportedNotFollowed) {
    TPhysicsTestWorld physics;
    // Builds one handle of each kind that is no longer valid: a released collision, a destroyed
    // joint, and a body whose world has been destroyed.
    NewtonCollision* released = physics.MakeBox({1, 1, 1});
    NewtonReleaseCollision(physics.World, released);
    NewtonJoint* destroyed = NewtonConstraintCreateUserJoint(
        physics.World, 6, nullptr, nullptr, physics.AddBody(physics.MakeBox({1, 1, 1}), 1, MatrixIdentity()),
        nullptr);
    NewtonDestroyJoint(physics.World, destroyed);
    NewtonWorld* gone = NewtonCreate(nullptr, nullptr);
    NewtonCollision* goneBox = NewtonCreateConvexHull(gone, 0, nullptr, 12, 0, nullptr);
    NewtonBody* goneBody = NewtonCreateBody(gone, goneBox);
    NewtonDestroy(gone);
    // Zeroed stack memory that the library never handed out is cast to a body below; it must be
    // reported, not used as a body.
    double foreign[32] = {};

    struct TCase {
        const char* Call;
        std::function<void()> Action;
        const char* Expected;
    };
    // Each case gives the call's name and the words its message must contain. Both are searched
    // for, so a message from another call cannot pass. The last case releases the already released
    // collision a second time.
    const TCase cases[] = {
        {"NewtonUpdate", [] { NewtonUpdate(nullptr, 0.012f); }, "null world"},
        {"NewtonCollisionForEachPolygonDo",
         [&] {
             NewtonCollisionForEachPolygonDo(
                 released, nullptr, [](void*, int, const float*, int) {}, nullptr);
         },
         "released or foreign collision"},
        {"NewtonJointGetUserData", [&] { NewtonJointGetUserData(destroyed); }, "released or foreign joint"},
        {"NewtonBodyGetMatrix",
         [&] {
             float m[16];
             NewtonBodyGetMatrix(goneBody, m);
         },
         "released or foreign body"},
        {"NewtonBodySetMassMatrix",
         [&] { NewtonBodySetMassMatrix(reinterpret_cast<NewtonBody*>(foreign), 1, 1, 1, 1); },
         "released or foreign body"},
        {"NewtonDestroy", [&] { NewtonDestroy(gone); }, "released or foreign world"},
        {"NewtonReleaseCollision", [&] { NewtonReleaseCollision(physics.World, released); },
         "released or foreign"},
    };
    for (const TCase& c : cases) {
        const std::string message = Stderr(c.Action);
        EXPECT_NE(message.find(c.Call), std::string::npos) << c.Call << ": " << message;
        EXPECT_NE(message.find(c.Expected), std::string::npos) << c.Call << ": " << message;
    }
    // Getters of a bad handle give zeros.
    float mass = 5;
    Stderr([&] { NewtonBodyGetMassMatrix(goneBody, &mass, nullptr, nullptr, nullptr); });
    EXPECT_EQ(mass, 0.0f);
}

TEST(PhysicsBadNumbers, NonFiniteMatrixIsRefused) {
    TPhysicsTestWorld physics;
    NewtonBody* body = physics.AddBody(physics.MakeBox({1, 1, 1}), 1.0f, TranslationMatrix(1, 2, 3));
    // Index 5 lies on the matrix diagonal, so the rest is a plain translation to 5. The x staying
    // 1 shows the whole matrix was refused, not just the bad entry.
    for (float bad : {NAN, INFINITY}) {
        TMatrix4f m = TranslationMatrix(5, 5, 5);
        m[5] = bad;
        const std::string message = Stderr([&] { NewtonBodySetMatrix(body, m.data()); });
        EXPECT_NE(message.find("not finite"), std::string::npos) << message;
        EXPECT_EQ(TPhysicsTestWorld::Position(body).x, 1.0f);
    }
    // Only x is NaN; the velocity and spin setters must refuse it, and the velocity read back
    // stays finite.
    const float nan[3] = {NAN, 0, 0};
    EXPECT_NE(Stderr([&] { NewtonBodySetVelocity(body, nan); }).find("not finite"), std::string::npos);
    EXPECT_NE(Stderr([&] { NewtonBodySetOmega(body, nan); }).find("not finite"), std::string::npos);
    EXPECT_TRUE(Finite(TPhysicsTestWorld::Velocity(body)));
    TMatrix4f flat = TranslationMatrix(5, 5, 5);
    // With the first entry zero the matrix has no inverse, so a finite but degenerate matrix is
    // refused as well.
    flat[0] = 0; // no x axis
    EXPECT_NE(Stderr([&] { NewtonBodySetMatrix(body, flat.data()); }).find("degenerate"), std::string::npos);
    EXPECT_EQ(TPhysicsTestWorld::Position(body).x, 1.0f);
}

TEST(PhysicsBadNumbers, NonFiniteForceFreezesTheBodyWithOneMessage) {
    TPhysicsTestWorld physics;
    physics.AddFloor();
    // The 2-unit boxes rest on the floor at y 1 and stacked at y 3. Twenty steps let them settle
    // before the bad force is installed.
    NewtonBody* bad = physics.AddBody(physics.MakeBox({2, 2, 2}), 1.0f, TranslationMatrix(0, 1, 0));
    NewtonBody* neighbour = physics.AddBody(physics.MakeBox({2, 2, 2}), 1.0f, TranslationMatrix(0, 3, 0));
    physics.Step(20);
    physics.SetForceFunction(bad, [](const NewtonBody* b) {
        const float force[3] = {NAN, 0, 0};
        NewtonBodySetForce(b, force);
    });
    // The callback sets a NaN force in every one of these 30 steps.
    const std::string message = Stderr([&] { physics.Step(30); });
    // When find and rfind agree, the word occurs no more than once despite the repeated bad force.
    EXPECT_EQ(message.find("frozen"), message.rfind("frozen")) << message; // once
    EXPECT_NE(message.find("body #1"), std::string::npos) << message;
    EXPECT_TRUE(Finite(TPhysicsTestWorld::Position(bad)));
    EXPECT_TRUE(Finite(TPhysicsTestWorld::Position(neighbour)));
    // The frozen body stays where it rested and still holds its neighbour up at y 3.
    EXPECT_NEAR(TPhysicsTestWorld::Position(bad).y, 1.0f, 0.05f);
    EXPECT_NEAR(TPhysicsTestWorld::Position(neighbour).y, 3.0f, 0.05f);
}

TEST(PhysicsBadNumbers, AStepThatOverflowsPutsTheBodyBackAndFreezesIt) {
    TPhysicsTestWorld physics;
    physics.AddFloor();
    // A force of 3e38 on a mass of 1e-30 gives an acceleration of 3e68, far above the largest
    // float (about 3.4e38), so the velocity overflows in the first step.
    NewtonBody* rocket = physics.AddBody(physics.MakeBox({2, 2, 2}), 1e-30f, TranslationMatrix(0, 1, 0));
    NewtonBody* other = physics.AddBody(physics.MakeBox({2, 2, 2}), 1.0f, TranslationMatrix(10, 1, 0));
    physics.SetForceFunction(rocket, [](const NewtonBody* b) {
        const float force[3] = {0, 3e38f, 0};
        NewtonBodySetForce(b, force);
    });
    const std::string message = Stderr([&] { physics.Step(10); });
    EXPECT_NE(message.find("non-finite numbers"), std::string::npos) << message;
    EXPECT_TRUE(Finite(TPhysicsTestWorld::Position(rocket)));
    EXPECT_TRUE(Finite(TPhysicsTestWorld::Velocity(rocket)));
    // The box 10 units away is unaffected and stays resting on the floor.
    EXPECT_NEAR(TPhysicsTestWorld::Position(other).y, 1.0f, 0.05f);
    // A new matrix lets it move again.
    physics.SetForceFunction(rocket, TPhysicsTestWorld::ApplyGravity);
    // A real mass and a new matrix unfreeze the body. From y 20 under gravity it has to fall below
    // 19.5 within 10 steps.
    NewtonBodySetMassMatrix(rocket, 1, 1, 1, 1);
    const TMatrix4f up = TranslationMatrix(0, 20, 0);
    NewtonBodySetMatrix(rocket, up.data());
    physics.Step(10);
    EXPECT_LT(TPhysicsTestWorld::Position(rocket).y, 19.5f);
}

// The body goes back to where the overflowing step found it, whether it was moving before that
// step or had been resting asleep for many steps (and so left out of the steps' work).
TEST(PhysicsBadNumbers, AnOverflowingBodyGoesBackToWhereTheStepFoundIt) {
    struct TCase {
        const char* Name;
        bool Asleep;
    };
    for (const TCase& c : {TCase{"falling", false}, TCase{"woken from sleep", true}}) {
        SCOPED_TRACE(c.Name);
        TPhysicsTestWorld physics;
        physics.AddFloor();
        NewtonBody* box = physics.AddBody(physics.MakeBox({2, 2, 2}), 1.0f, TranslationMatrix(0, 20, 0));
        // Auto-sleep is on only in the asleep case, so the falling box is kept awake.
        NewtonBodySetAutoSleep(box, c.Asleep ? 1 : 0);
        physics.Step(10);
        if (c.Asleep) {
            int steps = 0;
            // Steps until the box sleeps, giving up after 2000 steps, in which case the assertion
            // below stops the case.
            while (NewtonBodyGetSleepState(box) == 0 && steps < 2000) {
                physics.Step();
                ++steps;
            }
            ASSERT_EQ(NewtonBodyGetSleepState(box), 1);
            physics.Step(20); // asleep through these
        }
        const TVector3f before = TPhysicsTestWorld::Position(box);
        // A tiny mass under a large force: the velocity overflows in one step.
        NewtonBodySetMassMatrix(box, 1e-30f, 1e-30f, 1e-30f, 1e-30f);
        physics.SetForceFunction(box, [](const NewtonBody* b) {
            const float force[3] = {0, 1e18f, 0};
            NewtonBodySetForce(b, force);
        });
        const std::string message = Stderr([&] { physics.Step(); });
        EXPECT_NE(message.find("non-finite numbers"), std::string::npos) << message;
        const TVector3f after = TPhysicsTestWorld::Position(box);
        // The position after the bad step must match the one taken before it within 1e-5 on each
        // axis.
        EXPECT_NEAR(after.x, before.x, 1e-5f);
        EXPECT_NEAR(after.y, before.y, 1e-5f);
        EXPECT_NEAR(after.z, before.z, 1e-5f);
        if (c.Asleep)
            EXPECT_NEAR(before.y, 1.0f, 0.05f); // resting on the floor
        else
            EXPECT_GT(before.y, 15.0f); // still in the air
    }
}

// The contact callback feeds three bad inputs: a NaN tangent acceleration, a tangent index past
// the last one, and a NaN direction to rotate the tangents to.
int AccelerationAnswer(const NewtonMaterial* material, const NewtonContact*) {
    NewtonMaterialSetContactTangentAcceleration(material, NAN, 0);
    NewtonMaterialSetContactTangentAcceleration(material, 1.0f, 2); // no third tangent
    const float direction[3] = {NAN, 0, 0};
    NewtonMaterialContactRotateTangentDirections(material, direction);
    return 1;
}

// The submit callback adds a linear row with a NaN point, one whose points and direction are all
// zero, and an angular row with a NaN angle.
void NanRows(const NewtonJoint* joint, float) {
    const float nan[3] = {NAN, 0, 0}, zero[3] = {0, 0, 0}, x[3] = {1, 0, 0};
    NewtonUserJointAddLinearRow(joint, nan, zero, x);
    NewtonUserJointAddLinearRow(joint, zero, zero, zero);
    NewtonUserJointAddAngularRow(joint, NAN, x);
}

TEST(PhysicsBadNumbers, NonFiniteRowsAndAccelerationsAreIgnored) {
    TPhysicsTestWorld physics;
    physics.AddFloor();
    const int ground = NewtonMaterialGetDefaultGroupID(physics.World);
    // Registered on the default group with itself, so every contact between the floor and the box
    // passes through AccelerationAnswer.
    NewtonMaterialSetCollisionCallback(physics.World, ground, ground, nullptr, nullptr, AccelerationAnswer,
                                       nullptr);
    NewtonBody* box = physics.AddBody(physics.MakeBox({2, 2, 2}), 1.0f, TranslationMatrix(0, 1, 0));
    NewtonConstraintCreateUserJoint(physics.World, 6, NanRows, nullptr, box, nullptr);
    const std::string message = Stderr([&] { physics.Step(20); });
    EXPECT_NE(message.find("acceleration nan is not finite"), std::string::npos) << message;
    EXPECT_NE(message.find("tangent index 2"), std::string::npos) << message;
    EXPECT_NE(message.find("a row with a non-finite value"), std::string::npos) << message;
    EXPECT_TRUE(Finite(TPhysicsTestWorld::Position(box)));
    // With every bad value ignored, the box stays at rest on the floor at y 1.
    EXPECT_NEAR(TPhysicsTestWorld::Position(box).y, 1.0f, 0.05f);
}

// Each setter is called with no step running, so it is outside the callback it belongs to and must
// be refused with a message naming that callback.
TEST(PhysicsMisuse, CallsOutsideTheirCallbackAreRefused) {
    TPhysicsTestWorld physics;
    NewtonBody* box = physics.AddBody(physics.MakeBox({1, 1, 1}), 1.0f, MatrixIdentity());
    NewtonJoint* joint = NewtonConstraintCreateUserJoint(physics.World, 6, nullptr, nullptr, box, nullptr);
    const float v[3] = {1, 2, 3};
    EXPECT_NE(Stderr([&] { NewtonBodySetForce(box, v); }).find("force callback"), std::string::npos);
    EXPECT_NE(Stderr([&] { NewtonUserJointAddAngularRow(joint, 0.1f, v); }).find("submit callback"),
              std::string::npos);
    // The joint handle is passed as a material; the message expected is the callback one, so the
    // check for being inside a contact callback is reported here.
    EXPECT_NE(Stderr([&] {
                  NewtonMaterialGetMaterialPairUserData(reinterpret_cast<NewtonMaterial*>(joint));
              }).find("contact callback"),
              std::string::npos);
    physics.Step();
    // The refused force left no trace: after a step the x velocity is still 0.
    EXPECT_EQ(TPhysicsTestWorld::Velocity(box).x, 0.0f);
}

// These globals exist because the callbacks are plain function pointers and cannot capture test
// locals.
NewtonWorld* CallbackWorld = nullptr;
const NewtonJoint* CallbackJoint = nullptr;
// Starts as a non-null marker, so a null value afterwards shows NewtonCreateBody ran and returned
// null, not that it never ran.
NewtonBody* CreatedInCallback = reinterpret_cast<NewtonBody*>(1);

// Tries three structural changes from inside a contact callback: creating a body, stepping the
// world, and destroying a joint. Each must be refused.
int ChangeTheWorld(const NewtonMaterial*, const NewtonContact*) {
    NewtonCollision* box = NewtonCreateConvexHull(CallbackWorld, 0, nullptr, 12, 0, nullptr);
    CreatedInCallback = NewtonCreateBody(CallbackWorld, box);
    NewtonUpdate(CallbackWorld, 0.012f);
    NewtonDestroyJoint(CallbackWorld, CallbackJoint);
    return 1;
}

TEST(PhysicsMisuse, StructuralChangesInsideCallbacksAreRefused) {
    TPhysicsTestWorld physics;
    CallbackWorld = physics.World;
    physics.AddFloor();
    const int ground = NewtonMaterialGetDefaultGroupID(physics.World);
    NewtonMaterialSetCollisionCallback(physics.World, ground, ground, nullptr, nullptr, ChangeTheWorld,
                                       nullptr);
    NewtonBody* box = physics.AddBody(physics.MakeBox({2, 2, 2}), 1.0f, TranslationMatrix(0, 1, 0));
    CallbackJoint = NewtonConstraintCreateUserJoint(physics.World, 6, nullptr, nullptr, box, nullptr);
    // The callback runs on each floor contact in these steps, so each refusal can be printed more
    // than once; the test only looks for each message.
    const std::string message = Stderr([&] { physics.Step(2); });
    EXPECT_EQ(CreatedInCallback, nullptr);
    for (const char* call : {"NewtonCreateBody", "NewtonUpdate", "NewtonDestroyJoint"})
        EXPECT_NE(message.find(std::string(call) + ": not allowed inside contact or joint callbacks"),
                  std::string::npos)
            << message;
    // The joint survived and the world steps on.
    EXPECT_EQ(Stderr([&] { NewtonJointGetUserData(CallbackJoint); }), "");
    // The box is still at rest on the floor at y 1.
    EXPECT_NEAR(TPhysicsTestWorld::Position(box).y, 1.0f, 0.05f);
}

// Global for the same reason as CallbackWorld: the captureless lambda below must reach the world.
NewtonWorld* IteratedWorld = nullptr;

TEST(PhysicsMisuse, DestroyingTheWorldWhileIteratingItIsRefused) {
    TPhysicsTestWorld physics;
    IteratedWorld = physics.World;
    physics.AddBody(physics.MakeBox({1, 1, 1}), 1.0f, MatrixIdentity());
    const std::string message = Stderr([&] {
        NewtonWorldForEachBodyDo(physics.World, [](const NewtonBody*) { NewtonDestroy(IteratedWorld); });
    });
    EXPECT_NE(message.find("NewtonDestroy: not allowed inside body, ray or polygon callbacks"),
              std::string::npos)
        << message;
    // A step after the refusal shows the world was not destroyed.
    physics.Step(); // still there
}

TEST(PhysicsBadGeometry, BadTreeFacesAreSkippedWithOneMessage) {
    TPhysicsTestWorld physics;
    NewtonCollision* tree = NewtonCreateTreeCollision(physics.World, 0);
    const TVector3f good[3] = {{-50, 0, -50}, {-50, 0, 50}, {50, 0, 0}};
    const TVector3f flat[3] = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}};
    const TVector3f nan[3] = {{0, NAN, 0}, {1, 0, 0}, {0, 0, 1}};
    // A face added before BeginBuild is refused with a message naming BeginBuild.
    EXPECT_NE(Stderr([&] { NewtonTreeCollisionAddFace(tree, 3, &good[0].x, 12, 0); }).find("BeginBuild"),
              std::string::npos);
    NewtonTreeCollisionBeginBuild(tree);
    // Two vertices and a null vertex pointer are refused at once, so neither counts in the skipped
    // total below.
    EXPECT_NE(Stderr([&] { NewtonTreeCollisionAddFace(tree, 2, &good[0].x, 12, 0); }).find("bad face"),
              std::string::npos);
    EXPECT_NE(Stderr([&] { NewtonTreeCollisionAddFace(tree, 3, nullptr, 12, 0); }).find("bad face"),
              std::string::npos);
    // The good face, a flat one whose three points lie on one line, and one with a NaN point are
    // accepted here. EndBuild then skips the last two and reports them together, as 2 of the 3
    // accepted faces.
    NewtonTreeCollisionAddFace(tree, 3, &good[0].x, 12, 0);
    NewtonTreeCollisionAddFace(tree, 3, &flat[0].x, 12, 0);
    NewtonTreeCollisionAddFace(tree, 3, &nan[0].x, 12, 0);
    const std::string message = Stderr([&] { NewtonTreeCollisionEndBuild(tree, 0); });
    EXPECT_NE(message.find("2 of 3 faces skipped"), std::string::npos) << message;
    NewtonCreateBody(physics.World, tree);
    // The caller's handle is released right after the body is made from the tree, and the floor
    // still works.
    NewtonReleaseCollision(physics.World, tree);
    // At x -20, z 0 the box lies over the good triangle, which spans x -50 to 50, so it must come
    // to rest at y 1.
    NewtonBody* box = physics.AddBody(physics.MakeBox({2, 2, 2}), 1.0f, TranslationMatrix(-20, 1, 0));
    physics.Step(30);
    EXPECT_NEAR(TPhysicsTestWorld::Position(box).y, 1.0f, 0.05f);
}

TEST(PhysicsBadGeometry, CompoundsTakeOnlyHulls) {
    TPhysicsTestWorld physics;
    NewtonCollision* tree = NewtonCreateTreeCollision(physics.World, 0);
    NewtonCollision* box = physics.MakeBox({2, 2, 2});
    // The tree at index 1 and the null at index 2 are refused; only the box remains in the
    // compound.
    const NewtonCollision* parts[3] = {box, tree, nullptr};
    NewtonCollision* compound = nullptr;
    const std::string message =
        Stderr([&] { compound = NewtonCreateCompoundCollision(physics.World, 3, parts); });
    EXPECT_NE(message.find("child 1 is not a convex hull"), std::string::npos) << message;
    EXPECT_NE(message.find("null collision"), std::string::npos) << message;
    TVector3f inertia, origin;
    NewtonConvexCollisionCalculateInertialMatrix(compound, &inertia.x, &origin.x);
    // A 2 x 2 x 2 box has a unit-mass inertia of (2^2 + 2^2) / 12 = 8/12, so the compound matches
    // the box alone.
    EXPECT_NEAR(inertia.x, 8.0f / 12.0f, 1e-5f);
    // The tree refused by the compound is released here too, with the box and the compound.
    for (NewtonCollision* c : {tree, box, compound})
        NewtonReleaseCollision(physics.World, c);
}

TEST(PhysicsBadSettings, BadGroupsMassesAndCoefficientsAreRefused) {
    TPhysicsTestWorld physics;
    NewtonBody* floor = physics.AddFloor();
    NewtonBody* box = physics.AddBody(physics.MakeBox({1, 1, 1}), 2.0f, MatrixIdentity());
    // Group 7 was never created, and -1 in the friction call is no group either.
    EXPECT_NE(Stderr([&] { NewtonBodySetMaterialGroupID(box, 7); }).find("does not exist"),
              std::string::npos);
    EXPECT_NE(
        Stderr([&] { NewtonMaterialSetDefaultFriction(physics.World, 0, -1, 1, 1); }).find("does not exist"),
        std::string::npos);
    EXPECT_NE(Stderr([&] {
                  NewtonMaterialSetDefaultFriction(physics.World, 0, 0, NAN, 1);
              }).find("static friction"),
              std::string::npos);
    // A negative mass is refused, and so is any mass given to the floor.
    EXPECT_NE(Stderr([&] { NewtonBodySetMassMatrix(box, -1, 1, 1, 1); }).find("not negative"),
              std::string::npos);
    EXPECT_NE(Stderr([&] { NewtonBodySetMassMatrix(floor, 5, 1, 1, 1); }).find("always static"),
              std::string::npos);
    // The mass given at creation (2) and the floor's zero survive the refused calls, and the box
    // stays in group 0.
    float mass;
    NewtonBodyGetMassMatrix(box, &mass, nullptr, nullptr, nullptr);
    EXPECT_EQ(mass, 2.0f);
    NewtonBodyGetMassMatrix(floor, &mass, nullptr, nullptr, nullptr);
    EXPECT_EQ(mass, 0.0f);
    EXPECT_EQ(NewtonBodyGetMaterialGroupID(box), 0);
}

} // namespace
