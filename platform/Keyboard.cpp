// The key table from SDL's keyboard state: each SDL scancode is given the virtual-key code
// of the key at that place.
#include "platform/Keyboard.h"

#include <SDL.h>
#include <string>

namespace {

// Letters and digits follow the keyboard layout (the code of the letter printed on the key),
// everything else the key's position.
int LayoutKey(SDL_Scancode scancode) {
    // The keycode is what the active layout prints on the physical key, so on a layout with A
    // where others have Q, the key at the Q position reports 'A'.
    const SDL_Keycode key = SDL_GetKeyFromScancode(scancode);
    if (key >= SDLK_a && key <= SDLK_z)
        return 'A' + (key - SDLK_a);
    if (key >= SDLK_0 && key <= SDLK_9)
        return '0' + (key - SDLK_0);
    // Anything else, punctuation or a letter outside a to z, returns 0 so the caller falls back to
    // the key's position.
    return 0;
}

// The keypad's keys without Num Lock stand for the navigation block.
int KeypadKey(SDL_Scancode scancode, bool numLock) {
    if (scancode >= SDL_SCANCODE_KP_1 && scancode <= SDL_SCANCODE_KP_9) {
        // SDL numbers keypad 1 to 9 consecutively, so digit is 1..9 and indexes Navigation
        // directly; slot 0 is never used.
        const int digit = scancode - SDL_SCANCODE_KP_1 + 1;
        if (numLock)
            return 0x60 + digit; // VK_NUMPAD1..9
        static constexpr int Navigation[10] = {0,        VK_END,  VK_DOWN, VK_NEXT, VK_LEFT, 0x0C /*Clear*/,
                                               VK_RIGHT, VK_HOME, VK_UP,   VK_PRIOR};
        // With Num Lock off, keypad 9 gives VK_PRIOR (Page Up), keypad 5 the Clear code and keypad
        // 1 VK_END.
        return Navigation[digit];
    }
    switch (scancode) {
    case SDL_SCANCODE_KP_0:
        // With Num Lock, keypad 0 returns 0x60, the base that 0x60 + digit extends to keypad 1 to
        // 9.
        return numLock ? 0x60 : VK_INSERT;
    case SDL_SCANCODE_KP_PERIOD:
        return numLock ? 0x6E : VK_DELETE;
    case SDL_SCANCODE_KP_MULTIPLY:
        return 0x6A;
    case SDL_SCANCODE_KP_PLUS:
        return 0x6B;
    case SDL_SCANCODE_KP_MINUS:
        return 0x6D;
    case SDL_SCANCODE_KP_DIVIDE:
        return 0x6F;
    case SDL_SCANCODE_KP_ENTER:
        return 0x0D;
    default:
        return 0;
    }
}

} // namespace

