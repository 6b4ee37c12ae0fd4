// What a tank is built and driven with, as two values: its settings (masses, weight, the tracks'
// friction and hinge limits, the drive's brakes and speed limit), given when the tank is built,
// and the command of one frame (the tracks' accelerations, the brake, the turret's turn), given
// through TTrackedTank::Drive. The simulation reads no device: the program turns its input into
// a command (app/), and tests write commands directly.
#pragma once

#include <vector>

// Gravity of the hull and turret of every tank, and of the tracks unless a tank's settings say
// otherwise (units/s^2): the world's, with a 10-unit terrain grid.
constexpr float HullGravity = 98.0f;
// The program's first tank has lighter tracks, which keeps them on the ground (units/s^2).
constexpr float LightTrackGravity = 45.0f;

struct TTankSettings {
    // The model is authored in tenths of a world unit.
    float ModelScale = 0.1f;
    // The start position is raised by this many hull heights, so the tank falls onto the ground.
    float StartRaiseFactor = 1.5f;
    // Masses (world mass units); the hull and the tracks weigh as much as each other, the turret
    // less. The centre of mass of every body is the tank's common origin.
    float HullMass = 25.0f, TurretMass = 15.0f, TrackMass = 25.0f;
    // The track bodies' weight per unit of mass (units/s^2).
    float TrackGravity = HullGravity;
    // Friction of a track on the ground: high, so that the drive grips (static, kinetic).
    float TrackStaticFriction = 4.0f, TrackKineticFriction = 6.0f;
    float TrackSoftness = 1.0f, TrackElasticity = 0.1f;
    // How far each track may pitch on its hinge, degrees either way.
    float TrackHingeLimitDegrees = 25.0f;
    // Contact deceleration per unit of tangent speed while braking (1/s).
    float BrakeFactor = 50.0f;
    // Contact deceleration per unit of tangent speed of a track without a command (1/s): holds
    // the tank on slopes and stops it as e^(-4t) once the keys are released.
    float HoldingBrakeFactor = 4.0f;
    // At or above this tangent speed (units/s) a track contact gets no drive: the speed limit.
    float MaxTrackSpeed = 90.0f;
};

// One frame's command to a tank.
struct TTankCommand {
    // Each track's command: the tangential acceleration (units/s^2) its ground contacts get
    // along the drive direction; 0 holds the track with the holding brake.
    float LeftTrack = 0, RightTrack = 0;
    bool Brake = false; // every contact decelerates by BrakeFactor x its tangent speed
    // Radians added to the turret's target angle, one after the other (the angle rounds as a
    // sum of single steps does).
    std::vector<float> TurretSteps;
};
