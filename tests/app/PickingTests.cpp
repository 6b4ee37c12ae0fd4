// Picking and dragging on the real solver: what a press picks, the spring's pull against the
// analytic terminal speed, the torque of an off-centre grab, release, and the mouse events
// through a real camera (the unprojection and its y flip).
#include "app/Picking.h"

#include "app/Camera.h"
#include "physics/TrackDrive.h"
#include "support/GLTestContext.h"
#include "support/PhysicsTestWorld.h"

#include <GL/gl.h>
#include <GL/glu.h>
#include <gtest/gtest.h>

namespace {

// The drag's state, which the world's user data points at while a body is held, and its
// fields by name. Declared before the fixtures' physics worlds, so it outlives them.
struct TDragState {
    TPicking State;
    const NewtonBody*& PickedBody = State.PickedBody;
    float& PickFraction = State.PickFraction;
    TVector3f& PickLocalPoint = State.PickLocalPoint;
    TVector3f& DragVector = State.DragVector;
    bool& Dragging = State.Dragging;
};

// A static floor at y = 0, a light box (mass 10) resting on it and a heavy one (mass 40)
// floating above the light one, both 2 units wide, with the program's weight callback.
class Picking : public TDragState, public ::testing::Test {
protected:
    void SetUp() override {
        Physics.AddFloor();
        Light = AddBox(10.0f, {0.0f, 1.0f, 0.0f});
        Heavy = AddBox(40.0f, {0.0f, 15.0f, 0.0f});
        NewtonBodySetForceAndTorqueCallback(Heavy, NoForce); // it floats until picked
    }

    NewtonBody* AddBox(float mass, TVector3f position) {
        NewtonBody* body = Physics.AddBody(Physics.MakeBox({2.0f, 2.0f, 2.0f}), mass,
                                           TranslationMatrix(position.x, position.y, position.z));
        NewtonBodySetForceAndTorqueCallback(body, GravityForceCallback);
        return body;
    }
    static void NoForce(const NewtonBody*) {}

    TPhysicsTestWorld Physics;
    NewtonBody* Light = nullptr;
    NewtonBody* Heavy = nullptr;
};

} // namespace

// A vertical ray from far above picks the nearest body with mass and grabs it where it was
// hit; a ray past the boxes meets only the floor, which has no mass, and picks nothing.
TEST_F(Picking, PressPicksTheNearestBodyWithMassWhereTheRayHitIt) {
    const TMatrix4f before = TPhysicsTestWorld::Matrix(Heavy);
    PickBody(State, Physics.World, {30.0f, 50.0f, 0.0f}, {30.0f, -50.0f, 0.0f});
    EXPECT_EQ(PickedBody, nullptr);
    EXPECT_FALSE(Dragging);
    Physics.Step(10); // the heavy box keeps floating: no callback was touched
    EXPECT_EQ(TPhysicsTestWorld::Matrix(Heavy), before);

    PickBody(State, Physics.World, {0.5f, 50.0f, 0.0f}, {0.5f, -50.0f, 0.0f});
    EXPECT_EQ(PickedBody, Heavy);
    EXPECT_TRUE(Dragging);
    EXPECT_NEAR(PickFraction, (50.0f - 16.0f) / 100.0f, 1e-3f); // its top face
    EXPECT_NEAR(PickLocalPoint.x, 0.5f, 1e-3f);
    EXPECT_NEAR(PickLocalPoint.y, 1.0f, 0.05f);
    EXPECT_NEAR(PickLocalPoint.z, 0.0f, 1e-3f);
    ReleasePickedBody(State);

    // From between the boxes downwards: the light box, then the floor.
    PickBody(State, Physics.World, {0.0f, 8.0f, 0.0f}, {0.0f, -8.0f, 0.0f});
    EXPECT_EQ(PickedBody, Light);
    ReleasePickedBody(State);
}

