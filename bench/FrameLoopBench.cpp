// The whole program's frame loop: runs build/vorkatt for 300 frames of a fixed 12 ms (in a
// folder of its own, with the package from build/run when it is there) with shadows on and
// off, 1024 x 768 under xvfb-run without a display, and prints its figures: load time split
// into the loading steps, frame times, frame rate, terrain triangles drawn and physics steps.
//
// The program's own share of a frame (everything but the GL driver's drawing) comes from a
// third run with shadows off on Mesa's no-op driver (GALLIUM_NOOP=1): every GL call still goes
// through Mesa's API, display-list and state layers, but nothing is drawn or rasterised. Its
// median frame time over the real run's is the share; it counts Mesa's front end as ours, so
// the figure errs on the high side. Two more runs time each pass of the frame on its own
// (VORKATT_PASS_TIMES=1) and print a table of the passes' medians.
#include "DemoRun.h"

#include <cstdio>
#include <string>

namespace {

constexpr int Frames = 300;
constexpr const char* FrameMs = "12";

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
    const TDemoFolder folder("bench-frame-loop");
    TDemoRun run;
    run.Frames = Frames;
    run.FrameMs = FrameMs;
    TDemoRun withShadows = run, noDriver = run;
    withShadows.Shadows = true;
    noDriver.Environment = "GALLIUM_NOOP=1";
    nlohmann::json on, off, noDrawing;
    if (!folder.Run(withShadows, on) || !folder.Run(run, off)) {
        std::fprintf(stderr, "bench_frame_loop: the program did not run to its end\n");
        return 1;
    }
    // Some Mesa releases crash in the no-op driver while the GL context is made: then there is
    // no share to give, and the bench says so.
    const bool noDriverRan = folder.Run(noDriver, noDrawing);
    std::printf("%d frames of %s ms of the real program, %s\n", Frames, FrameMs,
                on["gl_renderer"].get<std::string>().c_str());
    Print("shadows on", on);
    Print("shadows off", off);
    const double offMedian = Number(off["frame_ms"]["median"]);
    std::printf("median frame time shadows on / off: %.2f\n", Number(on["frame_ms"]["median"]) / offMedian);
    if (noDriverRan) {
        Print("no drawing", noDrawing);
        std::printf("own CPU share of a frame (no-op driver / llvmpipe, shadows off): %.2f %%\n",
                    offMedian > 0 ? 100.0 * Number(noDrawing["frame_ms"]["median"]) / offMedian : 0.0);
    } else {
        std::printf("own CPU share of a frame: not measured, Mesa's no-op driver does not run here\n");
    }

    // The passes, each between two glFinish calls (VORKATT_PASS_TIMES=1): medians in ms. The
    // glFinish calls stall the pipeline, so these frames are slower than the runs above.
    TDemoRun timedOff = run, timedOn = withShadows;
    timedOff.Environment = timedOn.Environment = "VORKATT_PASS_TIMES=1";
    nlohmann::json passesOff, passesOn;
    if (!folder.Run(timedOff, passesOff) || !folder.Run(timedOn, passesOn)) {
        std::fprintf(stderr, "bench_frame_loop: the timed runs did not run to their end\n");
        return 1;
    }
    std::printf("%-20s | %11s | %10s\n", "pass (median ms)", "shadows off", "shadows on");
    for (const nlohmann::json& pass : passesOn["pass_ms"]) {
        const std::string name = pass[0].get<std::string>();
        double offMs = 0;
        for (const nlohmann::json& other : passesOff["pass_ms"])
            if (other[0] == name)
                offMs = Number(other[1]);
        std::printf("%-20s | %11.2f | %10.2f\n", name.c_str(), offMs, Number(pass[1]));
    }
    return 0;
}
