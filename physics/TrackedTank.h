// The tracked tank: a hull body, a turret body held by the turret joint, and two track bodies
// hinged to the hull about the tank's cross axis, built from one binary model. Nothing turns
// wheels: the tank moves because every contact of a track with the default material group
// gets a tangential acceleration along the hull (TrackDrive.h). Wheels are drawn only.
//
// Conventions: every body starts at the same origin (the raised start position), and each
// collision is built from the mesh vertices in model space, so the parts sit where the model
// places them. The model faces -z; the gun points there and positive track commands drive the
// tank that way. The track named "track_left" lies at +x. The tank is drawn mirrored in x
// (the model's drawing mirrors it), so the turret's collision is built from its meshes
// mirrored in x to match the turret as drawn. The drawing itself, display lists and shadow
// volumes, is render/glTankDrawing's; the tank knows nothing of it.
#pragma once

#include "assets/glBinaryModel.h"
#include "base/glMath.h"
#include "physics/JointTankTurrent.h"
#include "physics/NewtonCustomJoints.h"
#include "physics/TankSettings.h"
#include "physics/TrackDrive.h"
#include "physics/World.h"
#include "platform/physics/Newton.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TTrackedTank;
class TVirtualFileSystem;

// One track: its body, hinge and drive state. All fields zero after construction.
class TTrack {
public:
    TTrack() = default;
    TTrack(const TTrack&) = delete;
    TTrack& operator=(const TTrack&) = delete;

    TTrack* Other = nullptr;       // the opposite track of the same tank
    float Speed = 0; // commanded (TTrackedTank::Drive): a tangential acceleration (units/s^2) per contact
    NewtonBody* Body = nullptr;    // user data: this track
    // units/s over the ground along the drive direction at the latest touching ground contact
    // processed; forward positive
    float MeasuredSpeed = 0;
    int MaterialGroup = 0;         // the track's own group
    TTrackedTank* Tank = nullptr;  // the owner
    TGLBinaryMesh* Mesh = nullptr; // the mesh the body is built from (in the tank's model)
    // Child: the hull, parent: this track's body. Freed with the track (and with it the library
    // joint), so the track must go before the world.
    std::unique_ptr<TNewtonCustomJointHinge> Hinge;
    TMatrix4f StartMatrix{}; // the body's matrix at creation
};

class TTrackedTank {
public:
    // An empty tank: both tracks exist (linked, speeds 0), but there is no model, no body and
    // no joint. For tests of what only reads and writes the tank's commands.
    explicit TTrackedTank(const TTankSettings& settings = TTankSettings{});
    // Builds the whole tank in `world` from the model `modelFileName` in `package` at
    // `position`, raised by settings.StartRaiseFactor times the height of the hull's box; the
    // hull and turret go into groups.Tank, the tracks collide with groups.Default. Needs no
    // OpenGL context (the model's textures are its drawing's). Raises the model reader's error
    // for a malformed model, std::runtime_error for a model without "track_left" or
    // "track_right", without hull meshes or without turret meshes; the bodies made so far then
    // stay with the world.
    TTrackedTank(NewtonWorld* world, const TMaterialGroups& groups, TVirtualFileSystem& package,
                 const std::string& modelFileName, const TVector3f& position,
                 const TTankSettings& settings = TTankSettings{});
    // The joints (the tracks' hinges and the turret joint) go before the model their bodies were
    // built from (member order). The bodies stay with the world, which must outlive the tank.
    ~TTrackedTank() = default;
    TTrackedTank(const TTrackedTank&) = delete;
    TTrackedTank& operator=(const TTrackedTank&) = delete;

    // This frame's command: the tracks' accelerations, the brake, and the turret's target turned
    // by each step in order. Holds until the next command.
    void Drive(const TTankCommand& command);
    // Both track speeds 0 and the four bodies back at their start matrices. Velocities, the
    // turret joint's angles and the brake stay as they are.
    void Reset();

    const TTankSettings& Settings() const { return Settings_; }
    bool Braking() const { return Brake_; }

    // Where the track contact callback records every contact of the tracks with the ground
    // (the debug view's markers); nothing is recorded without one. Not owned.
    std::vector<TDebugContact>* ContactSink = nullptr;

    NewtonBody* HullBody = nullptr;
    TMatrix4f HullStartMatrix{};
    NewtonBody* TurretBody = nullptr;
    TMatrix4f TurretStartMatrix{};
    std::unique_ptr<TGLBinaryModel> Model;
    // The joints after the model: they go first. Each track frees its hinge.
    std::unique_ptr<TTrack> RightTrack; // built from the mesh "track_right" (at -x)
    std::unique_ptr<TTrack> LeftTrack;  // built from the mesh "track_left" (at +x)
    std::unique_ptr<TJointTankTurrent> TurretJoint;

private:
    void BuildHull(float& startY, const TVector3f& position);
    void BuildTurret(const TVector3f& position);
    void BuildTrack(TTrack& track, const char* meshName, const TVector3f& position);
    void SetUpMaterials();
    void LinkTracks();
    TTankSettings Settings_;
    bool Brake_ = false;
    NewtonWorld* World_ = nullptr;
    TMaterialGroups Groups_;
    std::string ModelFileName_;
};

// Mesh classes, by name, with case respected: a hull mesh has none of "turret", "track",
// "wheel" in its name; a turret mesh has "turret"; a wheel mesh has "wheel". Meshes with
// "track" or "wheel" are drawn with the hull's matrix (IsTrackMesh: "track" in the name).
bool IsHullMesh(const TGLBinaryMesh& mesh);
bool IsTurretMesh(const TGLBinaryMesh& mesh);
bool IsWheelMesh(const TGLBinaryMesh& mesh);
bool IsTrackMesh(const TGLBinaryMesh& mesh);
