// Control input: the key table and the joystick's state become the followed tank's commands
// (two track speeds, steps of the turret's target angle, the brake), camera changes and the
// display toggles. MapControls is a pure function of what it is handed; the program samples
// the devices once per frame (SampleJoystick) and applies the result. Both devices count every
// frame; the keyboard works whatever device the settings name, and without an opened joystick
// only the keyboard acts.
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
//
// The gun fires while 'F' or Return (not Alt+Return, the fullscreen switch) is held, joystick
// button FireButton is down, or a known game controller's right trigger is pulled past half
// way; the playground limits the rate.
#pragma once

#include "base/glMath.h"
#include "platform/Keyboard.h"

#include <cstdint>
#include <vector>

struct TJoystick;
struct TSettings;

constexpr float TurretRatePerHundredth = 0.009f; // radians of target angle per hundredth of a second
constexpr float TrackSpeedPerCommand = 0.0006f;  // track speed per unit of axis command
constexpr int TrackDeadZone = 512;               // commands -512..512 give speed 0
constexpr int TrackKeyCommand = 32000;           // what a held track key stands for
constexpr float ZoomRatePerHundredth = 2.5f;     // joystick buttons 6 and 7
constexpr float HatDegreesPerHundredth = 1.0f;   // joystick hat
constexpr int FireKey = 'F';                     // the gun's key beside Return
// The gun's joystick button: the fourth, which nothing else uses (buttons 1, 2, 6 and 7 have
// fixed functions; the turret's buttons are usually the first two or a pad's shoulders). On a
// standard game pad it is Y.
constexpr int FireButton = 3;
// A right trigger rests at -32768: past 0 it is pulled more than half way.
constexpr std::int16_t TriggerFireThreshold = 0;

// The opened joystick's axes, buttons and hats as read this frame; empty when none is open.
struct TJoystickState {
    std::vector<std::int16_t> Axes;
    std::vector<bool> Buttons;
    std::vector<std::uint8_t> Hats;
    int RightTriggerAxis = -1; // a known game controller's right trigger among Axes, or -1
};

// What one frame's input asks for.
struct TControlCommands {
    float LeftSpeed = 0, RightSpeed = 0; // the tracks' commands, set (not added) every frame
    bool Brake = false;
    // Radians to add to the turret's target angle, one after the other in this order: the
    // joystick's buttons, then Home and End (applied one by one, so the angle rounds as it
    // always has).
    std::vector<float> TurretSteps;
    // Added to the camera's zoom one after the other (button 6, then 7).
    std::vector<float> ZoomSteps;
    TVector3f RotationChange{0, 0, 0}; // degrees added to the camera's rotation (the hat)
    bool ToggleDebugDraw = false;      // joystick button 1 pressed (once per press)
    bool TogglePause = false;          // joystick button 2 pressed (once per press)
    bool Fire = false;                 // the gun's key, button or trigger is held
};

// Joystick buttons 1 and 2 as the previous frame saw them. A toggle happens in the frame that
// first sees its button down, not in every frame while it is held: a press lasts several
// frames, and the state after it would be a coin toss.
struct TToggleButtons {
    bool DebugDrawHeld = false; // button 1
    bool PauseHeld = false;     // button 2
};

// The devices' state to commands. dt: the frame's own work time in hundredths of a second.
// `held` belongs to the caller, is handed to every call and is updated by it.
TControlCommands MapControls(const TKeyTable& keyDown, const TJoystickState& joystick,
                             const TSettings& settings, float dt, TToggleButtons& held);

// Reads the joystick's current state (JoystickUpdate first); an empty state for nullptr.
TJoystickState SampleJoystick(TJoystick* joystick);
