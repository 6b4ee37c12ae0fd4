// The settings dialog's modal loop.
#include "app/SettingsDialogRun.h"

#include "app/Application.h"
#include "app/ScriptedRun.h"
#include "input/SettingsDialogView.h"
#include "platform/FontFiles.h"
#include "platform/ImGuiWindow.h"
#include "platform/Screenshot.h"

#include <GL/gl.h>

TModalResult RunSettingsDialog(TSettingsDialog& dialog, TScriptedRun& run) {
    // The whole time the dialog is open, from before its window is made, goes to AddDialogTime, so
    // it is left out of the load time.
    const auto opened = std::chrono::steady_clock::now();
    TWindowOptions options;
    options.Title = SettingsDialogCaption;
    options.Width = SettingsDialogClientWidth;
    options.Height = SettingsDialogClientHeight;
    TImGuiWindow window(options, FindFontFile(DejaVuSans), SettingsDialogFontHeight);
    ApplySettingsDialogStyle();
    run.Stats.Windows.push_back("settings");
    if (const GLubyte* renderer = glGetString(GL_RENDERER))
        run.Stats.GLRenderer = reinterpret_cast<const char*>(renderer);

    // A script's mouse reaches ImGui as the scripted mouse; its keys do nothing here.
    TFormEvents scripted;
    // The scripted mouse state has a single pressed flag that only the left button changes, so a
    // right press or release leaves it as it was.
    bool leftDown = false;
    scripted.MouseDown = [&](TMouseButton button, TShiftState, int x, int y) {
        leftDown = leftDown || button == TMouseButton::Left;
        window.SetScriptedMouse(x, y, leftDown);
    };
    scripted.MouseUp = [&](TMouseButton button, TShiftState, int x, int y) {
        leftDown = leftDown && button != TMouseButton::Left;
        window.SetScriptedMouse(x, y, leftDown);
    };
    scripted.MouseMove = [&](TShiftState, int x, int y) { window.SetScriptedMouse(x, y, leftDown); };
    int clientLeft = 0, clientTop = 0;
    window.Window().ClientOrigin(clientLeft, clientTop);
    // An interactive dialog waits for input between frames instead of spinning.
    const int waitMs = run.HasFrameLimit() ? 0 : 16;

    while (dialog.ModalResult == TModalResult::None) {
        // Checked before this frame's commands run. With a limit of N, the dialog closes once N
        // frames have been drawn, counted from the run's start.
        if (run.FrameLimitReached()) {
            dialog.CloseWindow(); // as by its close button
            break;
        }
        // Script commands go in first, then the window's own events. A true result from
        // ProcessEvents closes the dialog as the close button would.
        run.ApplyBeforeNextFrame(scripted, clientLeft, clientTop);
        if (window.ProcessEvents(waitMs)) {
            dialog.CloseWindow();
            break;
        }
        window.NewFrame();
        const TSettingsDialogButton clicked = DrawSettingsDialog(dialog);
        window.Render();
        // Read after Render and before Present, while the back buffer still holds this frame.
        if (run.KeepsPictures())
            run.KeepPicture(ReadBackBuffer(SettingsDialogClientWidth, SettingsDialogClientHeight));
        window.Present();
        // Dialog frames are counted but marked as not the main window, so they never enter the
        // frame-time stats.
        run.FrameShown(0.0, false);
        try {
            // The loop goes on after a reported error and ends only once ModalResult is no longer
            // None.
            PressSettingsDialogButton(dialog, clicked);
        } catch (const std::exception& error) {
            ShowApplicationError(error.what());
        }
    }
    run.AddDialogTime(MillisecondsSince(opened));
    return dialog.ModalResult;
}
