// The application shell's state that the other subsystems read and change: the quit request,
// the pause and debug switches, the key table, the followed tank, the camera target and the
// contact markers, the physics time debt and the opened joystick. One instance of each, on
// the one thread.
#pragma once

#include "base/glMath.h"
#include "physics/TrackedTank.h"
#include "platform/Keyboard.h"

#include <cstdint>
#include <vector>

struct TJoystick;
struct NewtonWorld;

extern bool QuitRequested;      // set when the main window is asked to close; ends the frame loop
extern bool PhysicsPaused;      // no time is owed to the physics and no step runs
extern bool DebugDraw;          // draw collision outlines and contact markers
extern int FollowedTank;        // index into Tanks of the tank the camera follows and the controls drive
extern TKeyTable KeyDown;       // by virtual-key code, refreshed once per frame before the controls read it
extern TVector4f ShadowLight;   // (0, 25, 0, 0): the light the shadow volumes are cast from
extern TVector3f CameraTarget;  // the followed hull's position, written every frame; the octree's draw
                                // distance is measured from it
extern TJoystick* OpenJoystick; // the joystick named in the settings, opened by loading; nullptr for none

// The physics world, created with the main window and destroyed with it (which also frees
// every body, collision and joint in it); nullptr outside the main window's life.
extern NewtonWorld* PhysicsWorld;
extern int DefaultMaterialGroup; // the world's default material group (the terrain's)
extern int TankMaterialGroup;    // the group the tank's bodies are put in

// The physics clock: milliseconds owed to the physics world, paid in fixed steps.
constexpr float PhysicsStepMs = 12.0f;
extern float PhysicsClock;
extern std::uint32_t LastFrameTime; // TimeGetTime() at the previous frame (first: end of loading)

// The tanks of the world; the loading sequence stores the one tank at index 0. The main window
// frees them before the physics world.
extern std::vector<std::unique_ptr<TTrackedTank>> Tanks;

// The first tank's track contacts, its ContactSink: drawn as red-to-blue lines when DebugDraw
// is on, and emptied every frame after drawing.
extern std::vector<TDebugContact> DebugContacts;

// The most one frame adds to the debt, in ms. After a stall (a suspended laptop, a debugger)
// a frame would otherwise pay the whole time away at once: an hour is 300,000 steps that
// freeze the window for minutes while a held key drives the tank through the lost hour, and a
// machine that needs more than 12 ms per step would never catch up. A frame slower than a
// quarter of a second is no longer interactive, so beyond that the simulation runs slower
// than the clock instead: at most 21 steps a frame. Fixed frame times up to it are paid whole.
constexpr float MaxFrameDebtMs = 250.0f;

// Adds a frame's elapsed milliseconds to the debt, at most MaxFrameDebtMs of them.
inline void OweFrameTime(float& clock, float elapsedMs) {
    clock += elapsedMs < MaxFrameDebtMs ? elapsedMs : MaxFrameDebtMs;
}

// Runs `action` (a message box) without owing the time it takes: the previous frame's clock
// reading moves on by as long as the action ran. now() reads the millisecond clock.
template <typename TNow, typename TAction>
void OweNothingWhile(std::uint32_t& lastFrameTime, TNow now, TAction action) {
    const std::uint32_t started = now();
    action();
    lastFrameTime += now() - started; // unsigned: a wrap of the clock still gives the true time
}

// Pays the debt: while more than one step (strictly) is owed, runs step() and takes 12 ms
// off. The remainder, at most 12 ms, carries over. Returns the number of steps run.
template <typename TStep> int PayPhysicsClock(float& clock, TStep step) {
    int steps = 0;
    while (clock > PhysicsStepMs) {
        step();
        clock -= PhysicsStepMs;
        ++steps;
    }
    return steps;
}
