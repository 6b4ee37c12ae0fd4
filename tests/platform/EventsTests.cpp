// SDL events reach the form's handlers translated: characters in the 8-bit code page plus
// Escape, mouse buttons in client coordinates with the buttons held, the wheel in units of
// 120, and the close request.
#include "platform/Events.h"

#include "platform/Cursor.h"
#include "platform/Joystick.h"
#include "platform/Keyboard.h"
#include "support/GLTestContext.h"

#include <SDL.h>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Each handler writes one line of text to Log, so a test checks the whole translated sequence, in
// order, against a single expected list.
class EventsTest : public GLTestContext {
protected:
    void SetUp() override {
        GLTestContext::SetUp();
        // Pumping first pulls in the events the window's creation left with the system, so the
        // flush empties the queue and only the events a test pushes reach the handlers.
        SDL_PumpEvents();
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        Events.KeyPress = [this](char c) {
            // The cast keeps codes 128..255 positive: the euro sign logs as "press 128", not -128.
            Log.push_back("press " + std::to_string(static_cast<unsigned char>(c)));
        };
        Events.KeyDown = [this](int key, bool repeat, TShiftState modifiers) {
            // Only Alt and Ctrl are logged; the tests check no other modifier.
            Log.push_back("down " + std::to_string(key) + (repeat ? " repeat" : "") +
                          ((modifiers & ssAlt) ? " alt" : "") + ((modifiers & ssCtrl) ? " ctrl" : ""));
        };
        Events.MouseDown = [this](TMouseButton b, TShiftState s, int x, int y) {
            Mouse("mousedown", b, s, x, y);
        };
        Events.MouseUp = [this](TMouseButton b, TShiftState s, int x, int y) {
            Mouse("mouseup", b, s, x, y);
        };
        Events.MouseMove = [this](TShiftState s, int x, int y) {
            Log.push_back("move " + std::to_string(s) + " " + std::to_string(x) + " " + std::to_string(y));
        };
        Events.MouseWheel = [this](TShiftState, int delta, int, int) {
            Log.push_back("wheel " + std::to_string(delta));
        };
        Events.Close = [this] { Log.push_back("close"); };
    }
    void Mouse(const char* what, TMouseButton button, TShiftState shift, int x, int y) {
        // Masking to the three button bits keeps any other modifier bits out of the logged number,
        // so the line shows just the buttons held.
        Log.push_back(std::string(what) + " " + std::to_string(static_cast<int>(button)) + " " +
                      std::to_string(shift & (ssLeft | ssRight | ssMiddle)) + " " + std::to_string(x) + " " +
                      std::to_string(y));
    }
    // A failed ASSERT here leaves only this helper; the test goes on with one event fewer and
    // fails on its log.
    void Push(SDL_Event event) { ASSERT_EQ(SDL_PushEvent(&event), 1); }
    SDL_Event Key(SDL_Scancode scancode, SDL_Keycode sym, Uint8 repeat = 0, Uint16 mod = KMOD_NONE) {
        // Value-initialised, so the timestamp, window id and every field not set below are zero.
        SDL_Event event{};
        event.key.keysym.mod = mod;
        event.type = SDL_KEYDOWN;
        event.key.state = SDL_PRESSED;
        event.key.repeat = repeat;
        event.key.keysym.scancode = scancode;
        event.key.keysym.sym = sym;
        return event;
    }

    TFormEvents Events;
    std::vector<std::string> Log;
};

} // namespace

TEST_F(EventsTest, KeysAndTextBecomeCharactersAndVirtualKeys) {
    SDL_Event text{};
    text.type = SDL_TEXTINPUT;
    // The UTF-8 text becomes one KeyPress per character in the 8-bit code page: p is 112, e acute
    // 233 and the euro sign 128.
    std::strcpy(text.text.text, "p\xC3\xA9\xE2\x82\xAC"); // p, e acute, euro sign in UTF-8
    Push(text);
    Push(Key(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE));
    Push(Key(SDL_SCANCODE_F5, SDLK_F5));
    Push(Key(SDL_SCANCODE_F12, SDLK_F12, 1));
    Push(Key(SDL_SCANCODE_RETURN, SDLK_RETURN, 0, KMOD_LALT)); // the fullscreen chord
    Push(Key(SDL_SCANCODE_RETURN, SDLK_RETURN, 0, KMOD_RCTRL));
    ProcessPendingEvents(Events);
    // Escape gives both a key-down and a KeyPress of 27. F5 and F12 come out as 116 and 123, and
    // the repeat flag survives. Left Alt and right Ctrl both count as plain alt and ctrl.
    const std::vector<std::string> expected = {"press 112",       "press 233",   "press 128",
                                               "down 27",         "press 27",    "down 116",
                                               "down 123 repeat", "down 13 alt", "down 13 ctrl"};
    EXPECT_EQ(Log, expected);
}

