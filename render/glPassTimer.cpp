// The pass timer.
#include "render/glPassTimer.h"

#include "platform/Clock.h"

#include <GL/gl.h>

#include <cstdlib>
#include <cstring>

// Disabled timers return at once, so no glFinish stalls an untimed frame.
void TPassTimer::Pass(const char* name) {
    if (!Enabled_)
        return;
    // The running pass is closed first. glFinish then drains whatever was queued before, so the
    // new pass's clock starts on an empty pipeline.
    EndPass();
    glFinish();
    Current_ = name;
    Started_ = PerformanceCounter();
}

void TPassTimer::EndPass() {
    if (Current_ == nullptr)
        return;
    glFinish();
    // Counter ticks to milliseconds: for example, 30,000 ticks at a frequency of 10,000,000 per
    // second give 3 ms.
    const double ms = static_cast<double>(PerformanceCounter() - Started_) * 1000.0 /
                      static_cast<double>(PerformanceFrequency());
    // A pass met twice in a frame (the scene's two passes under shadows) adds up.
    for (auto& [name, total] : Passes_)
        if (name == Current_) {
            total += ms;
            Current_ = nullptr;
            return;
        }
    Passes_.emplace_back(Current_, ms);
    Current_ = nullptr;
}

std::vector<std::pair<std::string, double>> TPassTimer::EndFrame() {
    EndPass();
    std::vector<std::pair<std::string, double>> passes;
    // The swap hands the frame's list over and leaves Passes_ empty, so totals are summed per
    // frame only.
    passes.swap(Passes_);
    return passes;
}

bool PassTimesAskedFor() {
    // Only the exact value "1" turns timing on; unset or any other value leaves it off.
    const char* value = std::getenv("VORKATT_PASS_TIMES");
    return value != nullptr && std::strcmp(value, "1") == 0;
}
