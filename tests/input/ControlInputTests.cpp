// Control input: one table over keys and a virtual joystick (dead zone, the key command,
// backward keys winning, mappings of -1 and beyond the device, hat values, dt scaling), and
// the keyboard alone without a joystick.
#include "input/ControlInput.h"

#include "app/Camera.h"
#include "app/ShellState.h"
#include "input/Settings.h"
#include "physics/TrackedTank.h"
#include "platform/Joystick.h"
#include "platform/Keyboard.h"
#include "support/PhysicsTestWorld.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace {

// The virtual pad's mapping: tracks on axes 1 and 3, turret on buttons 4 and 5.
constexpr int LeftAxis = 1, RightAxis = 3, TurretLeft = 4, TurretRight = 5;
constexpr int PadAxes = 4, PadButtons = 8, PadHats = 1;

struct TControlCase {
    std::string Name{};
    std::vector<int> Keys{};                   // held virtual keys
    std::map<int, std::int16_t> Axes{};        // axis -> value
    std::vector<int> Buttons{};                // pressed buttons
    std::uint8_t Hat = JoystickHatCentered;    // hat 0
    float Dt = 1.0f;                           // hundredths of a second
    std::int32_t RightAxisMapping = RightAxis; // -1: saved without a selection
    std::int32_t TurretLeftMapping = TurretLeft;
    // Expected.
    float LeftSpeed = 0, RightSpeed = 0;
    float TargetChange = 0;
    bool Brake = false;
    float ZoomChange = 0;
    TVector3f RotationChange{0, 0, 0};
    bool DebugDrawToggled = false, PausedToggled = false;
};

class ControlInput : public ::testing::Test {
protected:
    void SetUp() override {
        Hull = Physics.AddBody(Physics.MakeBox({4, 1, 4}), 25.0f, MatrixIdentity());
        Turret = Physics.AddBody(Physics.MakeBox({2, 1, 2}), 15.0f, MatrixIdentity());
        Tank.TurretJoint = new TJointTankTurrent({0, 0, 0}, {0, 1, 0}, Turret, Hull); // the world frees it
        Settings = TSettings();
        Settings.TrackLeftAxis = LeftAxis;
        Settings.TrackRightAxis = RightAxis;
        Settings.TurretLeftButton = TurretLeft;
        Settings.TurretRightButton = TurretRight;
        ASSERT_TRUE(JoystickInit());
        PadIndex = JoystickAttachVirtual("Pad", PadAxes, PadButtons, PadHats);
        ASSERT_GE(PadIndex, 0);
        OpenJoystick = JoystickOpen(PadIndex);
        ASSERT_NE(OpenJoystick, nullptr);
    }
    void TearDown() override {
        if (OpenJoystick != nullptr)
            JoystickClose(OpenJoystick);
        OpenJoystick = nullptr;
        JoystickDetachVirtual(PadIndex);
        JoystickQuit();
        KeyDown.fill(false);
        DebugDraw = PhysicsPaused = false;
    }

