// Joysticks by index over SDL2's joystick API: names, counts and axis, button and hat state.
// Tests attach virtual joysticks here, so the joystick paths run without hardware or display.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

struct TJoystick; // an opened joystick

// Hat positions, as bit sets.
constexpr std::uint8_t JoystickHatCentered = 0x00;
constexpr std::uint8_t JoystickHatUp = 0x01;
constexpr std::uint8_t JoystickHatRight = 0x02;
constexpr std::uint8_t JoystickHatDown = 0x04;
constexpr std::uint8_t JoystickHatLeft = 0x08;

// Start and stop the joystick subsystem. Calls nest: the subsystem (and every virtual
// joystick attached) lives until the last JoystickQuit. Init returns false when it failed.
bool JoystickInit();
void JoystickQuit();

// The subsystem for an owner: started by Start, stopped when the object goes (if it started).
class TJoystickLibrary {
public:
    TJoystickLibrary() = default;
    ~TJoystickLibrary();
    TJoystickLibrary(const TJoystickLibrary&) = delete;
    TJoystickLibrary& operator=(const TJoystickLibrary&) = delete;

    bool Start(); // JoystickInit once; false when it failed
    bool Started() const { return Started_; }

private:
    bool Started_ = false;
};

// One opened joystick for an owner, closed when the object goes. Declare it after the
// library it was opened from, so it is closed first.
class TOpenJoystick {
public:
    TOpenJoystick() = default;
    ~TOpenJoystick();
    TOpenJoystick(const TOpenJoystick&) = delete;
    TOpenJoystick& operator=(const TOpenJoystick&) = delete;

    void Open(int index); // JoystickOpen; stays empty when there is no such joystick
    void Close();
    TJoystick* Get() const { return Joystick_; }

private:
    TJoystick* Joystick_ = nullptr;
};

int JoystickCount();
std::string JoystickName(int index); // in the program's 8-bit code page; empty if none

// Where a game controller has its sticks' vertical axes and its shoulder buttons, as joystick
// axis and button indices.
struct TControllerLayout {
    int LeftStickY = 0, RightStickY = 0;
    int LeftShoulder = 0, RightShoulder = 0;
};
// The layout of joystick `index` when SDL's game-controller database (or its driver) knows the
// device as a pad with both sticks and both shoulder buttons; nothing for other joysticks.
std::optional<TControllerLayout> ControllerLayout(int index);

TJoystick* JoystickOpen(int index); // nullptr when there is no such joystick
void JoystickClose(TJoystick* joystick);
// False once the device was unplugged; an unplugged joystick reads centred and released.
bool JoystickAttached(TJoystick* joystick);
// The axis of a known game controller's right trigger (SDL's game-controller database), -1 for
// any other joystick. Such an axis rests at -32768 and reads 32767 pulled fully.
int JoystickRightTriggerAxis(TJoystick* joystick);
int JoystickNumAxes(TJoystick* joystick);
int JoystickNumButtons(TJoystick* joystick);
int JoystickNumHats(TJoystick* joystick);

// Reads the devices' current state; call before the Get functions.
void JoystickUpdate();
// SDL ignores joystick input while none of the program's windows has the keyboard focus;
// scripted input must not depend on which window the desktop happens to focus.
void JoystickInputWithoutFocus(bool allowed);
std::int16_t JoystickGetAxis(TJoystick* joystick, int axis);     // -32768..32767
std::uint8_t JoystickGetButton(TJoystick* joystick, int button); // 1 pressed, 0 released
std::uint8_t JoystickGetHat(TJoystick* joystick, int hat);

// ---- Virtual joysticks (tests, automation) ----
// Attaches a joystick with the given name and counts; returns its index or -1. It is a plain
// joystick, not a game controller.
int JoystickAttachVirtual(const std::string& name, int axes, int buttons, int hats);
// Attaches a game controller SDL knows by its kind: the standard pad's 6 axes (left stick x, y,
// right stick x, y, the triggers) and 15 buttons (A B X Y, back, guide, start, the stick
// clicks, left and right shoulder, the pad's four directions); returns its index or -1.
int JoystickAttachVirtualController(const std::string& name);
void JoystickDetachVirtual(int index);
// The state an opened virtual joystick reports after the next JoystickUpdate.
void JoystickSetVirtualAxis(TJoystick* joystick, int axis, std::int16_t value);
void JoystickSetVirtualButton(TJoystick* joystick, int button, bool pressed);
void JoystickSetVirtualHat(TJoystick* joystick, int hat, std::uint8_t value);
