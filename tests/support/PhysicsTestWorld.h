// A physics world for tests: tree-collision floors and height fields (front faces up), boxes
// and hulls as bodies with exact inertia and gravity, and helpers that step the world and read
// bodies back. Gravity and the step match the program: 98 units/s^2 and 0.012 s.
#pragma once

#include "base/glMath.h"
#include "platform/physics/Newton.h"

#include <functional>
#include <vector>

class TPhysicsTestWorld {
public:
    static constexpr float Gravity = 98.0f;
    static constexpr float StepSeconds = 0.012f;

    TPhysicsTestWorld(); // the exact solver and friction models, world box +-5000
    ~TPhysicsTestWorld();
    TPhysicsTestWorld(const TPhysicsTestWorld&) = delete;
    TPhysicsTestWorld& operator=(const TPhysicsTestWorld&) = delete;

    NewtonWorld* World = nullptr;

    // A static tree collision over x, z in [-halfSize, halfSize]: cells of cellSize, two
    // triangles each, counter-clockwise seen from above; height(x, z) gives y.
    NewtonBody* AddHeightField(float halfSize, float cellSize,
                               const std::function<float(float, float)>& height);
    NewtonBody* AddFloor(float y = 0.0f, float halfSize = 200.0f, float cellSize = 10.0f);
    // A plane through the origin rising along +x at the slope.
    NewtonBody* AddSlope(float degrees, float halfSize = 200.0f, float cellSize = 10.0f);

    // A box of the given full size centred at centre (collision space); the caller releases it
    // unless it goes to AddBody.
    NewtonCollision* MakeBox(TVector3f size, TVector3f centre = {0.0f, 0.0f, 0.0f});
    NewtonCollision* MakeHull(const std::vector<TVector3f>& points);
    // A dynamic body: mass times the collision's exact inertia, auto-sleep off, gravity. Takes
    // over (releases) the program's reference to the collision.
    NewtonBody* AddBody(NewtonCollision* collision, float mass, const TMatrix4f& matrix);

    // Replaces the body's force callback with a function (use ApplyGravity inside to keep the
    // weight). Cleared when the world goes.
    void SetForceFunction(const NewtonBody* body, std::function<void(const NewtonBody*)> function);
    static void ApplyGravity(const NewtonBody* body);

    void Step(int count = 1);

    static TMatrix4f Matrix(const NewtonBody* body);
    static TVector3f Position(const NewtonBody* body);
    static TVector3f Velocity(const NewtonBody* body);
    static TVector3f Omega(const NewtonBody* body);
};

// A track-like loop beside its body's origin, as the tank builds tracks: the flat ground run
// (18 long) 1 unit below the origin, idler and sprocket raised 2 units at the ends, the loop
// 7.5..12.5 units to the side (side +1: +x, -1: -x).
std::vector<TVector3f> TrackLoop(float side);

TMatrix4f TranslationMatrix(float x, float y, float z);
// Rotation by angle (radians, right-handed) about a unit axis, then the translation.
TMatrix4f RotationMatrix(TVector3f axis, float angle, TVector3f translation = {0.0f, 0.0f, 0.0f});
TVector3f MatrixAxis(const TMatrix4f& m, int row); // row 0..2: the image of x, y or z
