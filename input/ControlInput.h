// Control input: the keyboard and the opened joystick become the followed tank's commands (two
// track speeds, the turret's target angle, the brake) and camera and display changes. Both
// devices are read every frame; the keyboard works whatever device the settings name, and
// without an opened joystick only the keyboard acts.
//
// Keys (virtual-key codes): Page Up / Page Down the left track, Insert / Delete the right
// track, Home / End the turret (Home increases the target angle), Space the brake. A held
// track key stands for an axis deflection of 32000 and replaces the joystick's axis for that
// track; when both keys of a track are held the backward one (Page Down, Delete) wins.
// Joystick: the settings' two axes drive the tracks (pushed forward, a negative axis value,
// is forward), its two turret buttons turn the turret (the left one decreases the angle);
// button 1 toggles the debug view and button 2 the pause once per press, buttons 6
// and 7 zoom, and the first hat turns the camera. An axis, button or hat index the joystick
// does not have, -1 included, reads as centred or released.
#pragma once

class TTrackedTank;

constexpr float TurretRatePerHundredth = 0.009f; // radians of target angle per hundredth of a second
constexpr float TrackSpeedPerCommand = 0.0006f;  // track speed per unit of axis command
constexpr int TrackDeadZone = 512;               // commands -512..512 give speed 0
constexpr int TrackKeyCommand = 32000;           // what a held track key stands for
constexpr float ZoomRatePerHundredth = 2.5f;     // joystick buttons 6 and 7
constexpr float HatDegreesPerHundredth = 1.0f;   // joystick hat

// Joystick buttons 1 and 2 as the previous call saw them. A toggle happens on the call that
// first sees its button down, not on every call while it is held: at one call per frame a
// press lasts several frames, and the state after it would be a coin toss.
struct TToggleButtons {
    bool DebugDrawHeld = false; // button 1
    bool PauseHeld = false;     // button 2
};

// Reads KeyDown and OpenJoystick and applies them to the tank, the camera and the display
// switches. dt: the frame's own work time in hundredths of a second. The track speeds and
// the brake are set (not accumulated) on every call. `toggles` belongs to the caller and is
// handed to every call.
void PollControls(TTrackedTank& tank, float dt, TToggleButtons& toggles);
