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
