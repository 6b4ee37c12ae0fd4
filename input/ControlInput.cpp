// Control input (see ControlInput.h).
#include "input/ControlInput.h"

#include "input/Settings.h"
#include "platform/Joystick.h"

namespace {

// The state's value at an index it has; centred or released for any other (-1 included).
std::int32_t Axis(const TJoystickState& joystick, int index) {
    if (index < 0 || static_cast<std::size_t>(index) >= joystick.Axes.size())
        return 0;
    return joystick.Axes[static_cast<std::size_t>(index)];
}

bool Button(const TJoystickState& joystick, int index) {
    return index >= 0 && static_cast<std::size_t>(index) < joystick.Buttons.size() &&
           joystick.Buttons[static_cast<std::size_t>(index)];
}

std::uint8_t Hat(const TJoystickState& joystick, int index) {
    if (index < 0 || static_cast<std::size_t>(index) >= joystick.Hats.size())
        return JoystickHatCentered;
    return joystick.Hats[static_cast<std::size_t>(index)];
}

// Commands from -TrackDeadZone to TrackDeadZone inclusive give no speed; beyond that the speed is
// the whole command times TrackSpeedPerCommand, not just its excess over the dead zone, so it
// jumps from zero at the zone's edge.
float TrackSpeed(std::int32_t command) {
    if (command >= -TrackDeadZone && command <= TrackDeadZone)
        return 0.0f;
    return static_cast<float>(command) * TrackSpeedPerCommand;
}

} // namespace

// The joystick is read first and the keyboard after, so track keys overwrite axis values while
// turret and zoom steps from both simply accumulate; held must be the same object on every call,
// since it carries button state from one call to the next.
TControlCommands MapControls(const TKeyTable& keyDown, const TJoystickState& joystick,
                             const TSettings& settings, float dt, TToggleButtons& held) {
    TControlCommands commands;
    // Every step below is a rate multiplied by dt, so the same input moves further in a longer
    // frame.
    const float turretStep = TurretRatePerHundredth * dt;

    // The joystick.
    if (Button(joystick, settings.TurretLeftButton))
        commands.TurretSteps.push_back(-turretStep);
    if (Button(joystick, settings.TurretRightButton))
        commands.TurretSteps.push_back(turretStep);
    // Negated into 32 bits: pushing forward gives a negative axis value and a positive command,
    // and -32768 becomes 32768.
    std::int32_t left = -Axis(joystick, settings.TrackLeftAxis);
    std::int32_t right = -Axis(joystick, settings.TrackRightAxis);
    const bool debugButton = Button(joystick, 1), pauseButton = Button(joystick, 2);
    // A toggle is reported only on the call where the button goes from released to pressed;
    // holding it down yields one toggle, not one per call.
    commands.ToggleDebugDraw = debugButton && !held.DebugDrawHeld;
    commands.TogglePause = pauseButton && !held.PauseHeld;
    held.DebugDrawHeld = debugButton;
    held.PauseHeld = pauseButton;
    if (Button(joystick, 6))
        commands.ZoomSteps.push_back(ZoomRatePerHundredth * dt);
    if (Button(joystick, 7))
        commands.ZoomSteps.push_back(-(ZoomRatePerHundredth * dt));
    // Diagonal hat positions match none of the four.
    const std::uint8_t hat = Hat(joystick, 0);
    // The hat has a single value, so at most one of these four assignments happens; left and right
    // set the y change, up and down the x change.
    if (hat == JoystickHatLeft)
        commands.RotationChange.y = HatDegreesPerHundredth * dt;
    if (hat == JoystickHatRight)
        commands.RotationChange.y = -(HatDegreesPerHundredth * dt);
    if (hat == JoystickHatUp)
        commands.RotationChange.x = HatDegreesPerHundredth * dt;
    if (hat == JoystickHatDown)
        commands.RotationChange.x = -(HatDegreesPerHundredth * dt);

    // The keyboard, whose track keys replace the axes.
    if (keyDown[VK_HOME])
        commands.TurretSteps.push_back(turretStep);
    if (keyDown[VK_END])
        commands.TurretSteps.push_back(-turretStep);
    // Each key replaces the axis value rather than adding to it, and when both keys of a pair are
    // down the later check wins: Delete over Insert, Next over Prior.
    if (keyDown[VK_INSERT])
        right = TrackKeyCommand;
    if (keyDown[VK_DELETE])
        right = -TrackKeyCommand;
    if (keyDown[VK_PRIOR])
        left = TrackKeyCommand;
    if (keyDown[VK_NEXT])
        left = -TrackKeyCommand;

    commands.LeftSpeed = TrackSpeed(left);
    commands.RightSpeed = TrackSpeed(right);
    commands.Brake = keyDown[VK_SPACE];
    // Return fires only while Alt (VK_MENU) is not held; the trigger counts only when the device
    // reports one (index zero or more) and its value is strictly above the threshold.
    commands.Fire =
        keyDown[FireKey] || (keyDown[VK_RETURN] && !keyDown[VK_MENU]) || Button(joystick, FireButton) ||
        (joystick.RightTriggerAxis >= 0 && Axis(joystick, joystick.RightTriggerAxis) > TriggerFireThreshold);
    return commands;
}

TJoystickState SampleJoystick(TJoystick* joystick) {
    TJoystickState state;
    // A null joystick gives empty lists, so every lookup in MapControls reads centred or released.
    if (joystick == nullptr)
        return state;
    JoystickUpdate();
    for (int i = 0, count = JoystickNumAxes(joystick); i < count; ++i)
        state.Axes.push_back(JoystickGetAxis(joystick, i));
    // A button counts as pressed only when the call returns exactly 1.
    for (int i = 0, count = JoystickNumButtons(joystick); i < count; ++i)
        state.Buttons.push_back(JoystickGetButton(joystick, i) == 1);
    for (int i = 0, count = JoystickNumHats(joystick); i < count; ++i)
        state.Hats.push_back(JoystickGetHat(joystick, i));
    state.RightTriggerAxis = JoystickRightTriggerAxis(joystick);
    return state;
}
