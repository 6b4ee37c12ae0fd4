// The timedemo: the real program drives the tank through bench/drive.script for 600 frames of
// a fixed 12 ms (1024 x 768), once with shadows off and once with them on, and prints one row
// per run (load time, median frame time, frame rate, physics steps and their median time, the
// physics' share of the frame time) and the ratios shadows on / off.
//
// The physics share is the steps' count times their median time over the run's total frame
// time (frames / fps): the stats give the steps' median, not their sum.
#include "DemoRun.h"

#include <cstdio>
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
    return 0;
}
