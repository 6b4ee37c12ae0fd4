// Figures of one run, written as JSON at the end when --stats asks for them: frames, load
// time, real frame times, physics steps, the GL renderer, the shell's state at the end and,
// when a tank exists, the tank's.
#pragma once

#include "base/glMath.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

struct TTankStats {
    TMatrix4f HullMatrix{};
    float TurretCurrentAngle = 0, TurretTargetAngle = 0; // radians
    float LeftSpeed = 0, RightSpeed = 0;                 // commanded track speeds
    float LeftMeasured = 0, RightMeasured = 0;           // measured at the last ground contact
};

// The followed tank after one frame's steps, for checking how it drives.
struct TTankSample {
    TVector3f Position{}, Velocity{};                    // the hull's, units and units/s
    TVector3f Forward{};                                 // the hull's -z axis, where the gun points at rest
    float TurretCurrentAngle = 0, TurretTargetAngle = 0; // radians
    float LeftSpeed = 0, RightSpeed = 0;                 // commanded track speeds
    // The largest distance between the two pivots of the track hinges and the turret joint.
    float JointSeparation = 0;
    int TrackContacts = 0; // track contact points processed by this frame's physics steps
    // Height of the terrain surface under the hull's origin; nothing off the terrain.
    std::optional<float> Ground;
    // The tank's body the left mouse button holds at the end of the frame ("hull", "turret",
    // "left_track", "right_track"); empty while none of them is held.
    std::string Dragged;
};

// Durations in milliseconds summarised in bounded memory, however long the run: the count,
// total and largest exactly, and for the percentiles a uniform sample of at most SampleSize
// of them (reservoir sampling), which holds every duration while there are no more.
class TTimeSummary {
public:
    // 4096 samples put the median and the 95th percentile of a long run within about 1.5
    // and 0.7 percentile points of the true ones (95 % of the time), in 32 KB.
    static constexpr std::size_t SampleSize = 4096;

    void Add(double ms);
    std::uint64_t Count() const { return Count_; }
    double Total() const { return Total_; }
    std::optional<double> Max() const;
    // By nearest rank over the sample (0.5 median, 0.95 the 95th percentile); nothing when empty.
    std::optional<double> Percentile(double fraction) const;
    std::size_t SampleCount() const { return Sample_.size(); }

private:
    std::uint64_t Count_ = 0;
    double Total_ = 0;
    double Max_ = 0;
    std::vector<double> Sample_;
    std::uint64_t RandomState_ = 0x9E3779B97F4A7C15u; // fixed seed: the same run gives the same figures
};

struct TRunStats {
    int Frames = 0;
    std::optional<double> LoadMs; // process start to the first frame of the main window shown
    // The load time by step, in order: each step's name and its milliseconds since the end of
    // the step before (the first since process start). They add up to LoadMs.
    std::vector<std::pair<std::string, double>> LoadSteps;
    // Kept only when the figures are written (--stats).
    TTimeSummary FrameMs;       // real time of each frame loop iteration
    TTimeSummary PhysicsStepMs; // real time of each physics step
    // With VORKATT_PASS_TIMES=1: each pass of the frame, in the order first met.
    std::vector<std::pair<std::string, TTimeSummary>> PassTimes;
    TTimeSummary& PassMs(const std::string& pass) {
        for (auto& [name, summary] : PassTimes)
            if (name == pass)
                return summary;
        return PassTimes.emplace_back(pass, TTimeSummary()).second;
    }
    std::string GLRenderer;
    std::vector<std::string> Windows;             // "settings", "main", in the order they opened
    std::optional<std::int64_t> TerrainTriangles; // terrain triangles drawn in the last frame's lit pass
    // The shell's state at the end.
    TVector3f CameraRotation{};
    float CameraZoom = 0;
    bool PhysicsPaused = false, DebugDraw = false, Shadows = false;
    std::optional<TTankStats> Tank;
    int Props = 0, Shells = 0;          // the playground's at the end
    int Shots = 0;                      // shells fired in the run
    std::vector<TTankSample> TankTrace; // one sample per frame of the main window
};

// The value at the given fraction (0.5 median, 0.95 the 95th percentile) by nearest rank;
// nothing for no values.
std::optional<double> Percentile(std::vector<double> values, double fraction);

// The JSON text of the figures.
std::string StatsJson(const TRunStats& stats);

// Throws EFileError naming the file.
void WriteStatsFile(const std::filesystem::path& path, const TRunStats& stats);
