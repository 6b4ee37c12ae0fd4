// Memory over a long session: the real program drives the soak's random script (seed 1, frames
// of 120 ms by default: ten physics steps each) without --stats, once for the first simulated
// minute and once for the whole session; the benchmark prints the long run's resident memory at
// the end of its first minute, at each tenth and at its end, and the growth after the first
// minute. Within the first minute the script switches the debug view, the shadows and the
// pause on and off once, fires, drops crates, clears the playground and resets the tank, so
// the growth counts what the session keeps adding, not what a first use costs once.
//
//   bench_memory [MINUTES [FRAME_MS]]   the session's simulated minutes (default 10; 60 is the
//                                       hour figure) and each frame's simulated time (12 to 250
//                                       ms; longer frames draw fewer pictures for the same hour)
#include "DemoRun.h"
#include "tools/SoakScript.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

double MiB(long kib) {
    return static_cast<double>(kib) / 1024.0;
}

} // namespace

int main(int argc, char** argv) {
    const int minutes = argc > 1 ? std::atoi(argv[1]) : 10;
    const int frameMs = argc > 2 ? std::atoi(argv[2]) : 120;
    if (minutes < 2 || minutes > 600 || frameMs < 12 || frameMs > 250) {
        std::fprintf(stderr, "usage: bench_memory [MINUTES [FRAME_MS]], 2 to 600 simulated minutes, "
                             "frames of 12 to 250 ms\n");
        return 2;
    }
    const int framesPerMinute = 60000 / frameMs;
    // The samples are the program's own process: it runs on a display of ours, not under a
    // xvfb-run of its own.
    if (!std::getenv("DISPLAY")) {
        const std::string again = std::string("xvfb-run -a -s '-screen 0 1280x1024x24' '") + argv[0] + "' " +
                                  std::to_string(minutes) + " " + std::to_string(frameMs);
        return std::system(again.c_str()) == 0 ? 0 : 1;
    }
    const TDemoFolder folder("bench-memory");
    TSoakScriptOptions options;
    options.Frames = minutes * framesPerMinute;
    options.FrameMs = static_cast<float>(frameMs);
    options.WarmUp = true;
    std::ofstream(folder.Path / "memory.script") << GenerateSoakScript(options);

    TDemoRun run;
    run.FrameMs = std::to_string(frameMs);
    run.Script = folder.Path / "memory.script";
    long firstMinute = 0, session = 0;
    std::vector<long> minuteTrace, trace;
    run.Frames = framesPerMinute;
    const bool ok = folder.RunForFinalMemory(run, firstMinute, &minuteTrace);
    run.Frames = options.Frames;
    if (!ok || !folder.RunForFinalMemory(run, session, &trace)) {
        std::fprintf(stderr, "bench_memory: the program did not run to its end\n");
        return 1;
    }
    // The growth is taken within the long run: two processes on the same script end the first
    // minute up to 8 MiB apart, as glibc gives the top of its heap back or not depending on
    // what was allocated there last. The long run's first minute ends after as many samples as
    // the one-minute run took (same loading, same frames); its figure is the largest sample of
    // the 3 s before, as the end's is.
    const std::size_t minuteEnd = std::min(minuteTrace.size(), trace.size()) - 1;
    const long atMinute =
        *std::max_element(trace.begin() + static_cast<std::ptrdiff_t>(minuteEnd >= 30 ? minuteEnd - 30 : 0),
                          trace.begin() + static_cast<std::ptrdiff_t>(minuteEnd) + 1);
    // The curve: frames take about the same wall time each, so each tenth of the samples is
    // about a tenth of the session.
    std::printf("resident over the session, MiB at each tenth:");
    for (std::size_t tenth = 1; tenth < 10; ++tenth)
        std::printf(" %.1f", MiB(trace[trace.size() * tenth / 10]));
    std::printf(" %.1f\n", MiB(session));
    std::printf("resident: %.1f MiB after 1 simulated minute (a run of its own: %.1f), %.1f MiB after %d "
                "(frames of %d ms) | growth %.1f MiB\n",
                MiB(atMinute), MiB(firstMinute), MiB(session), minutes, frameMs, MiB(session - atMinute));
    return 0;
}
