// The playground around the tank: props (crates and barrels) to push, drag and shoot at, and
// the tank's gun with its shells. Props and shells are ordinary bodies of the world, built
// from models in the package ("crate.3df", "barrel.3df", "shell.3df"); a package without them
// simply has no props, or no gun.
//
// Props are placed at start in a few groups on the terrain near the tank's start (a wall of
// crates ahead of it, a pyramid and scattered barrels beside its path, out of reach of the
// timedemo's drives), put to sleep where they stand, and cost nothing until something wakes
// them. Crates dropped later join them; at most MaxProps props exist, the oldest dropped one
// going first. Shells leave the muzzle along the gun at MuzzleSpeed with continuous collision,
// the turret takes the opposite impulse, and a shell goes after ShellLifetime seconds or once
// it rests; at most MaxShells exist, the oldest going first.
//
// Times are simulated seconds, counted by Advance after every physics step, so a scripted run
// fires at the same steps every time.
#pragma once

#include "assets/glBinaryModel.h"
#include "base/glMath.h"
#include "physics/World.h"
#include "platform/physics/Newton.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class TTrackedTank;
class TVirtualFileSystem;

enum class TPlaygroundKind { Crate, Barrel, Shell };

constexpr int MaxProps = 64;          // placed and dropped together
constexpr int MaxShells = 16;         // in flight or lying about
constexpr float MuzzleSpeed = 400.0f; // units/s, relative to the gun
constexpr float FireInterval = 0.75f; // s: at most one shell per interval
constexpr float ShellLifetime = 8.0f; // s after firing
constexpr float DropHeight = 30.0f;   // units above the ground where a dropped crate starts
constexpr float DropDistance = 60.0f; // units ahead of the followed tank's hull
// A shell rests once its speed stays below ShellRestSpeed (units/s) for ShellRestSeconds: it
// lies still on the ground or on a prop. Sleeping takes the physics two seconds longer.
constexpr float ShellRestSpeed = 1.0f;
constexpr float ShellRestSeconds = 0.5f;

// One kind's model, collision and mass; the model's first mesh is the shape.
struct TPropShape {
    std::unique_ptr<TGLBinaryModel> Model;
    NewtonCollision* Collision = nullptr; // one program reference, given back by the playground
    float Mass = 0;                       // mass units
    TVector3f Inertia{0, 0, 0};           // the diagonal for this mass, about the centre of mass
    TVector3f CentreOfMass{0, 0, 0};      // the solid's centroid in model space
    const TGLBinaryMesh& Mesh() const { return Model->Meshes.front(); }
};

// A prop or a shell in the world.
struct TPlaygroundBody {
    std::uint64_t Id = 0; // never reused: the drawing keys its shadow volumes by it
    TPlaygroundKind Kind = TPlaygroundKind::Crate;
    NewtonBody* Body = nullptr;
    bool Dropped = false;    // props: dropped by 'b' (else placed at start)
    TMatrix4f StartMatrix{}; // placed props: where they began
    float Age = 0;           // shells: seconds since firing
    float SlowSeconds = 0;   // shells: how long the speed has stayed below ShellRestSpeed
};

// The height of the ground at (x, z), or nothing off the terrain.
using TGroundHeight = std::function<std::optional<float>(float x, float z)>;

class TPlayground {
public:
    // Reads the three models when the package has them (a malformed one raises the model
    // reader's error naming it) and makes the props' and the shells' material groups. Makes no
    // body yet.
    TPlayground(NewtonWorld* world, TVirtualFileSystem& package);
    // Takes every prop and shell out of the world and gives back the collisions; the world
    // must still exist.
    ~TPlayground();
    TPlayground(const TPlayground&) = delete;
    TPlayground& operator=(const TPlayground&) = delete;

    bool HasProps() const { return Crate_.Model != nullptr; }
    bool HasGun() const { return Shell_.Model != nullptr; }
    const TPropShape* Shape(TPlaygroundKind kind) const;

    // The start layout, each prop standing on the ground where `ground` says, asleep.
    void PlaceProps(const TGroundHeight& ground);
    // A crate DropHeight above the ground DropDistance ahead of the hull (along its -z,
    // levelled); the oldest dropped prop goes when MaxProps would be passed. False without
    // props.
    bool DropCrate(const TMatrix4f& hullMatrix, const TGroundHeight& ground);
    // Fires one shell from the tank's gun unless the last one left less than FireInterval ago;
    // the turret takes the recoil. True when a shell left.
    bool Fire(TTrackedTank& tank);
    // A shell at `matrix` (its nose along the matrix's -z) moving at `velocity`, without rate
    // limit or recoil; the oldest shell goes when MaxShells would be passed. Fire's second
    // half, and how tests shoot from anywhere. False without a shell model.
    bool Launch(const TMatrix4f& matrix, const TVector3f& velocity);
    // After every physics step of dt seconds: the clock, the shells' ages and rest; shells that
    // are too old or rest go.
    void Advance(float dt);
    // Dropped props and every shell go; placed props stand where they began, at rest, asleep.
    void Reset();

    const std::vector<TPlaygroundBody>& Props() const { return Props_; }
    const std::vector<TPlaygroundBody>& Shells() const { return Shells_; }
    int Shots() const { return Shots_; }
    int PropGroup() const { return PropGroup_; }
    int ShellGroup() const { return ShellGroup_; }
    float Time() const { return Time_; }

private:
    NewtonBody* MakeBody(const TPropShape& shape, const TMatrix4f& matrix);
    void AddProp(TPlaygroundKind kind, const TMatrix4f& matrix, bool dropped);
    void Remove(std::vector<TPlaygroundBody>& list, std::size_t index);

    NewtonWorld* World_ = nullptr;
    TPropShape Crate_, Barrel_, Shell_;
    int PropGroup_ = 0, ShellGroup_ = 0;
    std::vector<TPlaygroundBody> Props_;  // placed ones first, then dropped ones, oldest first
    std::vector<TPlaygroundBody> Shells_; // oldest first
    std::uint64_t NextId_ = 1;
    int Shots_ = 0;
    float Time_ = 0;                    // simulated seconds
    std::optional<float> LastShotTime_; // none before the first shot
};

// The muzzle of the tank's gun in the turret's frame and the gun's direction there (the
// turret's -z): the front centre of the mesh "turret_gun", or of all turret meshes when there
// is none, mirrored in x as the turret's collision is.
void GunMuzzle(const TTrackedTank& tank, TVector3f& muzzle, TVector3f& direction);
