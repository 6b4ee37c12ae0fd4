// Reads arbitrary bytes as a settings file.
#include "assets/TaggedValues.h"
#include "input/Settings.h"

#include <cstddef>
#include <cstdint>

// Only ETaggedReadError is caught, so any other exception that ReadSettings throws on arbitrary
// bytes escapes and ends the run as a finding.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    TTaggedReader reader(data, size, "settings.dat");
    TSettings settings;
    try {
        ReadSettings(reader, settings);
    } catch (const ETaggedReadError&) {
    }
    return 0;
}
