// The physics clock: milliseconds owed to the physics world, paid in fixed 12 ms steps. A
// frame adds the time since the previous frame; whatever is owed beyond one step is paid by
// running steps, and the remainder carries over.
#pragma once

#include <cstdint>

constexpr float PhysicsStepMs = 12.0f;

struct TPhysicsClock {
    float PhysicsClock = 0.0f;       // ms owed
    std::uint32_t LastFrameTime = 0; // TimeGetTime() at the previous frame (first: end of loading)
};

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
