// Control input (see ControlInput.h).
#include "input/ControlInput.h"

#include "app/Camera.h"
#include "app/ShellState.h"
#include "input/Settings.h"
#include "physics/TrackedTank.h"
#include "platform/Joystick.h"
#include "platform/Keyboard.h"

#include <cstdint>

namespace {

// The open joystick's state, centred and released for an index it does not have (the joystick
// library itself does not check a negative index) or when none is open.
std::int32_t Axis(int index) {
    if (OpenJoystick == nullptr || index < 0 || index >= JoystickNumAxes(OpenJoystick))
        return 0;
    return JoystickGetAxis(OpenJoystick, index);
}

bool Button(int index) {
    if (OpenJoystick == nullptr || index < 0 || index >= JoystickNumButtons(OpenJoystick))
        return false;
    return JoystickGetButton(OpenJoystick, index) == 1;
}

std::uint8_t Hat(int index) {
    if (OpenJoystick == nullptr || index < 0 || index >= JoystickNumHats(OpenJoystick))
        return JoystickHatCentered;
    return JoystickGetHat(OpenJoystick, index);
}

float TrackSpeed(std::int32_t command) {
    if (command >= -TrackDeadZone && command <= TrackDeadZone)
        return 0.0f;
    return static_cast<float>(command) * TrackSpeedPerCommand;
}

} // namespace

void PollControls(TTrackedTank& tank, float dt, TToggleButtons& toggles) {
    const float turretStep = TurretRatePerHundredth * dt;
    float* targetAngle = tank.TurretJoint != nullptr ? &tank.TurretJoint->TargetAngle : nullptr;
    const auto turnTurret = [targetAngle](float step) {
        if (targetAngle != nullptr)
            *targetAngle += step;
    };

    // The joystick.
    if (OpenJoystick != nullptr)
        JoystickUpdate();
    if (Button(Settings.TurretLeftButton))
        turnTurret(-turretStep);
    if (Button(Settings.TurretRightButton))
        turnTurret(turretStep);
    // Negated into 32 bits: pushing forward gives a negative axis value and a positive command,
    // and -32768 becomes 32768.
    std::int32_t left = -Axis(Settings.TrackLeftAxis);
    std::int32_t right = -Axis(Settings.TrackRightAxis);
    const bool debugButton = Button(1), pauseButton = Button(2);
    if (debugButton && !toggles.DebugDrawHeld)
        DebugDraw = !DebugDraw;
    if (pauseButton && !toggles.PauseHeld)
        PhysicsPaused = !PhysicsPaused;
    toggles.DebugDrawHeld = debugButton;
    toggles.PauseHeld = pauseButton;
    if (Button(6))
        CameraZoom += ZoomRatePerHundredth * dt;
    if (Button(7))
        CameraZoom -= ZoomRatePerHundredth * dt;
    // Diagonal hat positions match none of the four.
    if (Hat(0) == JoystickHatLeft)
        CameraRotation.y += HatDegreesPerHundredth * dt;
    if (Hat(0) == JoystickHatRight)
        CameraRotation.y -= HatDegreesPerHundredth * dt;
    if (Hat(0) == JoystickHatUp)
        CameraRotation.x += HatDegreesPerHundredth * dt;
    if (Hat(0) == JoystickHatDown)
        CameraRotation.x -= HatDegreesPerHundredth * dt;

    // The keyboard, whose track keys replace the axes.
    if (KeyDown[VK_HOME])
        turnTurret(turretStep);
    if (KeyDown[VK_END])
        turnTurret(-turretStep);
    if (KeyDown[VK_INSERT])
        right = TrackKeyCommand;
    if (KeyDown[VK_DELETE])
        right = -TrackKeyCommand;
    if (KeyDown[VK_PRIOR])
        left = TrackKeyCommand;
    if (KeyDown[VK_NEXT])
        left = -TrackKeyCommand;

    tank.LeftTrack->Speed = TrackSpeed(left);
    tank.RightTrack->Speed = TrackSpeed(right);
    tank.Brake = KeyDown[VK_SPACE];
}
