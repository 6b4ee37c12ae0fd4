// The status panel's figures: the frames of the last second with their times and physics
// steps, and the lines the panel shows. Bounded: at most one second of frames is kept (and
// never more than MaxFrames of them), whatever the run's length.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

struct TFrameRecord {
    std::uint32_t EndMs = 0; // the clock's milliseconds when the frame ended
    double FrameMs = 0;      // the frame's own time
    int Steps = 0;           // physics steps the frame ran
    double StepsMs = 0;      // their time together
};

struct TStatusFigures {
    int FramesPerSecond = 0;  // frames that ended in the last second
    double FrameMedianMs = 0; // their median time
    double StepMs = 0;        // physics time per step over the last second
    double StepsPerFrame = 0; // steps per frame over the last second
};

class TFrameMeter {
public:
    static constexpr std::size_t MaxFrames = 2000;

    void Add(const TFrameRecord& frame);
    TStatusFigures Figures() const;

private:
    std::deque<TFrameRecord> Frames_;
};

// The panel's lines: frame rate and time, physics per step and per frame, terrain triangles
// drawn, vsync, and "REC" while recording.
std::vector<std::string> StatusPanelLines(const TStatusFigures& figures, long long terrainTriangles,
                                          const std::string& vsync, bool recording);
