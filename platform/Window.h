// The program's one window with its OpenGL 2.1-compatible context: double buffered, 24 depth
// bits and 8 stencil bits. Hidden windows serve tests that need a context and no picture.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>

struct SDL_Window;

// The window or its context could not be made as the program needs it.
class EWindowError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class TVsync { Off, On, Adaptive };

struct TWindowOptions {
    std::string Title; // 8-bit code page
    int Width = 1024;  // client pixels
    int Height = 768;
    bool FullScreen = false; // borderless at desktop size; the desktop resolution is untouched
    bool Hidden = false;
    bool Resizable = false; // windowed only
};

class TPlatformWindow {
public:
    // Starts SDL's video subsystem for the window's lifetime. Throws EWindowError.
    explicit TPlatformWindow(const TWindowOptions& options);
    ~TPlatformWindow();
    TPlatformWindow(const TPlatformWindow&) = delete;
    TPlatformWindow& operator=(const TPlatformWindow&) = delete;

    void SwapBuffers();
    void ClientSize(int& width, int& height) const;
    // Screen position of the client area's top left pixel.
    void ClientOrigin(int& x, int& y) const;
    // Screen position of the window's outer top left corner (frame included; equal to the
    // client origin when there is no frame, as without a window manager).
    void OuterPosition(int& left, int& top) const;
    // 0 turns vertical synchronisation off. False when the driver does not offer the call.
    bool SetSwapInterval(int interval);
    // Vertical synchronisation: adaptive (late frames are shown at once) where the driver has
    // it, otherwise plain; returns what the driver took.
    TVsync EnableVsync();
    TVsync Vsync() const;

    // Borderless at desktop size, or back to the window's own size; the desktop's resolution
    // is never changed. False when the system refused.
    bool SetFullScreen(bool fullScreen);
    bool FullScreen() const;
    // Minimised or hidden: nothing of the window can be seen.
    bool Invisible() const;
    SDL_Window* Handle() const { return Window_; }
    void* GLContext() const { return Context_; }

private:
    SDL_Window* Window_ = nullptr;
    void* Context_ = nullptr;
    // The size to return to from fullscreen: a window started fullscreen returns to the size
    // it was asked for.
    int WindowedWidth_ = 0, WindowedHeight_ = 0;
};
