// ImGui on SDL2 and OpenGL 2.
#include "platform/ImGuiWindow.h"

#include <GL/gl.h>
#include <SDL.h>
#include <backends/imgui_impl_opengl2.h>
#include <imgui.h>
// ImGui 1.87 renamed the SDL2 backend's header (Debian 12 ships 1.86, Debian 13 1.90).
#if __has_include(<backends/imgui_impl_sdl2.h>)
#include <backends/imgui_impl_sdl2.h>
#else
#include <backends/imgui_impl_sdl.h>
#endif

#include <filesystem>

namespace {

// Every character of Windows-1252: Latin-1 and the code page's extras at 0x80..0x9F.
const ImWchar Windows1252Ranges[] = {
    0x0020, 0x00FF, 0x0152, 0x0153, 0x0160, 0x0161, 0x0178, 0x0178, 0x017D, 0x017E, 0x0192, 0x0192,
    0x02C6, 0x02C6, 0x02DC, 0x02DC, 0x2013, 0x2014, 0x2018, 0x201A, 0x201C, 0x201E, 0x2020, 0x2022,
    0x2026, 0x2026, 0x2030, 0x2030, 0x2039, 0x203A, 0x20AC, 0x20AC, 0x2122, 0x2122, 0,
};

} // namespace

TImGuiWindow::TImGuiWindow(const TWindowOptions& options, const std::string& fontFile,
                           float fontPixelHeight) {
    Window_ = std::make_unique<TPlatformWindow>(options);
    IMGUI_CHECKVERSION();
    Context_ = ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.LogFilename = nullptr;
    io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard; // Tab walks the controls
    if (!std::filesystem::exists(fontFile) ||
        io.Fonts->AddFontFromFileTTF(fontFile.c_str(), fontPixelHeight, nullptr, Windows1252Ranges) ==
            nullptr) {
        ImGui::DestroyContext(Context_);
        Context_ = nullptr;
        throw EWindowError("font [" + fontFile + "]: cannot be loaded");
    }
    PlatformBackend_ = ImGui_ImplSDL2_InitForOpenGL(Window_->Handle(), Window_->GLContext());
    RendererBackend_ = PlatformBackend_ && ImGui_ImplOpenGL2_Init();
    if (!RendererBackend_) {
        if (PlatformBackend_)
            ImGui_ImplSDL2_Shutdown();
        ImGui::DestroyContext(Context_);
        Context_ = nullptr;
        throw EWindowError("Dear ImGui cannot start on this window");
    }
}

TImGuiWindow::~TImGuiWindow() {
    if (Context_ == nullptr)
        return;
    ImGui::SetCurrentContext(Context_);
    ImGui_ImplOpenGL2_Shutdown();
    ImGui_ImplSDL2_Shutdown();
    ImGui::DestroyContext(Context_);
}

bool TImGuiWindow::ProcessEvents(int waitMs) {
    bool closeRequested = false;
    SDL_Event event;
    if (waitMs > 0 && SDL_WaitEventTimeout(nullptr, waitMs) == 0)
        return false;
    while (SDL_PollEvent(&event)) {
        ImGui_ImplSDL2_ProcessEvent(&event);
        if (event.type == SDL_QUIT ||
            (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_CLOSE))
            closeRequested = true;
    }
    return closeRequested;
}

void TImGuiWindow::NewFrame() {
    ImGui_ImplOpenGL2_NewFrame();
    ImGui_ImplSDL2_NewFrame();
    if (Scripted_) {
        // The backend read the real pointer; a scripted run replaces it.
        ImGuiIO& io = ImGui::GetIO();
        const ImVec2 position(static_cast<float>(ScriptedX_), static_cast<float>(ScriptedY_));
#if IMGUI_VERSION_NUM >= 18700
        // From 1.87 on, NewFrame applies the queued input events over the io fields: the
        // pointer the backend queued would win over a write to io.MousePos. Queued after the
        // backend's, the script's state is the last word.
        io.AddMousePosEvent(position.x, position.y);
        io.AddMouseButtonEvent(ImGuiMouseButton_Left, ScriptedLeftDown_);
        io.AddMouseButtonEvent(ImGuiMouseButton_Right, false);
        io.AddMouseButtonEvent(ImGuiMouseButton_Middle, false);
#else
        io.MousePos = position;
        io.MouseDown[0] = ScriptedLeftDown_;
        io.MouseDown[1] = io.MouseDown[2] = false;
#endif
    }
    ImGui::NewFrame();
}

void TImGuiWindow::Render() {
    ImGui::Render();
    int width = 0, height = 0;
    Window_->ClientSize(width, height);
    glViewport(0, 0, width, height);
    const ImVec4 background = ImGui::GetStyle().Colors[ImGuiCol_WindowBg];
    glClearColor(background.x, background.y, background.z, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    ImGui_ImplOpenGL2_RenderDrawData(ImGui::GetDrawData());
}

void TImGuiWindow::Present() {
    Window_->SwapBuffers();
}

void TImGuiWindow::SetScriptedMouse(int x, int y, bool leftDown) {
    Scripted_ = true;
    ScriptedX_ = x;
    ScriptedY_ = y;
    ScriptedLeftDown_ = leftDown;
}
