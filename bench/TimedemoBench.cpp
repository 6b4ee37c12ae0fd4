// The timedemo: the real program drives the tank through bench/drive.script for 600 frames of
// a fixed 12 ms (1024 x 768), once with shadows off and once with them on, and prints one row
// per run (load time, median frame time, frame rate, physics steps and their median time, the
// physics' share of the frame time) and the ratios shadows on / off.
//
// The physics share is the steps' count times their median time over the run's total frame
// time (frames / fps): the stats give the steps' median, not their sum.
//
// Then the reference scene (bench/ReferenceScene.cpp: the sky and terrain look with nothing
// else) runs as many frames on the same display, and the ratio of the demo's median frame to
// its median says how far the demo is from what the GL driver itself needs.
#include "DemoRun.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

constexpr int Frames = 600;
constexpr const char* FrameMs = "12";

struct TRow {
    double LoadMs, FrameMedianMs, Fps, StepMedianMs, PhysicsShare;
    int Steps;
};

TRow Figures(const nlohmann::json& stats) {
    TRow row{};
    row.LoadMs = Number(stats["load_ms"]);
    row.FrameMedianMs = Number(stats["frame_ms"]["median"]);
    row.Fps = Number(stats["fps"]);
    row.Steps = static_cast<int>(Number(stats["physics"]["steps"]));
    row.StepMedianMs = Number(stats["physics"]["step_ms_median"]);
    const double totalFrameMs = row.Fps > 0 ? Number(stats["frames"]) * 1000.0 / row.Fps : 0.0;
    row.PhysicsShare = totalFrameMs > 0 ? row.Steps * row.StepMedianMs / totalFrameMs : 0.0;
    return row;
}

void Print(const char* name, const TRow& row) {
    std::printf("%-12s | %9.1f | %9.2f | %6.1f | %5d | %8.3f | %7.2f %%\n", name, row.LoadMs,
                row.FrameMedianMs, row.Fps, row.Steps, row.StepMedianMs, 100.0 * row.PhysicsShare);
}

double Ratio(double a, double b) {
    return b > 0 ? a / b : 0.0;
}

// The reference scene's median frame time in ms, 0 when it did not run.
double ReferenceMedianMs() {
    const std::string command =
        std::string(std::getenv("DISPLAY") ? "" : "xvfb-run -a -s '-screen 0 1280x1024x24' ") + "'" +
        VORKATT_REFERENCE_SCENE + "' --frames " + std::to_string(Frames);
    FILE* output = ::popen(command.c_str(), "r");
    if (output == nullptr)
        return 0;
    double median = 0, p95 = 0;
    char line[256];
    while (std::fgets(line, sizeof line, output) != nullptr)
        std::sscanf(line, "reference: frame median %lf ms p95 %lf ms", &median, &p95);
    return ::pclose(output) == 0 ? median : 0;
}

} // namespace

int main() {
    const TDemoFolder folder("bench-timedemo");
    const std::filesystem::path script = std::filesystem::path(VORKATT_SOURCE_DIR) / "bench" / "drive.script";
    TDemoRun run;
    run.Frames = Frames;
    run.FrameMs = FrameMs;
    run.Script = script;
    TDemoRun withShadows = run;
    withShadows.Shadows = true;
    nlohmann::json off, on;
    const bool ok = folder.Run(run, off) && folder.Run(withShadows, on);
    if (!ok) {
        std::fprintf(stderr, "bench_timedemo: the program did not run to its end\n");
        return 1;
    }
    std::printf("timedemo: %d frames of %s ms driving bench/drive.script, 1024 x 768, %s\n", Frames, FrameMs,
                on["gl_renderer"].get<std::string>().c_str());
    std::printf("%-12s | %9s | %9s | %6s | %5s | %8s | %9s\n", "", "load ms", "frame ms", "fps", "steps",
                "step ms", "physics");
    const TRow rowOff = Figures(off), rowOn = Figures(on);
    Print("shadows off", rowOff);
    Print("shadows on", rowOn);
    std::printf("shadows on / off: median frame time %.2f, fps %.2f, load time %.2f, physics share %.2f\n",
                Ratio(rowOn.FrameMedianMs, rowOff.FrameMedianMs), Ratio(rowOn.Fps, rowOff.Fps),
                Ratio(rowOn.LoadMs, rowOff.LoadMs), Ratio(rowOn.PhysicsShare, rowOff.PhysicsShare));
    const double reference = ReferenceMedianMs();
    if (reference <= 0) {
        std::fprintf(stderr, "bench_timedemo: the reference scene did not run\n");
        return 1;
    }
    std::printf(
        "reference scene: median frame %.2f ms | demo / reference: shadows off %.2f, shadows on %.2f\n",
        reference, Ratio(rowOff.FrameMedianMs, reference), Ratio(rowOn.FrameMedianMs, reference));
    return 0;
}
