// Borderless fullscreen as a user's desktop gives it: a window manager (dwm, a small one that
// honours the fullscreen request) runs on the test's X server for the test's lifetime, and the
// window's size is read from the X server itself. Without a window manager nobody resizes a
// window asked to go fullscreen (SDL only asks the manager), while SDL's own figure already
// says the desktop's size: that figure alone proves nothing.
#include "platform/Window.h"

#include <SDL.h>
#include <gtest/gtest.h>

// After the program's headers: Xlib's macros (None, Bool, Status) would clash with them.
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>

namespace {

// True when the root window names a running window manager's check window.
bool WindowManagerRuns(Display* display) {
    const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    const bool found = XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False, XA_WINDOW,
                                          &type, &format, &count, &after, &data) == Success &&
                       count == 1;
    if (data != nullptr)
        XFree(data);
    return found;
}

// dwm on the display in DISPLAY while the object lives. The tests of this program run alone
// (RUN_SERIAL): a manager would take every other test's windows too.
class TWindowManager {
public:
    TWindowManager() {
        Display_ = XOpenDisplay(nullptr);
        if (Display_ == nullptr)
            return;
        Process_ = ::fork();
        if (Process_ == 0) {
            ::execlp("dwm", "dwm", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        for (int tries = 0; tries < 500 && !Running(); ++tries)
            ::usleep(10000);
    }
    ~TWindowManager() {
        if (Process_ > 0) {
            ::kill(Process_, SIGTERM);
            ::waitpid(Process_, nullptr, 0);
        }
        if (Display_ != nullptr)
            XCloseDisplay(Display_);
    }
    TWindowManager(const TWindowManager&) = delete;
    TWindowManager& operator=(const TWindowManager&) = delete;

    bool Running() const { return Display_ != nullptr && Process_ > 0 && WindowManagerRuns(Display_); }
    // The size of the window on the X server, (0, 0) when it cannot be read.
    std::pair<int, int> ServerSize(SDL_Window* window) const {
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        XWindowAttributes attributes{};
        if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11 ||
            XGetWindowAttributes(Display_, info.info.x11.window, &attributes) == 0)
            return {0, 0};
        return {attributes.width, attributes.height};
    }

private:
    Display* Display_ = nullptr;
    pid_t Process_ = -1;
};

} // namespace

// F11's switch: the desktop's size without touching its resolution, on the X server and in
// what the program draws to, and back to the window's own size.
TEST(FullScreen, FillsTheDesktopUnderAWindowManagerAndComesBack) {
    TWindowManager manager;
    ASSERT_TRUE(manager.Running()) << "dwm did not start (scripts/install-deps.sh installs it)";
    TWindowOptions options;
    options.Width = 640;
    options.Height = 480;
    TPlatformWindow window(options);
    SDL_DisplayMode desktop{};
    ASSERT_EQ(SDL_GetDesktopDisplayMode(0, &desktop), 0);
    const std::pair<int, int> desktopSize(desktop.w, desktop.h), windowSize(640, 480);
    // The manager and the X server take the new size in their own time: wait for it (5 s at
    // most; a loaded machine has been seen to need more than 1 s).
    const auto sizes = [&](std::pair<int, int> expected) {
        std::pair<int, int> server, client;
        for (int tries = 0; tries < 500; ++tries) {
            SDL_PumpEvents();
            window.ClientSize(client.first, client.second);
            server = manager.ServerSize(window.Handle());
            if (server == expected && client == expected)
                break;
            SDL_Delay(10);
        }
        return std::pair(server, client);
    };
    EXPECT_EQ(sizes(windowSize), std::pair(windowSize, windowSize));
    EXPECT_FALSE(window.FullScreen());

    ASSERT_TRUE(window.SetFullScreen(true));
    EXPECT_TRUE(window.FullScreen());
    EXPECT_EQ(sizes(desktopSize), std::pair(desktopSize, desktopSize));

    ASSERT_TRUE(window.SetFullScreen(false));
    EXPECT_FALSE(window.FullScreen());
    EXPECT_EQ(sizes(windowSize), std::pair(windowSize, windowSize));
    SDL_DisplayMode after{};
    SDL_GetDesktopDisplayMode(0, &after);
    EXPECT_EQ(std::pair(after.w, after.h), desktopSize);
}
