// The screen cursor: the real pointer is warped and read back, the scripted one stands in for
// it without touching the real one. The pointer belongs to the whole X server, so every client
// of the test server can move it: this suite runs alone (see tests/platform/CMakeLists.txt).
#include "platform/Cursor.h"
#include "platform/Events.h"
#include "support/GLTestContext.h"

#include <SDL.h>
#include <string>
#include <vector>

namespace {

class CursorTest : public GLTestContext {
protected:
    void TearDown() override {
        ReleasePointer();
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

// The orbit's hold: moves come as relative motion (not as positions), the cursor goes back to
// where the hold began, and a scripted run never holds the real pointer.
TEST_F(CursorTest, AHeldPointerMovesRelativelyAndComesBackWhereItWas) {
    SetCursorScreenPosition(300, 200);
    SDL_PumpEvents();
    ASSERT_TRUE(HoldPointer()) << SDL_GetError();
    EXPECT_TRUE(SDL_GetRelativeMouseMode());

    std::vector<std::string> log;
    TFormEvents events;
    events.MouseMove = [&](TShiftState, int x, int y) {
        log.push_back("move " + std::to_string(x) + " " + std::to_string(y));
    };
    events.MouseRelativeMove = [&](TShiftState shift, int dx, int dy) {
        log.push_back("relative " + std::to_string(dx) + " " + std::to_string(dy) +
                      ((shift & ssRight) ? " right" : ""));
    };
    SDL_PumpEvents();
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    SDL_Event motion{};
    motion.type = SDL_MOUSEMOTION;
    motion.motion.state = SDL_BUTTON_RMASK;
    motion.motion.x = 310;
    motion.motion.y = 190;
    motion.motion.xrel = 10;
    motion.motion.yrel = -10;
    ASSERT_EQ(SDL_PushEvent(&motion), 1);
    ProcessPendingEvents(events);
    EXPECT_EQ(log, (std::vector<std::string>{"relative 10 -10 right"}));

    SetCursorScreenPosition(640, 480); // a move the platform might make meanwhile
    ReleasePointer();
    SDL_PumpEvents();
    EXPECT_FALSE(SDL_GetRelativeMouseMode());
    int x = 0, y = 0;
    CursorScreenPosition(x, y);
    EXPECT_EQ(x, 300);
    EXPECT_EQ(y, 200);
    log.clear();
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    ASSERT_EQ(SDL_PushEvent(&motion), 1);
    ProcessPendingEvents(events);
    EXPECT_EQ(log, (std::vector<std::string>{"move 310 190"}));

    UseScriptedCursor(true);
    EXPECT_FALSE(HoldPointer());
    EXPECT_FALSE(SDL_GetRelativeMouseMode());
}
