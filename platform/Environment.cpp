// The documented environment switches.
#include "platform/Environment.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

static bool SwitchSet(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && std::strcmp(value, "1") == 0;
}

bool HeadlessMode() {
    return SwitchSet("VORKATT_HEADLESS");
}

bool DebugOutputEnabled() {
    return SwitchSet("VORKATT_DEBUG");
}

void DebugOutput(const std::string& line) {
    if (DebugOutputEnabled())
        std::fprintf(stderr, "%s\n", line.c_str());
}