TEST_F(EventsTest, MouseButtonsMovesWheelAndClose) {
    SDL_Event down{};
    down.type = SDL_MOUSEBUTTONDOWN;
    down.button.button = SDL_BUTTON_RIGHT;
    down.button.state = SDL_PRESSED;
    down.button.x = 10;
    down.button.y = 20;
    Push(down);
    SDL_Event move{};
    move.type = SDL_MOUSEMOTION;
    move.motion.state = SDL_BUTTON_RMASK;
    move.motion.x = 14;
    move.motion.y = 21;
    Push(move);
    SDL_Event up = down;
    up.type = SDL_MOUSEBUTTONUP;
    up.button.state = SDL_RELEASED;
    Push(up);
    // The precise value times 120 gives the delta: 1 gives 120, -2 gives -240, and 0.5 gives 60,
    // although its whole-notch y is 0.
    for (float notches : {1.0f, -2.0f, 0.5f}) {
        SDL_Event wheel{};
        wheel.type = SDL_MOUSEWHEEL;
        wheel.wheel.y = static_cast<Sint32>(notches);
        wheel.wheel.preciseY = notches;
        Push(wheel);
    }
    // The precise value stays 0 and y is 1; the flipped direction turns this into -120.
    SDL_Event flipped{};
    flipped.type = SDL_MOUSEWHEEL;
    flipped.wheel.y = 1;
    flipped.wheel.direction = SDL_MOUSEWHEEL_FLIPPED;
    Push(flipped);
    // The window's close request and SDL_QUIT each reach Close, hence the two "close" lines.
    SDL_Event close{};
    close.type = SDL_WINDOWEVENT;
    close.window.event = SDL_WINDOWEVENT_CLOSE;
    Push(close);
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    Push(quit);
    ProcessPendingEvents(Events);

    const std::string right = std::to_string(static_cast<int>(TMouseButton::Right));
    // The pressed button already counts as held on its own mouse-down. On mouse-up it no longer
    // does, so the held bits are 0, and the coordinates stay the event's.
    const std::vector<std::string> expected = {"mousedown " + right + " " + std::to_string(ssRight) +
                                                   " 10 20",
                                               "move " + std::to_string(ssRight) + " 14 21",
                                               "mouseup " + right + " 0 10 20",
                                               "wheel 120",
                                               "wheel -240",
                                               "wheel 60",
                                               "wheel -120",
                                               "close",
                                               "close"};
    EXPECT_EQ(Log, expected);
}

TEST_F(EventsTest, ScriptedCursorShutsOutTheRealMouseButNotTheKeys) {
    // The window appearing under the real pointer sends motion at moments of its own; in a
    // scripted run that would move the camera's last mouse position between script lines.
    UseScriptedCursor(true);
    SDL_Event move{};
    move.type = SDL_MOUSEMOTION;
    move.motion.x = 14;
    Push(move);
    SDL_Event down{};
    down.type = SDL_MOUSEBUTTONDOWN;
    down.button.button = SDL_BUTTON_LEFT;
    Push(down);
    SDL_Event wheel{};
    wheel.type = SDL_MOUSEWHEEL;
    wheel.wheel.y = 1;
    Push(wheel);
    Push(Key(SDL_SCANCODE_F5, SDLK_F5));
    ProcessPendingEvents(Events);
    // Switched back before the check so an expectation failing here cannot leave the scripted
    // cursor on.
    UseScriptedCursor(false);
    EXPECT_EQ(Log, std::vector<std::string>{"down 116"});
}

TEST_F(EventsTest, PluggingAndUnpluggingAJoystickIsAnnounced) {
    int changes = 0;
    Events.JoysticksChanged = [&] { ++changes; };
    ASSERT_TRUE(JoystickInit());
    // A pad with 2 axes, 2 buttons and no hats. Attaching and detaching each announce one change,
    // and each ProcessPendingEvents call delivers it, so the count is 1 and then 2.
    const int index = JoystickAttachVirtual("Hot Pad", 2, 2, 0);
    ASSERT_GE(index, 0);
    ProcessPendingEvents(Events);
    EXPECT_EQ(changes, 1);
    JoystickDetachVirtual(index);
    ProcessPendingEvents(Events);
    EXPECT_EQ(changes, 2);
    JoystickQuit();
}
