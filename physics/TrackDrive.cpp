// The track drive rule and the tank's physics callbacks.
#include "physics/TrackDrive.h"

#include "physics/TrackedTank.h"

#include <cmath>

namespace {
// Measured speeds further apart than this (units/s) made the old rule synchronise the tracks.
constexpr float SynchroniseTolerance = 2.0f;
// A contact point whose surfaces are at most this far apart (units) touches: resting points lie
// within 0.001, and one step of free fall from rest closes 0.014.
constexpr float TouchingSeparation = 0.005f;
} // namespace

std::optional<float> TrackContactAcceleration(const TTrackContactState& state) {
    float acceleration = state.Command;
    if (state.Command == 0)
        acceleration -= state.HoldingBrakeFactor * state.MeasuredSpeed;
    if (state.SynchroniseTracks && state.Command > 0 && state.OtherCommand > 0 &&
        std::fabs(state.OtherMeasuredSpeed - state.MeasuredSpeed) > SynchroniseTolerance)
        acceleration = -state.OtherMeasuredSpeed;
    std::optional<float> result;
    if (std::fabs(state.MeasuredSpeed) < state.MaxTrackSpeed)
        result = acceleration;
    if (state.Brake)
        result = -state.MeasuredSpeed * state.BrakeFactor;
    return result;
}

TVector3f TrackDriveDirection(const TVector3f& normal, const TMatrix4f& hullMatrix) {
    TVector3f direction{0.0f, 0.0f, normal.y > 0.0f ? -1.0f : 1.0f};
    MatrixRotateVector(hullMatrix, direction);
    return direction;
}

namespace {

int ProcessTrackContact(const NewtonMaterial* material, bool synchronise) {
    auto* track = static_cast<TTrack*>(NewtonMaterialGetMaterialPairUserData(material));
    if (track == nullptr)
        return 1;
    TDebugContact marker;
    NewtonMaterialGetContactPositionAndNormal(material, &marker.Position.x, &marker.Normal.x);
    // A point still apart is one the solver keeps in case the track arrives within the step: it
    // gets the drive, so that the track neither brakes nor slips should it land, but it is no
    // contact to show, to count or to measure the track's speed by.
    const bool touching = NewtonMaterialGetContactSeparation(material) <= TouchingSeparation;
    if (touching && track->Tank->ContactSink != nullptr)
        track->Tank->ContactSink->push_back(marker);

    TTrackContactState state;
    state.Command = track->Speed;
    state.OtherCommand = track->Other->Speed;
    state.OtherMeasuredSpeed = track->Other->MeasuredSpeed;

    TMatrix4f hullMatrix;
    NewtonBodyGetMatrix(track->Tank->HullBody, hullMatrix.data());
    const TVector3f direction = TrackDriveDirection(marker.Normal, hullMatrix);
    NewtonMaterialContactRotateTangentDirections(material, &direction.x);
    // Along the drive direction the tangent speed is the track's own speed over the ground,
    // forward positive, whichever body of the contact is the track. The library's unturned
    // first tangent follows the sliding instead: its speed is never negative and counts
    // sliding sideways, which a gauge, the speed limit and the brakes must not.
    state.MeasuredSpeed = NewtonMaterialGetContactTangentSpeed(material, 0);
    if (touching)
        track->MeasuredSpeed = state.MeasuredSpeed;

    const TTankSettings& settings = track->Tank->Settings();
    state.Brake = track->Tank->Braking();
    state.BrakeFactor = settings.BrakeFactor;
    state.HoldingBrakeFactor = settings.HoldingBrakeFactor;
    state.MaxTrackSpeed = settings.MaxTrackSpeed;
    state.SynchroniseTracks = synchronise;
    if (const std::optional<float> acceleration = TrackContactAcceleration(state))
        NewtonMaterialSetContactTangentAcceleration(material, *acceleration, 0);
    return 1;
}

} // namespace

int TrackContactCallback(const NewtonMaterial* material, const NewtonContact*) {
    return ProcessTrackContact(material, false);
}

int SynchronisingTrackContactCallback(const NewtonMaterial* material, const NewtonContact*) {
    return ProcessTrackContact(material, true);
}

void GravityForceCallback(const NewtonBody* body) {
    float mass = 0, ixx = 0, iyy = 0, izz = 0;
    NewtonBodyGetMassMatrix(body, &mass, &ixx, &iyy, &izz);
    float gravity = -HullGravity;
    if (const auto* track = static_cast<const TTrack*>(NewtonBodyGetUserData(body)))
        gravity = -track->Tank->Settings().TrackGravity;
    const float force[3] = {0.0f, mass * gravity, 0.0f};
    NewtonBodySetForce(body, force);
}
