// Debug output: lines for whoever runs the program with VORKATT_DEBUG=1 (the loading steps, the
// model textures registered, rejected images). There is no log file; without the switch the
// lines go nowhere.
#pragma once

#include <string>

// True when the environment has VORKATT_DEBUG=1.
bool DebugOutputEnabled();

// One line to stderr when VORKATT_DEBUG=1; nothing otherwise.
void DebugOutput(const std::string& line);
