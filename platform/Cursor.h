// The mouse cursor's position on the screen, in desktop pixels, and moving it there.
#pragma once

void CursorScreenPosition(int& x, int& y);
void SetCursorScreenPosition(int x, int y);

// Scripted runs: the position is held here and the real pointer is left alone, so that a
// run's result does not depend on where the pointer happens to be. Moving the scripted
// cursor generates no mouse events, and the real pointer's events are not handed on
// (ProcessPendingEvents): the script is the only mouse.
void UseScriptedCursor(bool scripted);
bool ScriptedCursorInUse();
