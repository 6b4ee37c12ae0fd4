// The loading sequence, run once by the main window's timer: the package, the loading
// picture, the world's textures, the terrain with its body and octree, the sky, the material
// groups, the tank with its textures and drawing, the physics clock, the solver settings and
// the playground's props and gun, and the joystick named in the settings. Everything it makes goes into the
// program's state.
#pragma once

#include "physics/Playground.h"

#include <filesystem>
#include <functional>

class TOpenJoystick;
class TJoystickLibrary;
class TProgramState;

// What loading needs of the main window.
struct TLoadingSteps {
    std::function<void(const char*)> MarkStep; // called as each step ends, with its name
    std::function<void()> ShowLoadingPicture;  // draws the registered "loading" texture and shows it
};

// Runs the sequence. Raises what a reader raises for a malformed package entry, texture,
// heightmap or model (the caller shows it); the state keeps what was made until then.
void LoadWorld(TProgramState& state, const std::filesystem::path& packageFile, TJoystickLibrary& joysticks,
               TOpenJoystick& joystick, const TLoadingSteps& steps);

// The bodies whose box leaves this box are frozen (world units); also the ray that finds the
// ground's height runs from its top to its bottom.
inline constexpr float WorldMin[3] = {-5000.0f, -5000.0f, -5000.0f};
inline constexpr float WorldMax[3] = {5000.0f, 5000.0f, 5000.0f};

// The height of the state's terrain under a point, from a ray cast down through the world's
// box; nothing off the terrain.
TGroundHeight TerrainGround(const TProgramState& state);
