// The documented environment switches of the program.
//   VORKATT_HEADLESS=1  message boxes print "<caption>: <text>" to stderr and return as if OK
//                       were pressed (tests and automation; a real box would wait for a click)
//   VORKATT_DEBUG=1     debug lines (DebugOutput) go to stderr
#pragma once

#include <string>

bool HeadlessMode();
bool DebugOutputEnabled();

// One line to stderr when VORKATT_DEBUG=1; nothing otherwise.
void DebugOutput(const std::string& line);
