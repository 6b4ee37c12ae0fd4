// The soak run's judge: reads the figures a run wrote with --stats (one tank sample per frame)
// and checks that nothing became NaN, that the hull never sank more than a unit below the
// terrain's surface, and that the pivots of the track hinges and the turret joint never came
// 0.5 units apart, and that the playground ends with no more than 64 props and 16 shells.
// It also gathers what the run did: how far and how fast the tank went, how
// long it was dragged, how often it was reset.
#pragma once

#include <nlohmann/json_fwd.hpp>

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

// Figures that are not a run's (no trace, a field of the wrong kind); the message names the
// frame and the field.
class ESoakStatsError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct TSoakLimits {
    double MaxDepthBelowGround = 1.0; // units the hull's origin may be below the terrain surface
    double MaxJointSeparation = 0.5;  // units between the two pivots of any joint
};

struct TSoakFigures {
    int Frames = 0; // the run's frames, one sample each
    double FrameMs = 0;
    double RealFrameMedianMs = 0, RealFrameMaxMs = 0; // the run's own pace (0 when not recorded)
    double MinAboveGround = 0, MaxAboveGround = 0;    // hull origin over the terrain surface, units
    int MinAboveGroundFrame = 0;
    double MaxJointSeparation = 0;
    int MaxJointSeparationFrame = 0;
    double Distance = 0;          // horizontal path of the hull, units, without the jumps of resets
    double TopSpeed = 0;          // the hull's, units/s
    double TopGroundSpeed = 0;    // its horizontal part, units/s
    double FarthestFromStart = 0; // horizontal, from the first sample, units
    int Resets = 0;               // jumps of the hull that its velocity cannot explain
    int FramesOffTerrain = 0;     // no terrain under the hull: the depth check cannot run there
    int FramesDragged = 0;        // a tank body held by the left mouse button
    int Drags = 0;                // grabs of a tank body
    std::map<std::string, int> DraggedParts; // frames dragged by the body held
    double TurretMin = 0, TurretMax = 0;     // current angle, radians
    int Shots = 0;                           // shells fired in the run
    int Props = 0, Shells = 0;               // the playground's at the end
    int Violations = 0;
    std::vector<std::string> FirstViolations; // the first few, one line each
};

// frameMs: the run's --frame-ms, the simulated time between two samples. Throws ESoakStatsError.
TSoakFigures CheckSoakStats(const nlohmann::json& stats, double frameMs, const TSoakLimits& limits = {});

// The figures as a few lines of text, ending with the violations or "no violations".
std::string SoakReport(const TSoakFigures& figures);
