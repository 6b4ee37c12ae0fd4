// The application loop's side of the window: pending SDL events are handed to the main
// window's handlers as the program knows them (key press with a translated character, mouse
// buttons and moves in client coordinates, wheel, close).
#pragma once

#include <functional>

enum class TMouseButton { Left, Right, Middle };

// Modifier keys and mouse buttons held when an event happened.
using TShiftState = unsigned;
constexpr TShiftState ssShift = 1;
constexpr TShiftState ssAlt = 2;
constexpr TShiftState ssCtrl = 4;
constexpr TShiftState ssLeft = 8;
constexpr TShiftState ssRight = 16;
constexpr TShiftState ssMiddle = 32;

// One wheel notch; a positive delta is the wheel turned away from the user.
constexpr int WheelDeltaPerNotch = 120;

struct TFormEvents {
    // A typed character in the program's 8-bit code page (from text input, so after the
    // keyboard layout, Shift and Caps Lock), and Escape as character 27.
    std::function<void(char key)> KeyPress;
    // Every key pressed, by virtual-key code (platform/Keyboard.h), auto-repeats marked, with
    // the modifier keys held with it (ssShift, ssAlt, ssCtrl).
    std::function<void(int virtualKey, bool repeat, TShiftState modifiers)> KeyDown;
    // x, y: client pixels, y downwards.
    std::function<void(TMouseButton button, TShiftState shift, int x, int y)> MouseDown;
    std::function<void(TMouseButton button, TShiftState shift, int x, int y)> MouseUp;
    std::function<void(TShiftState shift, int x, int y)> MouseMove;
    // While the pointer is held (HoldPointer, platform/Cursor.h) moves come as this instead:
    // dx, dy in pixels, right and down positive.
    std::function<void(TShiftState shift, int dx, int dy)> MouseRelativeMove;
    // delta in units of WheelDeltaPerNotch; the position is the cursor's on the screen.
    std::function<void(TShiftState shift, int delta, int screenX, int screenY)> MouseWheel;
    // The user asked to close the window.
    std::function<void()> Close;
    // A joystick was plugged in or unplugged (while the joystick subsystem runs).
    std::function<void()> JoysticksChanged;
};

// Hands every pending event to the handlers (unset handlers are skipped) and returns; never waits.
void ProcessPendingEvents(const TFormEvents& events);

// Waits until at least one event arrives, then handles all pending ones.
void WaitAndProcessEvents(const TFormEvents& events);
