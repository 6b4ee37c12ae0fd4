// Start-up: the command line, the settings gate, the main window.
#include "app/Application.h"

#include "app/Camera.h"
#include "app/CommandLine.h"
#include "app/DataFolders.h"
#include "app/GLForm.h"
#include "app/ScriptedRun.h"
#include "app/SettingsDialogRun.h"
#include "input/Settings.h"
#include "input/SettingsDialog.h"
#include "platform/MessageBox.h"
#include "platform/Platform.h"

#include <cstdio>
#include <filesystem>
#include <optional>

std::string ApplicationTitle() {
    return std::string("Vorkatt 2008 - ") + CreditLine;
}

std::string MainWindowCaption() {
    return std::string("Vorkatt - Proof of concept - ") + CreditLine;
}

void ShowApplicationError(const std::string& text) {
    ShowMessageBox(ApplicationTitle(), text, TMessageBoxKind::Error);
}

namespace {

bool SettingsFileExists(const TDataFolders& folders) {
    std::error_code error;
    return std::filesystem::exists(folders.SettingsFile, error);
}

// The state the run's figures end with: the camera, the switches and the shadows.
void RecordEndState(TRunStats& stats, const TCamera& camera, const TToggles& toggles,
                    const TSettings& settings) {
    stats.CameraRotation = camera.CameraRotation;
    stats.CameraZoom = camera.CameraZoom;
    stats.PhysicsPaused = toggles.PhysicsPaused;
    stats.DebugDraw = toggles.DebugDraw;
    stats.Shadows = settings.Shadows;
}

// The main window's whole life; 0 when it ended normally.
int RunMainWindow(const TCommandLine& line, const TSettings& settings, TScriptedRun& run,
                  const TDataFolders& folders) {
    try {
        TGLForm form(line, settings, run, folders);
        const bool ran = form.Run();
        const TProgramState& state = form.State();
        RecordEndState(run.Stats, state.Camera, state.Toggles, state.Settings);
        return ran ? 0 : 1;
    } catch (const std::exception& error) {
        ShowApplicationError(error.what());
        return 1;
    }
}

int RunGate(const TCommandLine& line, TScriptedRun& run, const TDataFolders& folders) {
    // Without the main window the run ends with the state it would have started with.
    TSettings settings;
    RecordEndState(run.Stats, TCamera{}, TToggles{}, settings);
    // The settings from the file, or the defaults. A file that cannot be read ends the
    // program; it is neither repaired nor rewritten.
    if (SettingsFileExists(folders)) {
        try {
            ReadSettingsFile(settings, folders.SettingsFile);
        } catch (const std::exception& error) {
            ShowApplicationError(
                std::string("The settings cannot be read, so the program ends. Correct or delete "
                            "the file to start again.\n") +
                error.what());
            return 1;
        }
    } else {
        DefaultSettings(settings);
    }
    RecordEndState(run.Stats, TCamera{}, TToggles{}, settings);
    // Straight to the main window, unless the first argument asks for the dialog or
    // there is no settings file (tested again here).
    if (!line.SettingsFirst && SettingsFileExists(folders))
        return RunMainWindow(line, settings, run, folders);
    // Settings first: the main window only ever runs on settings read from the file.
    TSettingsDialog dialog;
    dialog.SettingsPath = folders.SettingsFile;
    dialog.Settings = settings;
    dialog.FormCreate();
    dialog.ShowSettingsInDialog();
    TModalResult result;
    try {
        result = RunSettingsDialog(dialog, run);
    } catch (const std::exception& error) {
        RecordEndState(run.Stats, TCamera{}, TToggles{}, dialog.Settings);
        ShowApplicationError(error.what());
        return 1;
    }
    // The dialog read the saved file back, or reset to the defaults.
    settings = dialog.Settings;
    RecordEndState(run.Stats, TCamera{}, TToggles{}, settings);
    if (result == TModalResult::Ok)
        return RunMainWindow(line, settings, run, folders);
    return 0;
}

} // namespace

int RunVorkatt(const std::vector<std::string>& arguments) {
    TCommandLine line;
    try {
        line = ParseCommandLine(arguments);
    } catch (const ECommandLineError& error) {
        std::fprintf(stderr, "vorkatt: %s\n%s", error.what(), UsageText().c_str());
        return 2;
    }
    for (const std::string& ignored : line.Ignored)
        std::fprintf(stderr, "vorkatt: ignoring argument '%s'\n", ignored.c_str());
    if (line.Help) {
        std::fputs(HelpText().c_str(), stdout);
        return 0;
    }
    std::optional<TScriptedRun> run;
    try {
        run.emplace(line);
    } catch (const EScriptError& error) {
        std::fprintf(stderr, "vorkatt: %s\n", error.what());
        return 2;
    }
    PlatformInit(ApplicationTitle());
    int status = RunGate(line, *run, FindDataFolders());

    if (!run->Finish() && status == 0)
        status = 1;
    PlatformQuit();
    return status;
}
