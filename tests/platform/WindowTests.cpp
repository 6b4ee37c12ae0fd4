// The window layer gives the context the renderer needs, and refuses one without the depth
// and stencil bits the shadow passes need.
#include "support/GLTestContext.h"

#include <GL/gl.h>
#include <SDL.h>

// After the program's headers: Xlib's macros (None, Bool, Status) would clash with them.
#include <GL/glx.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif
#include <string>
#include <utility>

using WindowTest = GLTestContext;

TEST_F(WindowTest, ContextHasStencilAndDepthBits) {
    GLint stencil = 0, depth = 0;
    glGetIntegerv(GL_STENCIL_BITS, &stencil);
    glGetIntegerv(GL_DEPTH_BITS, &depth);
    EXPECT_GE(stencil, 8);
    EXPECT_GE(depth, 24);
    EXPECT_NE(glGetString(GL_RENDERER), nullptr);
}

// A hidden window counts as one that cannot be seen. (Fullscreen needs a window manager:
// FullScreenTests.cpp.)
TEST(WindowModes, HiddenIsInvisible) {
    TWindowOptions options;
    options.Width = 640;
    options.Height = 480;
    TPlatformWindow window(options);
    EXPECT_FALSE(window.Invisible());
    EXPECT_FALSE(window.FullScreen());
    SDL_HideWindow(window.Handle());
    EXPECT_TRUE(window.Invisible());
}

TEST_F(WindowTest, VsyncIsWhatTheDriverTook) {
    const TVsync taken = Window->EnableVsync();
    EXPECT_EQ(Window->Vsync(), taken);
    if (!Window->SetSwapInterval(0))
        GTEST_SKIP() << "the GL driver offers no swap control";
    EXPECT_EQ(Window->Vsync(), TVsync::Off);
}

namespace {

// A double-buffered RGBA GLX visual of the display with fewer than 24 depth or 8 stencil
// bits, as a plain X server also offers; 0 when there is none.
unsigned long VisualWithoutDepthOrStencil() {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
        return 0;
    XVisualInfo pattern{};
    pattern.screen = DefaultScreen(display);
    int count = 0;
    XVisualInfo* visuals = XGetVisualInfo(display, VisualScreenMask, &pattern, &count);
    unsigned long found = 0;
    for (int i = 0; i < count && found == 0; ++i) {
        auto config = [&](int attribute) {
            int value = 0;
            return glXGetConfig(display, &visuals[i], attribute, &value) == 0 ? value : -1;
        };
        if (config(GLX_USE_GL) == 1 && config(GLX_RGBA) == 1 && config(GLX_DOUBLEBUFFER) == 1 &&
            config(GLX_RED_SIZE) == 8 && (config(GLX_DEPTH_SIZE) < 24 || config(GLX_STENCIL_SIZE) < 8))
            found = visuals[i].visualid;
    }
    XFree(visuals);
    XCloseDisplay(display);
    return found;
}

} // namespace

// The GL driver behind a context on a forced visual keeps a few allocations in a module it then
// unloads, so LeakSanitizer can neither name nor suppress them by library: allocations made on
// this thread while the test runs are not counted as leaks (every other window test still is).
struct TDriverAllocationsAreNotLeaks {
#if defined(__SANITIZE_ADDRESS__)
    TDriverAllocationsAreNotLeaks() {
        __lsan_disable();
    }
    ~TDriverAllocationsAreNotLeaks() {
        __lsan_enable();
    }
#endif
};

TEST(WindowRefusal, ContextWithoutDepthOrStencilBitsIsRefused) {
    [[maybe_unused]] const TDriverAllocationsAreNotLeaks driver;
    // The window is made on a visual without them, as on a display that has no better one.
    const unsigned long visual = VisualWithoutDepthOrStencil();
    ASSERT_NE(visual, 0u) << "the X server offers no GLX visual without depth or stencil bits";
    char id[32];
    std::snprintf(id, sizeof id, "0x%lx", visual);
    SDL_SetHint(SDL_HINT_VIDEO_X11_WINDOW_VISUALID, id);
    TWindowOptions options;
    options.Hidden = true;
    try {
        TPlatformWindow window(options);
        ADD_FAILURE() << "a context on visual " << id << " was accepted";
    } catch (const EWindowError& error) {
        EXPECT_NE(std::string(error.what()).find("24 depth and 8 stencil bits: got "), std::string::npos)
            << error.what();
    }
    // Without the forced visual the same options give a context.
    SDL_SetHint(SDL_HINT_VIDEO_X11_WINDOW_VISUALID, "");
    EXPECT_NO_THROW(TPlatformWindow{options});
}
