// Reads arbitrary bytes as a script or recording (--script): files users send each other.
// Whatever parses must format to a line that parses back to the same command.
#include "app/Script.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    try {
        for (const TScriptCommand& command : ParseScript(text, "fuzz.script")) {
            const std::vector<TScriptCommand> again =
                ParseScript(FormatScriptCommand(command), "again.script");
            TScriptCommand expected = command;
            expected.Line = 1;
            if (again.size() != 1 || !(again[0] == expected))
                std::abort();
        }
    } catch (const EScriptError&) {
    }
    return 0;
}
