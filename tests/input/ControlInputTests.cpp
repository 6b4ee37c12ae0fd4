// Control input: one table over keys and a joystick's state (dead zone, the key command,
// backward keys winning, mappings of -1 and beyond the device, hat values, dt scaling), and
// the keyboard alone without a joystick, through the pure mapping: no physics world, no
// device, no globals. Then the sampling of a real (virtual) SDL joystick into that state.
#include "input/ControlInput.h"

#include "input/Settings.h"
#include "platform/Joystick.h"
#include "platform/Keyboard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace {

// The pad's mapping: tracks on axes 1 and 3, turret on buttons 4 and 5.
constexpr int LeftAxis = 1, RightAxis = 3, TurretLeft = 4, TurretRight = 5;
// The sizes used both for the pad state in Check and for the virtual pad.
constexpr int PadAxes = 4, PadButtons = 8, PadHats = 1;

// A case names the inputs and the expected changes; left at their defaults, it holds nothing and
// expects no change.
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
    bool Fire = false;
};

TSettings PadSettings() {
    TSettings settings;
    settings.TrackLeftAxis = LeftAxis;
    settings.TrackRightAxis = RightAxis;
    settings.TurretLeftButton = TurretLeft;
    settings.TurretRightButton = TurretRight;
    return settings;
}

// Marks the listed virtual keys held and leaves all other keys up.
TKeyTable Held(const std::vector<int>& keys) {
    TKeyTable keyDown{};
    for (int key : keys)
        keyDown[key] = true;
    return keyDown;
}

// What the program's state becomes when the commands are applied to it, from the start the
// cases assume: stale track speeds and brake (every frame overwrites them), target angle 1,
// zoom -90, rotation (45, 45, 0), debug view and pause off.
struct TAppliedState {
    // The 99s are stale, so a case expecting 0 shows that the commands set both speeds every
    // frame.
    float LeftSpeed = 99.0f, RightSpeed = 99.0f;
    bool Brake = false;
    float TargetAngle = 1.0f;
    float CameraZoom = -90.0f;
    TVector3f CameraRotation{45.0f, 45.0f, 0.0f};
    bool DebugDraw = false, PhysicsPaused = false;
    bool Fire = false;

    // Speeds, brake and fire are replaced; turret and zoom steps add up one by one, so two sources
    // give two steps; the rotation change is added; each toggle flips its flag.
    void Apply(const TControlCommands& commands) {
        Fire = commands.Fire;
        LeftSpeed = commands.LeftSpeed;
        RightSpeed = commands.RightSpeed;
        Brake = commands.Brake;
        for (float step : commands.TurretSteps)
            TargetAngle += step;
        for (float step : commands.ZoomSteps)
            CameraZoom += step;
        CameraRotation = VectorAdd(CameraRotation, commands.RotationChange);
        if (commands.ToggleDebugDraw)
            DebugDraw = !DebugDraw;
        if (commands.TogglePause)
            PhysicsPaused = !PhysicsPaused;
    }
};

void Check(const TControlCase& c) {
    SCOPED_TRACE(c.Name);
    // A pad with every axis at 0, every button up and hat 0 from the case.
    TJoystickState pad;
    pad.Axes.assign(PadAxes, 0);
    pad.Buttons.assign(PadButtons, false);
    pad.Hats.assign(PadHats, c.Hat);
    for (const auto& [axis, value] : c.Axes)
        pad.Axes[static_cast<std::size_t>(axis)] = value;
    for (int button : c.Buttons)
        pad.Buttons[static_cast<std::size_t>(button)] = true;
    TSettings settings = PadSettings();
    settings.TrackRightAxis = c.RightAxisMapping;
    settings.TurretLeftButton = c.TurretLeftMapping;

    TAppliedState state;
    // Brake starts opposite to the expected value, so the check shows the commands set it either
    // way.
    state.Brake = !c.Brake;
    // A fresh TToggleButtons counts the buttons as up before the frame, so a held button toggles.
    TToggleButtons released; // the buttons were up before this frame
    state.Apply(MapControls(Held(c.Keys), pad, settings, c.Dt, released));

    EXPECT_NEAR(state.LeftSpeed, c.LeftSpeed, 1e-4f);
    EXPECT_NEAR(state.RightSpeed, c.RightSpeed, 1e-4f);
    // The starting angle and zoom are subtracted, so the check compares only this frame's change.
    EXPECT_NEAR(state.TargetAngle - 1.0f, c.TargetChange, 1e-6f);
    EXPECT_EQ(state.Brake, c.Brake);
    EXPECT_FLOAT_EQ(state.CameraZoom + 90.0f, c.ZoomChange);
    EXPECT_FLOAT_EQ(state.CameraRotation.x - 45.0f, c.RotationChange.x);
    EXPECT_FLOAT_EQ(state.CameraRotation.y - 45.0f, c.RotationChange.y);
    EXPECT_EQ(state.CameraRotation.z, 0.0f);
    EXPECT_EQ(state.DebugDraw, c.DebugDrawToggled);
    EXPECT_EQ(state.PhysicsPaused, c.PausedToggled);
    EXPECT_EQ(state.Fire, c.Fire);
}

} // namespace

