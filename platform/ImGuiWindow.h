// A window whose whole content is drawn with Dear ImGui through its SDL2 and OpenGL2
// backends. ImGui's own settings and log files are switched off: the program writes no file
// but its settings.
#pragma once

#include "platform/Window.h"

#include <memory>
#include <string>

struct ImGuiContext;

class TImGuiWindow {
public:
    // The font is loaded with every character of the program's 8-bit code page;
    // fontPixelHeight is its cell height (ascender plus descender). Throws EWindowError.
    TImGuiWindow(const TWindowOptions& options, const std::string& fontFile, float fontPixelHeight);
    ~TImGuiWindow();
    TImGuiWindow(const TImGuiWindow&) = delete;
    TImGuiWindow& operator=(const TImGuiWindow&) = delete;

    // Hands pending events to ImGui; true when the user asked to close the window. With
    // waitMs > 0 it first waits up to that long for an event (an idle window then costs little).
    bool ProcessEvents(int waitMs = 0);
    // Starts a frame: the ImGui calls that describe the window's content follow.
    void NewFrame();
    // Clears and draws the frame into the back buffer; Present shows it.
    void Render();
    void Present();

    TPlatformWindow& Window() { return *Window_; }

    // Scripted runs: from the next frame on, ImGui sees this mouse (client pixels, left
    // button) instead of the real one.
    void SetScriptedMouse(int x, int y, bool leftDown);

private:
    std::unique_ptr<TPlatformWindow> Window_;
    ImGuiContext* Context_ = nullptr;
    bool PlatformBackend_ = false;
    bool RendererBackend_ = false;
    bool Scripted_ = false;
    int ScriptedX_ = 0, ScriptedY_ = 0;
    bool ScriptedLeftDown_ = false;
};
