// Start and end of the platform layer for the whole program.
#pragma once

#include <string>

// Names the application to the system (the name window lists and message boxes may show)
// and keeps the video subsystem running for the whole program, so that the settings dialog
// and the main window share one display connection. A failure here is not reported: the
// window that needs the display reports it.
void PlatformInit(const std::string& applicationTitle);
// The folder the program file is in, ending with "/" (empty when it cannot be found).
std::string ProgramFolder();

// Shuts down whatever the platform layer still has running. Nothing may use it afterwards.
void PlatformQuit();
