// Program runs for the benchmarks, through the shell (xvfb-run and env).
#include "DemoRun.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <unistd.h>

namespace fs = std::filesystem;

TDemoFolder::TDemoFolder(const std::string& name)
    : Path(fs::temp_directory_path() / ("vorkatt-" + name + "-" + std::to_string(::getpid()))) {
    fs::create_directories(Path);
    const fs::path package = fs::path(VORKATT_BINARY_DIR) / "run" / "vorkatt.dat";
    if (fs::exists(package))
        fs::copy_file(package, Path / "vorkatt.dat", fs::copy_options::overwrite_existing);
}

TDemoFolder::~TDemoFolder() {
    std::error_code ignored;
    fs::remove_all(Path, ignored);
}

bool TDemoFolder::Run(const TDemoRun& run, nlohmann::json& stats) const {
    // Keyboard settings: fullscreen off (08), shadows on (09) or off (08), device kind 10.
    std::ofstream(Path / "settings.dat", std::ios::binary)
        << '\x08' << (run.Shadows ? '\x09' : '\x08') << '\x02' << '\x0A';
    fs::remove(Path / "stats.json");
    const bool display = std::getenv("DISPLAY") != nullptr;
    std::string command = "cd '" + Path.string() + "' && " +
                          (display ? std::string() : "xvfb-run -a -s '-screen 0 1280x1024x24' ") +
                          "env VORKATT_HEADLESS=1 SDL_AUDIODRIVER=dummy " + run.Environment + " '" +
                          VORKATT_PROGRAM + "' --frames " + std::to_string(run.Frames) + " --frame-ms " +
                          run.FrameMs + " --stats stats.json";
    if (!run.Script.empty())
        command += " --script '" + run.Script.string() + "'";
    if (std::system(command.c_str()) != 0) {
        std::fprintf(stderr, "the program did not run to its end: %s\n", command.c_str());
        return false;
    }
    std::ifstream file(Path / "stats.json");
    stats = nlohmann::json::parse(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>(),
                                  nullptr, false);
    if (stats.is_discarded() || !stats.is_object()) {
        std::fprintf(stderr, "the program's figures in %s are not readable\n", (Path / "stats.json").c_str());
        return false;
    }
    return true;
}

double Number(const nlohmann::json& value) {
    return value.is_number() ? value.get<double>() : 0.0;
}
