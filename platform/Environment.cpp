// The documented environment switches.
#include "platform/Environment.h"

#include <cstdlib>
#include <cstring>

// Only the exact value "1" switches it on; values such as "true" or "1 " leave it off.
bool HeadlessMode() {
    const char* value = std::getenv("VORKATT_HEADLESS");
    return value != nullptr && std::strcmp(value, "1") == 0;
}
