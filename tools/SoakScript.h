// The soak run's input: a seeded random script for `vorkatt --script` that drives the tank
// for a whole run. Driving comes in excursions: one to three random legs (both tracks, one
// track, a spin on the spot, backwards, coasting), a brake, and mostly the same legs played
// back in reverse order with the track commands reversed, so that the tank wanders about its
// start instead of leaving the terrain; an 'r' every few minutes takes it back to the start.
// Independently of the driving the turret turns both ways, the left mouse button grabs the
// tank in the middle of the picture and drags it about, the right button orbits the camera,
// the wheel zooms within limits, and the debug view, the shadows and the pause are switched
// on and off again now and then. The gun fires in bursts, crates drop ahead of the tank and
// the playground is cleared now and then.
#pragma once

#include <cstdint>
#include <string>

struct TSoakScriptOptions {
    std::uint64_t Seed = 1;
    int Frames = 30000;     // the run's length; no command is given after the last frame
    float FrameMs = 120.0f; // --frame-ms of the run: the script's durations are simulated time
    // Each switch on and off once within the first simulated minute (the debug view at 10 s,
    // the shadows at 20 s, the pause at 30 s, each for 5 s), then 2 s of fire at 40 s, two
    // crates at 44 s, the playground cleared at 50 s and the tank reset at 52 s, so that what
    // the first use of each costs once (the GL driver's code for the stencil passes, the
    // shells' and crates' first bodies) is paid before a memory measurement's baseline.
    bool WarmUp = false;
};

// The script's text; the same options give the same text.
std::string GenerateSoakScript(const TSoakScriptOptions& options);

// Where the script presses the left button to grab the tank: the camera keeps the followed
// hull's origin at the middle of the 1024 x 768 picture, the turret just above it.
constexpr int SoakGrabX = 512, SoakGrabY = 380;