int VirtualKeyOfScancode(int scancodeNumber, bool numLock) {
    const auto scancode = static_cast<SDL_Scancode>(scancodeNumber);
    if (scancode >= SDL_SCANCODE_A && scancode <= SDL_SCANCODE_Z) {
        const int key = LayoutKey(scancode);
        // A letter position whose layout key is no letter keeps the letter of the position, so
        // each of the 26 letter keys has a code.
        return key != 0 ? key : 'A' + (scancode - SDL_SCANCODE_A);
    }
    // SDL orders the digit row 1 to 9 and then 0, so SDL_SCANCODE_0 closes this range.
    if (scancode >= SDL_SCANCODE_1 && scancode <= SDL_SCANCODE_0) {
        const int key = LayoutKey(scancode);
        // The fallback gives 0 its own case; other positions count from '1', so the third key
        // gives '1' + 2 = '3'.
        return key != 0 ? key : (scancode == SDL_SCANCODE_0 ? '0' : '1' + (scancode - SDL_SCANCODE_1));
    }
    if (scancode >= SDL_SCANCODE_F1 && scancode <= SDL_SCANCODE_F12)
        return VK_F1 + (scancode - SDL_SCANCODE_F1);
    // F13 to F24 lie in a separate scancode block, so they need their own range: F13 gives 0x70 +
    // 12 = 124 and F24 gives 124 + 11 = 135.
    if (scancode >= SDL_SCANCODE_F13 && scancode <= SDL_SCANCODE_F24)
        return VK_F1 + 12 + (scancode - SDL_SCANCODE_F13);
    // Keypad keys are tried before the switch so that Num Lock decides their code; keypad 9
    // without it and Page Up both give VK_PRIOR.
    if (const int keypad = KeypadKey(scancode, numLock); keypad != 0)
        return keypad;
    switch (scancode) {
    case SDL_SCANCODE_BACKSPACE:
        return 0x08;
    case SDL_SCANCODE_TAB:
        return 0x09;
    case SDL_SCANCODE_CLEAR:
        return 0x0C;
    case SDL_SCANCODE_RETURN:
        return 0x0D;
    case SDL_SCANCODE_PAUSE:
        return 0x13;
    case SDL_SCANCODE_CAPSLOCK:
        return 0x14;
    case SDL_SCANCODE_ESCAPE:
        return VK_ESCAPE;
    case SDL_SCANCODE_SPACE:
        return VK_SPACE;
    case SDL_SCANCODE_PAGEUP:
        return VK_PRIOR;
    case SDL_SCANCODE_PAGEDOWN:
        return VK_NEXT;
    case SDL_SCANCODE_END:
        return VK_END;
    case SDL_SCANCODE_HOME:
        return VK_HOME;
    case SDL_SCANCODE_LEFT:
        return VK_LEFT;
    case SDL_SCANCODE_UP:
        return VK_UP;
    case SDL_SCANCODE_RIGHT:
        return VK_RIGHT;
    case SDL_SCANCODE_DOWN:
        return VK_DOWN;
    case SDL_SCANCODE_SELECT:
        return 0x29;
    case SDL_SCANCODE_EXECUTE:
        return 0x2B;
    case SDL_SCANCODE_PRINTSCREEN:
        return 0x2C;
    case SDL_SCANCODE_INSERT:
        return VK_INSERT;
    case SDL_SCANCODE_DELETE:
        return VK_DELETE;
    case SDL_SCANCODE_HELP:
        return 0x2F;
    case SDL_SCANCODE_LGUI:
        return 0x5B;
    case SDL_SCANCODE_RGUI:
        return 0x5C;
    case SDL_SCANCODE_APPLICATION:
        return 0x5D;
    case SDL_SCANCODE_SLEEP:
        return 0x5F;
    case SDL_SCANCODE_NUMLOCKCLEAR:
        return 0x90;
    case SDL_SCANCODE_SCROLLLOCK:
        return 0x91;
    case SDL_SCANCODE_LSHIFT:
        return 0xA0;
    case SDL_SCANCODE_RSHIFT:
        return 0xA1;
    case SDL_SCANCODE_LCTRL:
        return 0xA2;
    case SDL_SCANCODE_RCTRL:
        return 0xA3;
    case SDL_SCANCODE_LALT:
        return 0xA4;
    case SDL_SCANCODE_RALT:
        return 0xA5;
    case SDL_SCANCODE_MUTE:
        return 0xAD;
    case SDL_SCANCODE_VOLUMEDOWN:
        return 0xAE;
    case SDL_SCANCODE_VOLUMEUP:
        return 0xAF;
    case SDL_SCANCODE_AUDIONEXT:
        return 0xB0;
    case SDL_SCANCODE_AUDIOPREV:
        return 0xB1;
    case SDL_SCANCODE_AUDIOSTOP:
        return 0xB2;
    case SDL_SCANCODE_AUDIOPLAY:
        return 0xB3;
    case SDL_SCANCODE_SEMICOLON:
        return 0xBA;
    case SDL_SCANCODE_EQUALS:
        return 0xBB;
    case SDL_SCANCODE_COMMA:
        return 0xBC;
    case SDL_SCANCODE_MINUS:
        return 0xBD;
    case SDL_SCANCODE_PERIOD:
        return 0xBE;
    case SDL_SCANCODE_SLASH:
        return 0xBF;
    case SDL_SCANCODE_GRAVE:
        return 0xC0;
    case SDL_SCANCODE_LEFTBRACKET:
        return 0xDB;
    case SDL_SCANCODE_BACKSLASH:
        return 0xDC;
    case SDL_SCANCODE_RIGHTBRACKET:
        return 0xDD;
    case SDL_SCANCODE_APOSTROPHE:
        return 0xDE;
    case SDL_SCANCODE_NONUSBACKSLASH:
        return 0xE2;
    default:
        return 0;
    }
}

void ReadKeyTable(TKeyTable& keyDown) {
    // Clearing first makes a key released since the last read, or one whose scancode has no code,
    // read false.
    keyDown.fill(false);
    int count = 0;
    // count is the length of SDL's state array, so the loop covers every scancode SDL tracks.
    const Uint8* state = SDL_GetKeyboardState(&count);
    // Num Lock is read once, so all keypad keys in one table agree on it.
    const bool numLock = (SDL_GetModState() & KMOD_NUM) != 0;
    for (int scancode = 0; scancode < count; ++scancode) {
        if (state[scancode] == 0)
            continue;
        // Every code VirtualKeyOfScancode returns is at most 0xE2, below the table's 256 entries,
        // so keyDown[key] stays in range.
        const int key = VirtualKeyOfScancode(scancode, numLock);
        if (key != 0)
            keyDown[key] = true;
    }
    // VirtualKeyOfScancode never yields 16, 17 or 18, so these generic codes come only from their
    // left and right keys.
    keyDown[0x10] = keyDown[0xA0] || keyDown[0xA1]; // Shift
    keyDown[0x11] = keyDown[0xA2] || keyDown[0xA3]; // Control
    keyDown[0x12] = keyDown[0xA4] || keyDown[0xA5]; // Alt

    // The mouse fills codes 1, 2, 4, 5 and 6, which no scancode produces, so mouse and keyboard
    // entries never overwrite each other.
    const Uint32 buttons = SDL_GetMouseState(nullptr, nullptr);
    keyDown[VK_LBUTTON] = (buttons & SDL_BUTTON_LMASK) != 0;
    keyDown[VK_RBUTTON] = (buttons & SDL_BUTTON_RMASK) != 0;
    keyDown[VK_MBUTTON] = (buttons & SDL_BUTTON_MMASK) != 0;
    keyDown[0x05] = (buttons & SDL_BUTTON_X1MASK) != 0;
    keyDown[0x06] = (buttons & SDL_BUTTON_X2MASK) != 0;
}

int VirtualKeyOfKeyName(std::string_view name, bool numLock) {
    // A string_view need not end in a null character, so it is copied before SDL reads it as a C
    // string.
    const SDL_Scancode scancode = SDL_GetScancodeFromName(std::string(name).c_str());
    if (scancode == SDL_SCANCODE_UNKNOWN)
        return 0;
    // "Keypad 9" gives 0x60 + 9 = 0x69 with the default numLock true and VK_PRIOR with false.
    return VirtualKeyOfScancode(scancode, numLock);
}
