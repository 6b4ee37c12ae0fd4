// The screen cursor: the real pointer is warped and read back, the scripted one stands in for
// it without touching the real one. The pointer belongs to the whole X server, so every client
// of the test server can move it: this suite runs alone (see tests/platform/CMakeLists.txt).
#include "platform/Cursor.h"
#include "support/GLTestContext.h"

#include <SDL.h>

namespace {

class CursorTest : public GLTestContext {
protected:
    void TearDown() override {
        UseScriptedCursor(false);
        GLTestContext::TearDown();
    }
};

} // namespace

TEST_F(CursorTest, MovesOnTheScreenUnlessScripted) {
    SetCursorScreenPosition(37, 41);
    SDL_PumpEvents();
    int x = 0, y = 0;
    CursorScreenPosition(x, y);
    EXPECT_EQ(x, 37);
    EXPECT_EQ(y, 41);

    UseScriptedCursor(true);
    SetCursorScreenPosition(500, 600);
    CursorScreenPosition(x, y);
    EXPECT_EQ(x, 500);
    EXPECT_EQ(y, 600);
    UseScriptedCursor(false);
    CursorScreenPosition(x, y); // the real pointer stayed where it was
    EXPECT_EQ(x, 37);
    EXPECT_EQ(y, 41);
}
