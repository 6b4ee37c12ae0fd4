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
    TVector3f Position{}, Velocity{}; // the hull's, units and units/s
    TVector3f Forward{};              // the hull's -z axis, where the gun points at rest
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

struct TRunStats {
    int Frames = 0;
    std::optional<double> LoadMs; // process start to the first frame of the main window shown
    // The load time by step, in order: each step's name and its milliseconds since the end of
    // the step before (the first since process start). They add up to LoadMs.
    std::vector<std::pair<std::string, double>> LoadSteps;
    std::vector<double> FrameMs;       // real time of each frame loop iteration
    std::vector<double> PhysicsStepMs; // real time of each physics step
    std::string GLRenderer;
    std::vector<std::string> Windows;             // "settings", "main", in the order they opened
    std::optional<std::int64_t> TerrainTriangles; // terrain triangles drawn in the last frame's lit pass
    // The shell's state at the end.
    TVector3f CameraRotation{};
    float CameraZoom = 0;
    bool PhysicsPaused = false, DebugDraw = false, Shadows = false;
    std::optional<TTankStats> Tank;
    std::vector<TTankSample> TankTrace; // one sample per frame of the main window
};

// The value at the given fraction (0.5 median, 0.95 the 95th percentile) by nearest rank;
// nothing for no values.
std::optional<double> Percentile(std::vector<double> values, double fraction);

// The JSON text of the figures.
std::string StatsJson(const TRunStats& stats);

// Throws EFileError naming the file.
void WriteStatsFile(const std::filesystem::path& path, const TRunStats& stats);
