// The playground's models: "crate.3df" (a wooden crate, 6 world units a side), "barrel.3df"
// (a steel drum standing on its end, 4 across and 5.5 high) and "shell.3df" (the gun's
// shell, 0.7 across and 1.8 long, nose toward -z). Each is one closed mesh around its body's
// origin, symmetric in x as the program draws models mirrored in x, with the textures
// "crate.jpg" and "barrel.jpg" (the shell is plain brass).
//
// Like the tank, positions are written in model units, ten per world unit.
#pragma once

#include "tools/ModelWriter.h"

constexpr const char* CrateTextureFile = "crate.jpg";
constexpr const char* BarrelTextureFile = "barrel.jpg";

constexpr float CrateSide = 6.0f;                         // world units
constexpr float BarrelRadius = 2.0f, BarrelHeight = 5.5f; // world units
constexpr float ShellRadius = 0.35f, ShellLength = 1.8f;  // world units

TModel GenerateCrateModel();  // in model units
TModel GenerateBarrelModel(); // in model units
TModel GenerateShellModel();  // in model units
