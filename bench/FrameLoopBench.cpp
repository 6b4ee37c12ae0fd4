// The whole program's frame loop: runs build/vorkatt for 300 frames of a fixed 12 ms (in a
// folder of its own, with the package from build/run when it is there) with shadows on and
// off, 1024 x 768 under xvfb-run without a display, and prints its figures: load time split
// into the loading steps, frame times, frame rate, terrain triangles drawn and physics steps.
//
// The program's own share of a frame (everything but the GL driver's drawing) comes from a
// third run with shadows off on Mesa's no-op driver (GALLIUM_NOOP=1): every GL call still goes
// through Mesa's API, display-list and state layers, but nothing is drawn or rasterised. Its
// median frame time over the real run's is the share; it counts Mesa's front end as ours, so
// the figure errs on the high side.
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
constexpr const char* FrameMs = "12";

bool Run(const fs::path& folder, bool shadows, const std::string& environment, nlohmann::json& stats) {
    // Keyboard settings, fullscreen off: 08, shadows 09 or 08, kind 10.
    std::ofstream(folder / "settings.dat", std::ios::binary)
        << '\x08' << (shadows ? '\x09' : '\x08') << '\x02' << '\x0A';
    fs::remove(folder / "stats.json");
    const bool display = std::getenv("DISPLAY") != nullptr;
    const std::string command = "cd '" + folder.string() + "' && " +
                                (display ? std::string() : "xvfb-run -a -s '-screen 0 1280x1024x24' ") +
                                "env VORKATT_HEADLESS=1 SDL_AUDIODRIVER=dummy " + environment + " '" +
                                VORKATT_PROGRAM + "' --frames " + std::to_string(Frames) + " --frame-ms " +
                                FrameMs + " --stats stats.json";
    if (std::system(command.c_str()) != 0)
        return false;
    std::ifstream file(folder / "stats.json");
    stats = nlohmann::json::parse(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    return true;
}

double Number(const nlohmann::json& value) {
    return value.is_null() ? 0.0 : value.get<double>();
}

void Print(const char* name, const nlohmann::json& stats) {
    std::printf("%-12s load %7.1f ms | frame median %7.2f p95 %7.2f max %7.2f ms | %7.1f fps | %6lld terrain "
                "triangles | %5d steps, median %.3f p95 %.3f ms\n",
                name, Number(stats["load_ms"]), Number(stats["frame_ms"]["median"]),
                Number(stats["frame_ms"]["p95"]), Number(stats["frame_ms"]["max"]), Number(stats["fps"]),
                stats["terrain_triangles"].is_null() ? -1LL : stats["terrain_triangles"].get<long long>(),
                stats["physics"]["steps"].get<int>(), Number(stats["physics"]["step_ms_median"]),
                Number(stats["physics"]["step_ms_p95"]));
    std::printf("%-12s load steps:", "");
    for (const nlohmann::json& step : stats["load_steps_ms"])
        std::printf(" %s %.1f |", step[0].get<std::string>().c_str(), step[1].get<double>());
    std::printf("\n");
}

} // namespace

int main() {
    const fs::path folder = fs::temp_directory_path() / ("vorkatt-bench-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    const fs::path package = fs::path(VORKATT_BINARY_DIR) / "run" / "vorkatt.dat";
    if (fs::exists(package))
        fs::copy_file(package, folder / "vorkatt.dat");
    nlohmann::json on, off, noDrawing;
    const bool ok = Run(folder, true, "", on) && Run(folder, false, "", off) &&
                    Run(folder, false, "GALLIUM_NOOP=1", noDrawing);
    fs::remove_all(folder);
    if (!ok) {
        std::fprintf(stderr, "bench_frame_loop: the program did not run to its end\n");
        return 1;
    }
    std::printf("%d frames of %s ms of the real program, %s\n", Frames, FrameMs,
                on["gl_renderer"].get<std::string>().c_str());
    Print("shadows on", on);
    Print("shadows off", off);
    Print("no drawing", noDrawing);
    const double offMedian = Number(off["frame_ms"]["median"]);
    std::printf("median frame time shadows on / off: %.2f\n", Number(on["frame_ms"]["median"]) / offMedian);
    std::printf("own CPU share of a frame (no-op driver / llvmpipe, shadows off): %.2f %%\n",
                offMedian > 0 ? 100.0 * Number(noDrawing["frame_ms"]["median"]) / offMedian : 0.0);
    return 0;
}
