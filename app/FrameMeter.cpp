// The status panel's figures.
#include "app/FrameMeter.h"

#include <algorithm>
#include <cstdio>

// The newest frame is appended before trimming, so its own age is 0 and it always survives; older
// frames leave from the front once they fall a second behind or the count passes MaxFrames.
void TFrameMeter::Add(const TFrameRecord& frame) {
    Frames_.push_back(frame);
    // Wrapping clock arithmetic: a frame more than 1000 ms before the newest has left the second.
    while (!Frames_.empty() && (frame.EndMs - Frames_.front().EndMs >= 1000 || Frames_.size() > MaxFrames))
        Frames_.pop_front();
}

TStatusFigures TFrameMeter::Figures() const {
    TStatusFigures figures;
    if (Frames_.empty())
        return figures;
    // The count of kept frames stands for the rate: 60 frames that ended within the last second
    // give 60 fps.
    figures.FramesPerSecond = static_cast<int>(Frames_.size());
    std::vector<double> times;
    int steps = 0;
    double stepsMs = 0;
    for (const TFrameRecord& frame : Frames_) {
        times.push_back(frame.FrameMs);
        steps += frame.Steps;
        stepsMs += frame.StepsMs;
    }
    // For an even count this picks the upper middle value, with no averaging: times 4, 6, 8, 9
    // give index 2, a median of 8.
    const auto middle = times.begin() + static_cast<std::ptrdiff_t>(times.size() / 2);
    std::nth_element(times.begin(), middle, times.end());
    figures.FrameMedianMs = *middle;
    // A paused second has no steps, so the division is skipped and 0 is shown.
    figures.StepMs = steps > 0 ? stepsMs / steps : 0.0;
    // For example, 120 steps over 60 frames give 2.0.
    figures.StepsPerFrame = static_cast<double>(steps) / static_cast<double>(Frames_.size());
    return figures;
}

std::vector<std::string> StatusPanelLines(const TStatusFigures& figures, long long terrainTriangles,
                                          const std::string& vsync, bool recording) {
    // snprintf cuts any longer line to 95 characters plus the terminator.
    char line[96];
    std::vector<std::string> lines;
    std::snprintf(line, sizeof line, "%d fps   frame %.1f ms", figures.FramesPerSecond,
                  figures.FrameMedianMs);
    lines.emplace_back(line);
    std::snprintf(line, sizeof line, "physics %.3f ms per step, %.1f steps per frame", figures.StepMs,
                  figures.StepsPerFrame);
    lines.emplace_back(line);
    std::snprintf(line, sizeof line, "terrain %lld triangles", terrainTriangles);
    lines.emplace_back(line);
    lines.push_back("vsync " + vsync);
    if (recording)
        lines.emplace_back("REC");
    return lines;
}
