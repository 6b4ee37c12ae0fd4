// Shared output helpers of the asset tool's commands.
#include "tools/AssetToolCommand.h"

#include "base/Windows1252.h"

#include <cstdio>

// Bytes below 0x20 and 0x7F become \xNN before the code page conversion, so a tab comes out as
// \x09. Bytes from 0x80 up go to Windows1252ToUtf8 unchanged.
std::string PrintableName(const std::string& text) {
    std::string escaped;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
            char code[8];
            std::snprintf(code, sizeof code, "\\x%02X", byte);
            escaped += code;
        } else {
            escaped += c;
        }
    }
    return Windows1252ToUtf8(escaped);
}

int ReportBadFile(std::ostream& error, const std::string& message) {
    std::string line = message;
    for (char& c : line)
        if (c == '\n' || c == '\r')
            c = ' ';
    error << line << '\n';
    return ExitBadFile;
}
