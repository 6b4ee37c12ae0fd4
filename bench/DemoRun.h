// Runs the real program from a benchmark: build/vorkatt in a scratch folder of its own (with
// the package from build/run when it is there), 1024 x 768 under xvfb-run when there is no
// display, headless message boxes, and reads back the figures it writes with --stats.
#pragma once

#include <nlohmann/json.hpp>

#include <filesystem>
#include <string>
#include <vector>

struct TDemoRun {
    bool Shadows = false;
    int Frames = 300;
    std::string FrameMs = "12";   // --frame-ms: the physics time every frame owes
    std::filesystem::path Script; // --script, when not empty
    std::string Environment;      // more VAR=value words for the program's environment
};

class TDemoFolder {
public:
    // A fresh folder under the system's temporary folder, named after the benchmark.
    explicit TDemoFolder(const std::string& name);
    ~TDemoFolder(); // removes the folder and everything in it
    TDemoFolder(const TDemoFolder&) = delete;
    TDemoFolder& operator=(const TDemoFolder&) = delete;

    // Runs the program once with keyboard settings and the run's shadows. False (with a line
    // on stderr) when it did not end normally or wrote no readable figures.
    bool Run(const TDemoRun& run, nlohmann::json& stats) const;
    // Runs the program once without --stats (which keeps figures of its own) on the display
    // in DISPLAY and gives its resident memory at the end of the run in KiB: the largest of the
    // samples (every 100 ms) of its last 3 seconds, so the frees of the shutdown do not count.
    // Not the peak: loading passes a higher one than a whole session reaches. With a trace,
    // every sample of the run lands there too, in order.
    bool RunForFinalMemory(const TDemoRun& run, long& residentKiB, std::vector<long>* trace = nullptr) const;

    const std::filesystem::path Path;
};

// A figure of the stats, 0 where the program wrote null (nothing measured).
double Number(const nlohmann::json& value);
