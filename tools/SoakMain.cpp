// vorkatt-soak: writes the soak run's random script and judges the figures the run wrote.
//   vorkatt-soak script FILE [--seed N] [--frames N] [--frame-ms MS] [--warm-up 0|1]
//   vorkatt-soak check STATS.json [--frame-ms MS]
// Exit status: 0 done and no violation, 1 a violation or an unreadable file, 2 a wrong command line.
#include "base/FileBytes.h"
#include "tools/SoakCheck.h"
#include "tools/SoakScript.h"

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

namespace {

constexpr const char* Usage =
    "usage:\n"
    "  vorkatt-soak script FILE [--seed N] [--frames N] [--frame-ms MS] [--warm-up 0|1]\n"
    "  vorkatt-soak check STATS.json [--frame-ms MS]\n";

// Prints the complaint and the usage text to stderr, and returns 2 so that main can return it
// directly as the exit status.
int UsageError(const std::string& what) {
    std::cerr << "vorkatt-soak: " << what << "\n" << Usage;
    return 2;
}

// The value of a numeric option, within its limits.
bool ReadOption(const std::string& text, double min, double max, double& value) {
    // The text must be a whole number with nothing after it, and must lie inside [min, max].
    // "12ms" stops at 'm' and fails, and an empty text fails too.
    char* end = nullptr;
    value = std::strtod(text.c_str(), &end);
    return !text.empty() && *end == '\0' && value >= min && value <= max;
}

} // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    if (arguments.size() < 2 || (arguments[0] != "script" && arguments[0] != "check"))
        return UsageError("expected a command and a file");
    TSoakScriptOptions options;
    // After the command and the file, options come in name-value pairs starting at index 2.
    for (std::size_t i = 2; i < arguments.size(); i += 2) {
        if (i + 1 >= arguments.size())
            return UsageError(arguments[i] + " needs a value");
        double value = 0;
        const std::string& name = arguments[i];
        // Both commands take --frame-ms. The other options are accepted only with script, so
        // "check x --seed 3" is a usage error.
        if (name == "--frame-ms" && ReadOption(arguments[i + 1], 1, 10000, value))
            options.FrameMs = static_cast<float>(value);
        else if (name == "--seed" && arguments[0] == "script" && ReadOption(arguments[i + 1], 0, 4e9, value))
            options.Seed = static_cast<std::uint64_t>(value);
        else if (name == "--warm-up" && arguments[0] == "script" &&
                 ReadOption(arguments[i + 1], 0, 1, value) && (value == 0 || value == 1))
            options.WarmUp = value == 1;
        else if (name == "--frames" && arguments[0] == "script" &&
                 ReadOption(arguments[i + 1], 1, 1e8, value))
            options.Frames = static_cast<int>(value);
        else
            return UsageError("bad option " + name + " " + arguments[i + 1]);
    }
    const std::string& file = arguments[1];
    try {
        if (arguments[0] == "script") {
            const std::string text = GenerateSoakScript(options);
            // The whole script is built in memory first and then written in place of FILE.
            WriteFileReplacing(file, std::vector<std::uint8_t>(text.begin(), text.end()));
            return 0;
        }
        const std::vector<std::uint8_t> bytes = ReadFileBytes(file);
        // Parsing with exceptions turned off returns a discarded value on bad JSON, so it can be
        // reported as "not JSON" instead of being thrown.
        const nlohmann::json stats = nlohmann::json::parse(bytes.begin(), bytes.end(), nullptr, false);
        if (stats.is_discarded()) {
            std::cerr << "vorkatt-soak: " << file << ": not JSON\n";
            return 1;
        }
        // Without --frame-ms, this uses the same default frame time as the script command, so the
        // judged pace matches a default run.
        const TSoakFigures figures = CheckSoakStats(stats, options.FrameMs);
        std::cout << SoakReport(figures);
        return figures.Violations == 0 ? 0 : 1;
    } catch (const ESoakStatsError& error) {
        std::cerr << "vorkatt-soak: " << file << ": " << error.what() << "\n";
    } catch (const std::exception& error) {
        std::cerr << "vorkatt-soak: " << error.what() << "\n";
    }
    return 1;
}
