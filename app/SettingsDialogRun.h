// The settings dialog as a modal window of its own, before the main window exists.
#pragma once

#include "input/SettingsDialog.h"

class TScriptedRun;

// Shows the dialog until a button closes it or the user closes its window (Cancel); a run
// with --frames closes it after the last frame as by its close button. A button whose work
// fails shows the error and still closes the dialog with its result. Throws EWindowError when
// the window cannot be made.
TModalResult RunSettingsDialog(TSettingsDialog& dialog, TScriptedRun& run);