// Held still after a move, the spring accelerates the body by 100 x DragVector - 10 x velocity
// on top of its weight, so it settles at (100 DragVector - 98) / 10 units/s upwards (a little
// less with the world's 0.1/s damping). Released, it falls with its weight again.
TEST_F(Picking, DragPullsTowardsTheTargetAndReleaseGivesTheWeightBack) {
    PickBody(State, Physics.World, {0.0f, 50.0f, 0.0f}, {0.0f, -50.0f, 0.0f});
    ASSERT_EQ(PickedBody, Heavy);
    // A ray whose point at the pick fraction lies 30 units above the grab point.
    DragPickedBody(State, {0.0f, 80.0f, 0.0f}, {0.0f, -20.0f, 0.0f});
    EXPECT_NEAR(DragVector.y, 3.0f, 1e-3f);
    EXPECT_NEAR(DragVector.x, 0.0f, 1e-5f);

    Physics.Step(150); // 1.8 s, many time constants of 0.1 s
    const float terminal = (100.0f * 3.0f - 98.0f) / (10.0f + 0.1f);
    EXPECT_NEAR(TPhysicsTestWorld::Velocity(Heavy).y, terminal, 0.3f);
    EXPECT_NEAR(TPhysicsTestWorld::Velocity(Heavy).x, 0.0f, 1e-3f);

    ReleasePickedBody(State);
    EXPECT_EQ(PickedBody, nullptr);
    EXPECT_EQ(DragVector.y, 0.0f);
    EXPECT_TRUE(Dragging); // until the next press
    const float before = TPhysicsTestWorld::Velocity(Heavy).y;
    Physics.Step(10);
    EXPECT_NEAR(TPhysicsTestWorld::Velocity(Heavy).y - before, -98.0f * 0.12f, 0.5f);
}

// Grabbed at one end and pulled sideways, a body swings: the torque r x F turns it about the
// axis perpendicular to arm and pull. (The damping of its fall adds a turn about z.)
TEST_F(Picking, OffCentreGrabTurnsTheBody) {
    PickBody(State, Physics.World, {0.9f, 50.0f, 0.0f},
             {0.9f, -50.0f, 0.0f}); // near the +x edge of the top face
    ASSERT_EQ(PickedBody, Heavy);
    DragPickedBody(State, {0.9f, 50.0f, 10.0f}, {0.9f, -50.0f, 10.0f}); // pull along +z
    ASSERT_GT(DragVector.z, 0.5f);
    Physics.Step(5);
    // r = (0.9, 1, 0), F along +z: torque (1 * Fz, -0.9 * Fz, 0).
    const TVector3f omega = TPhysicsTestWorld::Omega(Heavy);
    EXPECT_GT(omega.x, 0.1f);
    EXPECT_LT(omega.y, -0.1f);
    ReleasePickedBody(State);
}

// A new press while a body is still held (its release went unseen) lets the first body go
// before it picks again: the first one falls with its weight instead of hanging on the
// second drag's spring.
TEST_F(Picking, PressWhileHoldingReleasesTheHeldBody) {
    PickBody(State, Physics.World, {0.0f, 8.0f, 0.0f}, {0.0f, -8.0f, 0.0f});
    ASSERT_EQ(PickedBody, Light);
    PickBody(State, Physics.World, {0.0f, 50.0f, 0.0f}, {0.0f, -50.0f, 0.0f});
    ASSERT_EQ(PickedBody, Heavy);
    DragPickedBody(State, {0.0f, 80.0f, 0.0f}, {0.0f, -20.0f, 0.0f}); // pull the heavy box up hard
    Physics.Step(50);
    EXPECT_GT(TPhysicsTestWorld::Velocity(Heavy).y, 5.0f);
    EXPECT_NEAR(TPhysicsTestWorld::Position(Light).y, 1.0f, 0.1f); // resting on the floor
    ReleasePickedBody(State);
}

