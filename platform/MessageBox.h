// Modal message boxes with one OK button and no owner window.
#pragma once

#include <string>

enum class TMessageBoxKind { Information, Warning, Error };

// Caption and text are in the program's 8-bit code page. Returns when OK is pressed; in
// headless mode (platform/Environment.h) prints "<caption>: <text>" to stderr and returns.
void ShowMessageBox(const std::string& caption, const std::string& text,
                    TMessageBoxKind kind = TMessageBoxKind::Information);
