// The tank model "heavy_mbt.3df": a main battle tank about 40 world units long, 25 wide and
// 12.5 high, built from closed meshes the program sorts by name: hull meshes (no "turret",
// "track" or "wheel" in the name), turret meshes ("turret": the turret, its gun and fittings),
// the two track loops "track_left" and "track_right", and the wheel meshes ("wheel": six road
// wheels, an idler and a drive sprocket per side, each with its centre in its matrix).
//
// Model space: x to the side, y up, the front and the gun toward -z; the origin, which becomes
// every body's centre of mass and the track hinges' pivot, lies 1 world unit above the tracks'
// flat ground run. "track_left" and its wheels lie at +x. The program draws the model mirrored
// in x, so hull and turret are symmetric in x.
//
// Positions are written in model units, ten per world unit: the program loads the tank at
// scale 0.1.
#pragma once

#include "tools/ModelWriter.h"

constexpr float TankModelScale = 0.1f; // world units per model unit, as the program loads it

// Proportions in world units (see the generator for how they follow from driving and turning).
constexpr float TankGroundRunY = -1.0f;         // the tracks' flat ground run, below the origin
constexpr float TankGroundRunHalfLength = 9.0f; // flat part of each track's ground run
constexpr float TankTrackCentreX = 10.0f;       // track centre lines at +-10
constexpr float TankTrackWidth = 5.0f;

constexpr const char* TankSkinTextureFile = "unit_tank_heavy_skin0.dds";
constexpr const char* TankTrackTextureFile = "track.dds";

TModel GenerateTankModel(); // in model units