namespace {

// The same world seen through a camera: 64 x 64 pixels, looking straight down from y = 60.
class PickingThroughTheCamera : public TDragState, public GLTestContext {
protected:
    void SetUp() override {
        GLTestContext::SetUp();
        Physics.AddFloor();
        Box = Physics.AddBody(Physics.MakeBox({4.0f, 4.0f, 4.0f}), 10.0f,
                              TranslationMatrix(10.0f, 2.0f, 10.0f));
        NewtonBodySetForceAndTorqueCallback(Box, GravityForceCallback);
        glViewport(0, 0, 64, 64);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        gluPerspective(60.0, 1.0, 1.0, 4096.0);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        gluLookAt(0.0, 60.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, -1.0); // -z is up on the screen
    }
    void TearDown() override { GLTestContext::TearDown(); }

    // The pixel (y down) that shows the world point.
    static TScreenPoint PixelOf(TVector3f p) {
        GLdouble modelView[16], projection[16], x, y, z;
        GLint viewport[4];
        glGetDoublev(GL_MODELVIEW_MATRIX, modelView);
        glGetDoublev(GL_PROJECTION_MATRIX, projection);
        glGetIntegerv(GL_VIEWPORT, viewport);
        gluProject(p.x, p.y, p.z, modelView, projection, viewport, &x, &y, &z);
        return {static_cast<int>(x), 64 - static_cast<int>(y)};
    }

    TPhysicsTestWorld Physics;
    NewtonBody* Box = nullptr;
};

} // namespace

// The box lies in the screen's lower right quarter (+x right, +z down): a left press there
// picks it, a right press or a press on the floor does not; moving the cursor up the screen
// drags it towards -z; the left release lets go.
TEST_F(PickingThroughTheCamera, MouseEventsPickDragAndRelease) {
    const TScreenPoint onBox = PixelOf({10.0f, 4.0f, 10.0f});
    ASSERT_GT(onBox.x, 32);
    ASSERT_GT(onBox.y, 32);
    EXPECT_NEAR(ScreenToWorld(onBox.x, onBox.y, 0.0).y, 59.0f, 0.01f); // the near plane

    PickingMouseDown(State, Physics.World, TMouseButton::Right, onBox.x, onBox.y);
    EXPECT_EQ(PickedBody, nullptr);
    const TScreenPoint onFloor = PixelOf({-10.0f, 0.0f, -10.0f});
    PickingMouseDown(State, Physics.World, TMouseButton::Left, onFloor.x, onFloor.y);
    EXPECT_EQ(PickedBody, nullptr);
    EXPECT_FALSE(Dragging);

    PickingMouseDown(State, Physics.World, TMouseButton::Left, onBox.x, onBox.y);
    ASSERT_EQ(PickedBody, Box);
    EXPECT_NEAR(PickLocalPoint.y, 2.0f, 0.1f); // its top face
    PickingMouseMove(State, onBox.x, onBox.y - 20);
    EXPECT_LT(DragVector.z, -1.0f);
    EXPECT_NEAR(DragVector.y, 0.0f, 0.05f);
    Physics.Step(20);
    EXPECT_LT(TPhysicsTestWorld::Position(Box).z, 9.0f);

    // A right press while dragging: moves no longer steer, the pull goes on until release.
    const TVector3f pull = DragVector;
    PickingMouseDown(State, Physics.World, TMouseButton::Right, onBox.x, onBox.y);
    PickingMouseMove(State, onBox.x + 20, onBox.y);
    EXPECT_EQ(DragVector.x, pull.x);
    EXPECT_EQ(DragVector.z, pull.z);
    EXPECT_EQ(PickedBody, Box);
    PickingMouseUp(State, TMouseButton::Right);
    EXPECT_EQ(PickedBody, Box);
    PickingMouseUp(State, TMouseButton::Left);
    EXPECT_EQ(PickedBody, nullptr);
    EXPECT_EQ(DragVector.z, 0.0f);
}