    // Puts the devices and the state into the case's start, polls once and compares.
    void Check(const TControlCase& c) {
        SCOPED_TRACE(c.Name);
        KeyDown.fill(false);
        for (int key : c.Keys)
            KeyDown[key] = true;
        for (int axis = 0; axis < PadAxes; ++axis) {
            const auto value = c.Axes.find(axis);
            JoystickSetVirtualAxis(OpenJoystick, axis, value != c.Axes.end() ? value->second : 0);
        }
        for (int button = 0; button < PadButtons; ++button)
            JoystickSetVirtualButton(OpenJoystick, button,
                                     std::find(c.Buttons.begin(), c.Buttons.end(), button) !=
                                         c.Buttons.end());
        JoystickSetVirtualHat(OpenJoystick, 0, c.Hat);
        Settings.TrackRightAxis = c.RightAxisMapping;
        Settings.TurretLeftButton = c.TurretLeftMapping;
        // Stale values, which every call overwrites.
        Tank.LeftTrack->Speed = Tank.RightTrack->Speed = 99.0f;
        Tank.Brake = !c.Brake;
        Tank.TurretJoint->TargetAngle = 1.0f;
        CameraZoom = -90.0f;
        CameraRotation = {45.0f, 45.0f, 0.0f};
        DebugDraw = PhysicsPaused = false;
        TToggleButtons released; // the buttons were up before this call

        PollControls(Tank, c.Dt, released);

        EXPECT_NEAR(Tank.LeftTrack->Speed, c.LeftSpeed, 1e-4f);
        EXPECT_NEAR(Tank.RightTrack->Speed, c.RightSpeed, 1e-4f);
        EXPECT_NEAR(Tank.TurretJoint->TargetAngle - 1.0f, c.TargetChange, 1e-6f);
        EXPECT_EQ(Tank.Brake, c.Brake);
        EXPECT_FLOAT_EQ(CameraZoom + 90.0f, c.ZoomChange);
        EXPECT_FLOAT_EQ(CameraRotation.x - 45.0f, c.RotationChange.x);
        EXPECT_FLOAT_EQ(CameraRotation.y - 45.0f, c.RotationChange.y);
        EXPECT_EQ(CameraRotation.z, 0.0f);
        EXPECT_EQ(DebugDraw, c.DebugDrawToggled);
        EXPECT_EQ(PhysicsPaused, c.PausedToggled);
    }

    TPhysicsTestWorld Physics;
    NewtonBody* Hull = nullptr;
    NewtonBody* Turret = nullptr;
    TTrackedTank Tank; // without bodies of its own; the turret joint above is given to it
    int PadIndex = -1;
};

} // namespace

TEST_F(ControlInput, KeysAndJoystickBecomeTankCameraAndDisplayCommands) {
    const float key = 32000 * 0.0006f; // 19.2
    const TControlCase cases[] = {
        {.Name = "nothing held: both tracks stop at once"},
        {.Name = "dead zone -512", .Axes = {{LeftAxis, -512}, {RightAxis, 512}}},
        {.Name = "just outside the dead zone", .Axes = {{LeftAxis, -513}}, .LeftSpeed = 0.3078f},
        {.Name = "full axes, negated into 32 bits",
         .Axes = {{LeftAxis, -32768}, {RightAxis, 32767}},
         .LeftSpeed = 19.6608f,
         .RightSpeed = -19.6602f},
        {.Name = "Page Up", .Keys = {VK_PRIOR}, .LeftSpeed = key},
        {.Name = "Page Down", .Keys = {VK_NEXT}, .LeftSpeed = -key},
        {.Name = "Page Up and Page Down: Page Down wins", .Keys = {VK_PRIOR, VK_NEXT}, .LeftSpeed = -key},
        {.Name = "Insert", .Keys = {VK_INSERT}, .RightSpeed = key},
        {.Name = "Insert and Delete: Delete wins", .Keys = {VK_INSERT, VK_DELETE}, .RightSpeed = -key},
        {.Name = "a held key replaces the deflected axis",
         .Keys = {VK_PRIOR},
         .Axes = {{LeftAxis, 20000}, {RightAxis, -10000}},
         .LeftSpeed = key,
         .RightSpeed = 6.0f},
        {.Name = "Home at dt 2", .Keys = {VK_HOME}, .Dt = 2.0f, .TargetChange = 0.018f},
        {.Name = "End at dt 0.5", .Keys = {VK_END}, .Dt = 0.5f, .TargetChange = -0.0045f},
        {.Name = "Home and End together", .Keys = {VK_HOME, VK_END}, .Dt = 3.0f},
        {.Name = "turret buttons: left decreases",
         .Buttons = {TurretLeft},
         .Dt = 2.0f,
         .TargetChange = -0.018f},
        {.Name = "turret buttons: right increases",
         .Buttons = {TurretRight},
         .Dt = 2.0f,
         .TargetChange = 0.018f},
        {.Name = "Home adds to the right turret button",
         .Keys = {VK_HOME},
         .Buttons = {TurretRight},
         .TargetChange = 0.018f},
        {.Name = "Space brakes", .Keys = {VK_SPACE}, .Brake = true},
        {.Name = "buttons 1 and 2 toggle the debug view and the pause",
         .Buttons = {1, 2},
         .DebugDrawToggled = true,
         .PausedToggled = true},
        {.Name = "button 6 at dt 2 zooms by 5", .Buttons = {6}, .Dt = 2.0f, .ZoomChange = 5.0f},
        {.Name = "button 7 zooms back", .Buttons = {7}, .Dt = 2.0f, .ZoomChange = -5.0f},
        {.Name = "hat left at dt 2", .Hat = JoystickHatLeft, .Dt = 2.0f, .RotationChange = {0, 2, 0}},
        {.Name = "hat right", .Hat = JoystickHatRight, .Dt = 1.5f, .RotationChange = {0, -1.5f, 0}},
        {.Name = "hat up", .Hat = JoystickHatUp, .Dt = 1.5f, .RotationChange = {1.5f, 0, 0}},
        {.Name = "hat down", .Hat = JoystickHatDown, .Dt = 1.5f, .RotationChange = {-1.5f, 0, 0}},
        {.Name = "a diagonal hat does nothing", .Hat = JoystickHatUp | JoystickHatLeft, .Dt = 2.0f},
        {.Name = "right axis mapped to -1: only the keys drive the right track",
         .Keys = {VK_DELETE},
         .Axes = {{RightAxis, -30000}, {0, -30000}},
         .RightAxisMapping = -1,
         .RightSpeed = -key},
        {.Name = "right axis mapped to -1 and no key",
         .Axes = {{RightAxis, -30000}, {0, -30000}},
         .RightAxisMapping = -1},
        {.Name = "an axis the pad does not have", .Axes = {{RightAxis, -30000}}, .RightAxisMapping = PadAxes},
        {.Name = "turret button mapped to -1", .Buttons = {0, TurretLeft}, .TurretLeftMapping = -1},
        {.Name = "turret button beyond the pad", .Buttons = {TurretLeft}, .TurretLeftMapping = PadButtons},
    };
    for (const TControlCase& c : cases)
        Check(c);
}