TEST(ControlMapping, KeysAndJoystickBecomeTankCameraAndDisplayCommands) {
    // A held key drives a track as a full deflection of 32000 would.
    const float key = 32000 * 0.0006f; // 19.2
    // Axis speed is -value * 0.0006 once |value| > 512: -513 gives 0.3078, -32768 gives 19.6608,
    // 32767 gives -19.6602, and -10000 gives 6.0. The turret moves 0.009 per unit of dt, so Home
    // at dt 2 gives 0.018. Zoom moves 2.5 per unit, and the hat rotates 1 per unit.
    const TControlCase cases[] = {
        {.Name = "nothing held: both tracks stop at once"},
        {.Name = "F fires", .Keys = {FireKey}, .Fire = true},
        {.Name = "Return fires", .Keys = {VK_RETURN}, .Fire = true},
        {.Name = "Alt+Return is the fullscreen switch, not the gun", .Keys = {VK_RETURN, VK_MENU}},
        {.Name = "the joystick's fire button", .Buttons = {FireButton}, .Fire = true},
        {.Name = "a plain joystick has no trigger to pull", .Axes = {{0, 32767}}},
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
    // Each case starts from the same TAppliedState and a fresh pad.
    for (const TControlCase& c : cases)
        Check(c);
}

TEST(ControlMapping, TogglesOncePerPressHoweverLongTheButtonIsHeld) {
    // Buttons 1 and 2 over nine frames: held for three, released, held for one, released, held
    // again. Each press toggles once, in its first frame.
    const bool held[] = {true, true, true, false, true, false, false, true, true};
    // Trace: the presses start at frames 0, 4 and 7, so the flags switch on, off, then on, and
    // keep their value while a button stays held or stays up.
    const bool expected[] = {true, true, true, true, false, false, false, true, true};
    TJoystickState pad;
    pad.Buttons.assign(PadButtons, false);
    TAppliedState state;
    // The same TToggleButtons is carried through every frame, so a button held since the previous
    // frame does not toggle again.
    TToggleButtons toggles;
    for (std::size_t frame = 0; frame < std::size(held); ++frame) {
        pad.Buttons[1] = pad.Buttons[2] = held[frame];
        state.Apply(MapControls(Held({}), pad, PadSettings(), 1.0f, toggles));
        EXPECT_EQ(state.DebugDraw, expected[frame]) << "frame " << frame;
        EXPECT_EQ(state.PhysicsPaused, expected[frame]) << "frame " << frame;
    }
}

TEST(ControlMapping, WithoutAnOpenJoystickOnlyTheKeyboardActs) {
    TAppliedState state;
    state.TargetAngle = 0;
    TToggleButtons toggles;
    // An empty state has no axes or buttons to read.
    state.Apply(MapControls(Held({VK_INSERT, VK_HOME}), TJoystickState{}, PadSettings(), 2.0f, toggles));
    EXPECT_EQ(state.LeftSpeed, 0.0f);
    // Insert gives the right track 19.2, and Home at dt 2 turns the turret by 0.009 * 2.
    EXPECT_NEAR(state.RightSpeed, 19.2f, 1e-4f);
    EXPECT_NEAR(state.TargetAngle, 0.018f, 1e-6f);
}

// The sampling: a virtual SDL pad's axes, buttons and hats as the mapping reads them.
TEST(JoystickSampling, AVirtualPadReadsAsItsStateAndNoneAsEmpty) {
    // No joystick samples as an empty state.
    EXPECT_TRUE(SampleJoystick(nullptr).Axes.empty());
    ASSERT_TRUE(JoystickInit());
    const int index = JoystickAttachVirtual("Pad", PadAxes, PadButtons, PadHats);
    ASSERT_GE(index, 0);
    TJoystick* pad = JoystickOpen(index);
    ASSERT_NE(pad, nullptr);
    JoystickSetVirtualAxis(pad, LeftAxis, -30000);
    JoystickSetVirtualAxis(pad, RightAxis, -32768);
    JoystickSetVirtualButton(pad, TurretRight, true);
    JoystickSetVirtualHat(pad, 0, JoystickHatLeft);
    const TJoystickState state = SampleJoystick(pad);
    ASSERT_EQ(state.Axes.size(), std::size_t(PadAxes));
    ASSERT_EQ(state.Buttons.size(), std::size_t(PadButtons));
    ASSERT_EQ(state.Hats.size(), std::size_t(PadHats));
    EXPECT_EQ(state.Axes[LeftAxis], -30000);
    EXPECT_EQ(state.Axes[RightAxis], -32768);
    EXPECT_EQ(state.Axes[0], 0);
    EXPECT_TRUE(state.Buttons[TurretRight]);
    EXPECT_FALSE(state.Buttons[TurretLeft]);
    EXPECT_EQ(state.Hats[0], JoystickHatLeft);
    // Through the mapping: the full axis negated into 32 bits, the button turns the turret.
    TToggleButtons toggles;
    const TControlCommands commands = MapControls(Held({}), state, PadSettings(), 2.0f, toggles);
    // The left axis at -30000 gives 30000 * 0.0006 = 18.0.
    EXPECT_NEAR(commands.LeftSpeed, 18.0f, 1e-4f);
    EXPECT_NEAR(commands.RightSpeed, 19.6608f, 1e-4f);
    // The right turret button gives one step of 0.009 * dt 2; the hat held left adds 2 to the y
    // rotation.
    ASSERT_EQ(commands.TurretSteps.size(), 1u);
    EXPECT_NEAR(commands.TurretSteps[0], 0.018f, 1e-6f);
    EXPECT_EQ(commands.RotationChange.y, 2.0f);
    JoystickClose(pad);
    JoystickDetachVirtual(index);
    // Teardown runs in reverse order: close the pad, detach it, then shut the joystick system
    // down.
    JoystickQuit();
}

// A known game controller's right trigger fires once pulled past half way; a plain joystick's
// axes never do.
TEST(JoystickSampling, AGameControllersRightTriggerFiresPastHalfWay) {
    ASSERT_TRUE(JoystickInit());
    const int index = JoystickAttachVirtualController("Vorkatt Test Pad");
    ASSERT_GE(index, 0);
    TJoystick* pad = JoystickOpen(index);
    ASSERT_NE(pad, nullptr);
    // A known controller reports the index of its right trigger axis.
    const int trigger = JoystickRightTriggerAxis(pad);
    ASSERT_GE(trigger, 0);
    TToggleButtons toggles;
    // The pad is sampled again on each call, so every check sees the trigger value set just before
    // it.
    const auto fires = [&] {
        return MapControls(Held({}), SampleJoystick(pad), TSettings(), 1.0f, toggles).Fire;
    };
    EXPECT_EQ(SampleJoystick(pad).RightTriggerAxis, trigger);
    EXPECT_FALSE(fires()) << "a released trigger rests at "
                          << SampleJoystick(pad).Axes[static_cast<std::size_t>(trigger)];
    // Zero is the middle of the raw axis range, so "past half way" means any positive value; 0
    // itself does not fire.
    const std::int16_t pulls[] = {-32768, -1000, 0, 1, 20000, 32767};
    for (std::int16_t pull : pulls) {
        JoystickSetVirtualAxis(pad, trigger, pull);
        EXPECT_EQ(fires(), pull > 0) << pull;
    }
    JoystickClose(pad);
    JoystickDetachVirtual(index);

    const int plainIndex = JoystickAttachVirtual("Stick", 6, 4, 0);
    ASSERT_GE(plainIndex, 0);
    TJoystick* stick = JoystickOpen(plainIndex);
    // A plain joystick reports -1 as its trigger axis, and even with all six axes at full it never
    // fires.
    EXPECT_EQ(JoystickRightTriggerAxis(stick), -1);
    for (int axis = 0; axis < 6; ++axis)
        JoystickSetVirtualAxis(stick, axis, 32767);
    EXPECT_FALSE(MapControls(Held({}), SampleJoystick(stick), TSettings(), 1.0f, toggles).Fire);
    JoystickClose(stick);
    JoystickDetachVirtual(plainIndex);
    JoystickQuit();
}
