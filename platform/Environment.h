// The documented environment switches of the program.
//   VORKATT_HEADLESS=1  message boxes print "<caption>: <text>" to stderr and return as if OK
//                       were pressed (tests and automation; a real box would wait for a click)
//   VORKATT_DEBUG=1     debug lines go to stderr (base/DebugOutput.h)
#pragma once

bool HeadlessMode();