TEST_F(ControlInput, TogglesOncePerPressHoweverLongTheButtonIsHeld) {
    // Buttons 1 and 2 over nine calls (frames): held for three, released, held for one,
    // released, held again. Each press toggles once, on its first call.
    const bool held[] = {true, true, true, false, true, false, false, true, true};
    const bool expected[] = {true, true, true, true, false, false, false, true, true};
    DebugDraw = PhysicsPaused = false;
    TToggleButtons toggles;
    for (std::size_t call = 0; call < std::size(held); ++call) {
        JoystickSetVirtualButton(OpenJoystick, 1, held[call]);
        JoystickSetVirtualButton(OpenJoystick, 2, held[call]);
        PollControls(Tank, 1.0f, toggles);
        EXPECT_EQ(DebugDraw, expected[call]) << "call " << call;
        EXPECT_EQ(PhysicsPaused, expected[call]) << "call " << call;
    }
}

TEST_F(ControlInput, WithoutAnOpenJoystickOnlyTheKeyboardActs) {
    JoystickSetVirtualAxis(OpenJoystick, LeftAxis, -30000);
    JoystickSetVirtualButton(OpenJoystick, TurretRight, true);
    JoystickClose(OpenJoystick);
    OpenJoystick = nullptr;
    KeyDown.fill(false);
    KeyDown[VK_INSERT] = KeyDown[VK_HOME] = true;
    Tank.TurretJoint->TargetAngle = 0;
    TToggleButtons toggles;
    PollControls(Tank, 2.0f, toggles);
    EXPECT_EQ(Tank.LeftTrack->Speed, 0.0f);
    EXPECT_NEAR(Tank.RightTrack->Speed, 19.2f, 1e-4f);
    EXPECT_NEAR(Tank.TurretJoint->TargetAngle, 0.018f, 1e-6f);
}
