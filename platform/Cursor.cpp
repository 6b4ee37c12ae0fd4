// The screen cursor on SDL's global mouse functions.
#include "platform/Cursor.h"

#include <SDL.h>

namespace {
bool Scripted = false;
int ScriptedX = 0;
int ScriptedY = 0;
} // namespace

void CursorScreenPosition(int& x, int& y) {
    if (Scripted) {
        x = ScriptedX;
        y = ScriptedY;
        return;
    }
    SDL_GetGlobalMouseState(&x, &y);
}

void SetCursorScreenPosition(int x, int y) {
    if (Scripted) {
        ScriptedX = x;
        ScriptedY = y;
        return;
    }
    SDL_WarpMouseGlobal(x, y);
}

void UseScriptedCursor(bool scripted) {
    Scripted = scripted;
}

bool ScriptedCursorInUse() {
    return Scripted;
}

namespace {
bool Held = false;
int HeldAtX = 0, HeldAtY = 0; // screen pixels
} // namespace

bool HoldPointer() {
    if (Scripted)
        return false;
    if (!Held) {
        SDL_GetGlobalMouseState(&HeldAtX, &HeldAtY);
        Held = SDL_SetRelativeMouseMode(SDL_TRUE) == 0;
    }
    return Held;
}

void ReleasePointer() {
    if (!Held)
        return;
    Held = false;
    SDL_SetRelativeMouseMode(SDL_FALSE);
    // Relative mode may have let SDL's idea of the pointer drift inside the window.
    SDL_WarpMouseGlobal(HeldAtX, HeldAtY);
}
