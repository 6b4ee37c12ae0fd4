// The settings dialog drawn with Dear ImGui: it only shows the model (input/SettingsDialog)
// and forwards what the user does to it. The caller owns the ImGui window and frame.
#pragma once

#include "input/SettingsDialog.h"

inline constexpr const char* SettingsDialogCaption = "Vorkatt - Settings";
constexpr int SettingsDialogClientWidth = 265; // pixels
constexpr int SettingsDialogClientHeight = 390;
// DejaVu Sans with an 11-pixel em, the size of the dialog font the layout was made for
// (ImGui sizes a font by its cell height: ascender plus descender, 1.164 em for DejaVu).
constexpr float SettingsDialogFontHeight = 12.0f;

enum class TSettingsDialogButton { None, SaveAndRun, ResetSettings, SaveAndQuit };

// The dialog's colours and spacing in the current ImGui context.
void ApplySettingsDialogStyle();

// Describes one frame of the dialog covering the whole client area. Choices in the lists and
// check boxes go to the model at once; a button click is returned, for the caller to pass to
// the model's handler (PressSettingsDialogButton) after the frame, because a handler may fail.
TSettingsDialogButton DrawSettingsDialog(TSettingsDialog& dialog);

// Runs the model's click handler of the button. Propagates the handler's errors.
void PressSettingsDialogButton(TSettingsDialog& dialog, TSettingsDialogButton button);
