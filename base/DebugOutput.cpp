// Debug output (see DebugOutput.h).
#include "base/DebugOutput.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

// Only the exact value "1" enables output; "true" or "01" do not.
bool DebugOutputEnabled() {
    const char* value = std::getenv("VORKATT_DEBUG");
    return value != nullptr && std::strcmp(value, "1") == 0;
}

// The variable is read again on every call.
void DebugOutput(const std::string& line) {
    if (DebugOutputEnabled())
        std::fprintf(stderr, "%s\n", line.c_str());
}
