// The program's start: the command line, the settings gate (settings file or defaults, then
// the settings dialog or straight on), the main window, and the exit status.
#pragma once

#include <string>
#include <vector>

// The credit line that follows the application title and the main window's caption.
inline constexpr const char* CreditLine = "Vorkatt project, Bullet physics engine";

std::string ApplicationTitle();  // "Vorkatt 2008 - " and the credit line
std::string MainWindowCaption(); // "Vorkatt - Proof of concept - " and the credit line

// The application's error display: a message box captioned with the application title.
void ShowApplicationError(const std::string& text);

// Runs the program with its arguments (the program path first). Returns the exit status:
// 0 normal end, 1 an error that was shown (settings file, window, loading), 2 a bad command
// line or script.
int RunVorkatt(const std::vector<std::string>& arguments);
