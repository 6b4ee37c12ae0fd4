// Times the frame's passes for a benchmark (VORKATT_PASS_TIMES=1): glFinish when a pass begins
// and when it ends, so each pass's time is the GL driver's work for it and the program's calls,
// not whatever was still queued from the pass before. Off unless asked for: every glFinish
// stalls the pipeline, so a timed frame is slower than a plain one.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class TPassTimer {
public:
    explicit TPassTimer(bool enabled) : Enabled_(enabled) {}
    bool Enabled() const { return Enabled_; }

    // Ends the pass that runs (if any) and begins the named one.
    void Pass(const char* name);
    // Ends the last pass and hands over the frame's passes in order, in milliseconds.
    std::vector<std::pair<std::string, double>> EndFrame();

private:
    void EndPass();

    bool Enabled_;
    const char* Current_ = nullptr;
    std::uint64_t Started_ = 0;
    std::vector<std::pair<std::string, double>> Passes_;
};

// VORKATT_PASS_TIMES=1 in the environment.
bool PassTimesAskedFor();
