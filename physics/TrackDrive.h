// The track drive: the rule that turns a track's command into a tangential acceleration at
// each of its ground contacts, and the physics callbacks that apply it and the tank's weight.
// What a callback needs it reaches through the body's or the material pair's user data (the
// track); the contact points go to the sink the tank was handed, for the debug view.
//
// Sign conventions (those of the physics layer): a contact's normal points from the ground
// (body 1) toward the track (body 0), tangent speeds are the track's relative to the ground,
// and the drive direction is the hull's +z, or its -z when the normal points up. A positive
// acceleration on that direction pushes the track backwards against the ground and so drives
// the tank toward the hull's -z, where the gun points.
#pragma once

#include "base/glMath.h"
#include "platform/physics/Newton.h"

#include <optional>

// A contact point of a track with the ground, recorded by the track contact callback during
// the physics steps for the debug view's markers.
struct TDebugContact {
    TVector3f Position; // world contact point
    TVector3f Normal;   // contact normal
};

// What the rule reads for one contact point.
struct TTrackContactState {
    float Command = 0;            // the track's Speed
    float OtherCommand = 0;       // the opposite track's Speed
    // This contact's speed of the track over the ground along the drive direction (units/s),
    // signed: positive when the track moves the way a positive command drives it, negative
    // when it rolls back. Sliding across the drive direction does not count.
    float MeasuredSpeed = 0;
    float OtherMeasuredSpeed = 0; // the opposite track's latest stored MeasuredSpeed
    bool Brake = false;
    float BrakeFactor = 50.0f;
    float HoldingBrakeFactor = 4.0f;
    float MaxTrackSpeed = 90.0f;
    // The two commands' old track synchronisation (both positive and measured speeds more than
    // 2 apart: acceleration := -other track's measured speed). The program leaves it out:
    // driving forward both measured speeds are positive, so the rule only ever brakes one track,
    // which stalls starts and turns the tank away at the speed limit. Only the comparison test
    // sets it (through SynchronisingTrackContactCallback).
    bool SynchroniseTracks = false;
};

// The tangential acceleration the contact gets along the drive direction, or nothing (plain
// friction). The command is the acceleration; a zero command becomes the holding brake
// -HoldingBrakeFactor x measured speed; at or past MaxTrackSpeed either way there is no drive;
// Brake gives -BrakeFactor x measured speed whatever else holds.
std::optional<float> TrackContactAcceleration(const TTrackContactState& state);

// The drive direction in world space for a contact normal: the hull's +z axis, or -z when the
// normal's y is above 0.
TVector3f TrackDriveDirection(const TVector3f& normal, const TMatrix4f& hullMatrix);

// The process callback of each track's pair with the default material group (the pair's user
// data is the track): turns the first tangent along the drive direction and sets the rule's
// acceleration; for a point that touches (not one still apart that the solver keeps in case the
// track arrives within the step) it also records the contact in the tank's ContactSink when it
// has one and stores the track's MeasuredSpeed along the drive. Always keeps the contact
// (returns 1).
int TrackContactCallback(const NewtonMaterial* material, const NewtonContact* contact);
// The same with the old rule's track synchronisation: only for the test that compares the two
// (the program never installs it).
int SynchronisingTrackContactCallback(const NewtonMaterial* material, const NewtonContact* contact);

// The force callback of every tank body: its weight, with its tank's settings' TrackGravity for
// a body whose user data is a track and HullGravity for a body without user data. Replaces the
// force gathered so far. Only for bodies whose user data is a TTrack or nothing.
void GravityForceCallback(const NewtonBody* body);
