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

// Holds the pointer for a drag that turns the view: the cursor hides and stays put, and the
// moves arrive as relative motion (TFormEvents::MouseRelativeMove), which also works where the
// pointer may not be warped (Wayland). False where the platform has no relative mode, and in
// scripted runs: the moves then keep coming as positions.
bool HoldPointer();
// Ends a hold: relative motion stops and the cursor shows again where the hold began.
void ReleasePointer();
