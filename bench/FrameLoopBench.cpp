// The whole program's frame loop: runs build/vorkatt for a fixed number of frames with
// shadows on and off (in a folder of its own, with the package from build/run when it is
// there) and prints its figures: load time, frame times, frame rate and physics steps.
// Without a display it runs the program under xvfb-run.
#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr int Frames = 300;

bool Run(const fs::path& folder, bool shadows, nlohmann::json& stats) {
    // Keyboard settings, fullscreen off: 08, shadows 09 or 08, kind 10.
    std::ofstream(folder / "settings.dat", std::ios::binary)
        << '\x08' << (shadows ? '\x09' : '\x08') << '\x02' << '\x0A';
    const bool display = std::getenv("DISPLAY") != nullptr;
    const std::string command = "cd '" + folder.string() + "' && " +
                                (display ? std::string() : "xvfb-run -a -s '-screen 0 1280x1024x24' ") +
                                "env VORKATT_HEADLESS=1 SDL_AUDIODRIVER=dummy '" + VORKATT_PROGRAM +
                                "' --frames " + std::to_string(Frames) + " --stats stats.json";
    if (std::system(command.c_str()) != 0)
        return false;
    std::ifstream file(folder / "stats.json");
    stats = nlohmann::json::parse(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    return true;
}

void Print(const char* name, const nlohmann::json& stats) {
    std::printf(
        "%-12s load %8.1f ms | frame median %7.2f p95 %7.2f max %7.2f ms | %7.1f fps | %6d steps, "
        "median %.3f p95 %.3f ms\n",
        name, stats["load_ms"].is_null() ? 0.0 : stats["load_ms"].get<double>(),
        stats["frame_ms"]["median"].get<double>(), stats["frame_ms"]["p95"].get<double>(),
        stats["frame_ms"]["max"].get<double>(), stats["fps"].get<double>(),
        stats["physics"]["steps"].get<int>(),
        stats["physics"]["step_ms_median"].is_null() ? 0.0 : stats["physics"]["step_ms_median"].get<double>(),
        stats["physics"]["step_ms_p95"].is_null() ? 0.0 : stats["physics"]["step_ms_p95"].get<double>());
}

} // namespace

int main() {
    const fs::path folder = fs::temp_directory_path() / ("vorkatt-bench-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    const fs::path package = fs::path(VORKATT_BINARY_DIR) / "run" / "vorkatt.dat";
    if (fs::exists(package))
        fs::copy_file(package, folder / "vorkatt.dat");
    nlohmann::json on, off;
    const bool ok = Run(folder, true, on) && Run(folder, false, off);
    fs::remove_all(folder);
    if (!ok) {
        std::fprintf(stderr, "bench_frame_loop: the program did not run to its end\n");
        return 1;
    }
    std::printf("%d frames of the real program, %s\n", Frames, on["gl_renderer"].get<std::string>().c_str());
    Print("shadows on", on);
    Print("shadows off", off);
    std::printf("median frame time shadows on / off: %.2f\n",
                on["frame_ms"]["median"].get<double>() / off["frame_ms"]["median"].get<double>());
    return 0;
}
