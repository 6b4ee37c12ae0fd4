// The window and GL context on SDL2.
#include "platform/Window.h"

#include "base/Windows1252.h"

#include <SDL.h>

#if defined(__SANITIZE_ADDRESS__)
#include <cstring>
#include <dlfcn.h>
#include <link.h>
#endif

namespace {

#if defined(__SANITIZE_ADDRESS__)
// Sanitizer builds only: Mesa unloads its driver module (and the LLVM it JIT-compiles with)
// at exit, before the leak checker reports. The driver's own allocations would then carry no
// library names and could not be told from ours by the suppressions. Keep them loaded.
int KeepDriverLoaded(dl_phdr_info* info, std::size_t, void*) {
    const char* name = info->dlpi_name;
    if (name != nullptr &&
        (std::strstr(name, "_dri.so") != nullptr || std::strstr(name, "libLLVM") != nullptr ||
         std::strstr(name, "libgallium") != nullptr))
        dlopen(name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
    return 0;
}
#endif

[[noreturn]] void Fail(const std::string& what) {
    throw EWindowError(what + ": " + SDL_GetError());
}

} // namespace

TPlatformWindow::TPlatformWindow(const TWindowOptions& options) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
        Fail("cannot start the video subsystem");

    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);

    Uint32 flags = SDL_WINDOW_OPENGL;
    if (options.Hidden)
        flags |= SDL_WINDOW_HIDDEN;
    if (options.FullScreen)
        flags |= SDL_WINDOW_FULLSCREEN_DESKTOP | SDL_WINDOW_BORDERLESS;
    else if (options.Resizable)
        flags |= SDL_WINDOW_RESIZABLE;
    const std::string title = Windows1252ToUtf8(options.Title);
    WindowedWidth_ = options.Width;
    WindowedHeight_ = options.Height;
    Window_ = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, options.Width,
                               options.Height, flags);
    if (Window_ == nullptr) {
        const std::string error = SDL_GetError();
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        throw EWindowError("cannot create a window with a double-buffered OpenGL context, 24 depth and "
                           "8 stencil bits: " +
                           error);
    }
    Context_ = SDL_GL_CreateContext(Window_);
    // Depth and stencil bits are what the shadow passes need. The double-buffer flag is asked for
    // above but not checked: Mesa reports GL_DOUBLEBUFFER as 0 now and then for a hidden window
    // whose visual is double-buffered (seen in 1 of 20 test contexts under Xvfb).
    int depth = 0, stencil = 0;
    if (Context_ != nullptr) {
        SDL_GL_GetAttribute(SDL_GL_DEPTH_SIZE, &depth);
        SDL_GL_GetAttribute(SDL_GL_STENCIL_SIZE, &stencil);
    }
    if (Context_ == nullptr || depth < 24 || stencil < 8) {
        const std::string error = Context_ == nullptr ? SDL_GetError()
                                                      : "got " + std::to_string(depth) + " depth and " +
                                                            std::to_string(stencil) + " stencil bits";
        if (Context_ != nullptr)
            SDL_GL_DeleteContext(Context_);
        SDL_DestroyWindow(Window_);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        throw EWindowError(
            "cannot create a double-buffered OpenGL context with 24 depth and 8 stencil bits: " + error);
    }
#if defined(__SANITIZE_ADDRESS__)
    dl_iterate_phdr(KeepDriverLoaded, nullptr);
#endif
}

TPlatformWindow::~TPlatformWindow() {
    SDL_GL_DeleteContext(Context_);
    SDL_DestroyWindow(Window_);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

void TPlatformWindow::SwapBuffers() {
    SDL_GL_SwapWindow(Window_);
}

void TPlatformWindow::ClientSize(int& width, int& height) const {
    SDL_GL_GetDrawableSize(Window_, &width, &height);
}

void TPlatformWindow::ClientOrigin(int& x, int& y) const {
    SDL_GetWindowPosition(Window_, &x, &y);
}

void TPlatformWindow::OuterPosition(int& left, int& top) const {
    ClientOrigin(left, top);
    int borderTop = 0, borderLeft = 0, borderBottom = 0, borderRight = 0;
    if (SDL_GetWindowBordersSize(Window_, &borderTop, &borderLeft, &borderBottom, &borderRight) == 0) {
        left -= borderLeft;
        top -= borderTop;
    }
}

bool TPlatformWindow::SetSwapInterval(int interval) {
    return SDL_GL_SetSwapInterval(interval) == 0;
}

TVsync TPlatformWindow::EnableVsync() {
    if (SDL_GL_SetSwapInterval(-1) != 0)
        SDL_GL_SetSwapInterval(1);
    return Vsync();
}

TVsync TPlatformWindow::Vsync() const {
    const int interval = SDL_GL_GetSwapInterval();
    return interval < 0 ? TVsync::Adaptive : interval > 0 ? TVsync::On : TVsync::Off;
}

bool TPlatformWindow::SetFullScreen(bool fullScreen) {
    if (fullScreen == FullScreen())
        return true;
    if (fullScreen)
        SDL_GetWindowSize(Window_, &WindowedWidth_, &WindowedHeight_);
    if (SDL_SetWindowFullscreen(Window_, fullScreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0)
        return false;
    // Without a window manager nobody gives the window its own size back.
    if (!fullScreen && WindowedWidth_ > 0)
        SDL_SetWindowSize(Window_, WindowedWidth_, WindowedHeight_);
    return true;
}

bool TPlatformWindow::FullScreen() const {
    return (SDL_GetWindowFlags(Window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) == SDL_WINDOW_FULLSCREEN_DESKTOP;
}

bool TPlatformWindow::Invisible() const {
    return (SDL_GetWindowFlags(Window_) & (SDL_WINDOW_MINIMIZED | SDL_WINDOW_HIDDEN)) != 0;
}
