// SDL events to the main window's handlers.
#include "platform/Events.h"

#include "base/Windows1252.h"
#include "platform/Cursor.h"
#include "platform/Keyboard.h"

#include <SDL.h>
#include <cmath>

namespace {

// The modifier keys of SDL's mask: a key event's own, or by default as the last event
// processing left the keyboard.
TShiftState ModifierState(unsigned mods = SDL_GetModState()) {
    // KMOD_SHIFT, KMOD_ALT and KMOD_CTRL each cover the left and the right key.
    TShiftState shift = 0;
    if (mods & KMOD_SHIFT)
        shift |= ssShift;
    if (mods & KMOD_ALT)
        shift |= ssAlt;
    if (mods & KMOD_CTRL)
        shift |= ssCtrl;
    return shift;
}

TShiftState ButtonState(Uint32 buttons) {
    TShiftState shift = 0;
    if (buttons & SDL_BUTTON_LMASK)
        shift |= ssLeft;
    if (buttons & SDL_BUTTON_RMASK)
        shift |= ssRight;
    if (buttons & SDL_BUTTON_MMASK)
        shift |= ssMiddle;
    return shift;
}

// X1, X2 and other buttons return false, and the caller drops their events.
bool ButtonOf(Uint8 sdlButton, TMouseButton& button) {
    switch (sdlButton) {
    case SDL_BUTTON_LEFT:
        button = TMouseButton::Left;
        return true;
    case SDL_BUTTON_RIGHT:
        button = TMouseButton::Right;
        return true;
    case SDL_BUTTON_MIDDLE:
        button = TMouseButton::Middle;
        return true;
    default:
        return false;
    }
}

void Dispatch(const SDL_Event& event, const TFormEvents& events) {
    switch (event.type) {
    case SDL_QUIT:
        if (events.Close)
            events.Close();
        break;
    case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_CLOSE && events.Close)
            events.Close();
        break;
    case SDL_JOYDEVICEADDED:
    case SDL_JOYDEVICEREMOVED:
        if (events.JoysticksChanged)
            events.JoysticksChanged();
        break;
    case SDL_KEYDOWN: {
        // Num Lock is passed along so that keypad keys map to the right virtual key.
        const bool numLock = (event.key.keysym.mod & KMOD_NUM) != 0;
        const int key = VirtualKeyOfScancode(event.key.keysym.scancode, numLock);
        // A scancode without a virtual key gets no KeyDown, but the Escape and Backspace checks
        // still run.
        if (key != 0 && events.KeyDown)
            events.KeyDown(key, event.key.repeat != 0, ModifierState(event.key.keysym.mod));
        // Escape and Backspace type no text but are characters to the program.
        if (event.key.keysym.sym == SDLK_ESCAPE && events.KeyPress)
            events.KeyPress(static_cast<char>(VK_ESCAPE));
        // Backspace becomes character VK_BACK; such keys get both a KeyDown and a KeyPress.
        if (event.key.keysym.sym == SDLK_BACKSPACE && events.KeyPress)
            events.KeyPress(static_cast<char>(VK_BACK));
        break;
    }
    case SDL_TEXTINPUT:
        // One KeyPress for each character of the text after conversion to the 8-bit code page.
        if (events.KeyPress)
            for (char c : Utf8ToWindows1252(event.text.text))
                events.KeyPress(c);
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        // A scripted run's mouse is the script's alone: the window appearing under the real
        // pointer sends motion at moments that vary from run to run.
        if (ScriptedCursorInUse())
            break;
        TMouseButton button;
        if (!ButtonOf(event.button.button, button))
            break;
        // The shift state lists the buttons held after this event, as the toolkit's did.
        const TShiftState changed = ButtonState(SDL_BUTTON(event.button.button));
        TShiftState shift = ModifierState() | ButtonState(SDL_GetMouseState(nullptr, nullptr));
        // The polled mouse state may or may not include this event yet, so this event's button is
        // forced on for a press and off for a release.
        shift = event.type == SDL_MOUSEBUTTONDOWN ? (shift | changed) : (shift & ~changed);
        const auto& handler = event.type == SDL_MOUSEBUTTONDOWN ? events.MouseDown : events.MouseUp;
        if (handler)
            handler(button, shift, event.button.x, event.button.y);
        break;
    }
    case SDL_MOUSEMOTION: {
        if (ScriptedCursorInUse())
            break;
        const TShiftState shift = ModifierState() | ButtonState(event.motion.state);
        // In relative mode the event carries deltas; events with no movement are dropped.
        if (SDL_GetRelativeMouseMode()) {
            if (events.MouseRelativeMove && (event.motion.xrel != 0 || event.motion.yrel != 0))
                events.MouseRelativeMove(shift, event.motion.xrel, event.motion.yrel);
        } else if (events.MouseMove)
            events.MouseMove(shift, event.motion.x, event.motion.y);
        break;
    }
    case SDL_MOUSEWHEEL: {
        if (!events.MouseWheel || ScriptedCursorInUse())
            break;
        // preciseY holds fractional scrolling where the device gives it, otherwise whole notches.
        float notches =
            event.wheel.preciseY != 0.0f ? event.wheel.preciseY : static_cast<float>(event.wheel.y);
        if (event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED)
            notches = -notches;
        // Half a notch gives a delta of 60.
        const int delta = static_cast<int>(std::lround(notches * WheelDeltaPerNotch));
        // A movement too small to round to any delta sends nothing.
        if (delta == 0)
            break;
        int x = 0, y = 0;
        // The handler gets screen coordinates, not the event's window coordinates.
        CursorScreenPosition(x, y);
        events.MouseWheel(ModifierState() | ButtonState(SDL_GetMouseState(nullptr, nullptr)), delta, x, y);
        break;
    }
    default:
        break;
    }
}

} // namespace

// Drains the queue, so events queued by the handlers are handled in the same call.
void ProcessPendingEvents(const TFormEvents& events) {
    SDL_Event event;
    while (SDL_PollEvent(&event))
        Dispatch(event, events);
}

// Blocks for the first event; if SDL_WaitEvent fails, nothing is dispatched from it, but the
// pending events are still handled.
void WaitAndProcessEvents(const TFormEvents& events) {
    SDL_Event event;
    if (SDL_WaitEvent(&event))
        Dispatch(event, events);
    ProcessPendingEvents(events);
}
