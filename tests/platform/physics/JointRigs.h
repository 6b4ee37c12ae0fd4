// Joint rigs shared by the joint and solver tests: the program's kind of hinge (five linear
// rows), the holding-brake and sliding contact rules, and a hull hanging on two hinged track
// loops as the tank is built.
#pragma once

#include "support/PhysicsTestWorld.h"

#include <cmath>
#include <memory>
#include <vector>

// A hinge of five linear rows (pivot and pin), as the program's own joints emit them.
struct THinge {
    const NewtonBody* Child;
    const NewtonBody* Parent;
    TMatrix4f Local0{}, Local1{}; // the pin frame (row 0 the pin, row 3 the pivot) in each body's frame
};
void SubmitHinge(const NewtonJoint* joint, float);
// How far apart the hinge's pivot is on its two bodies.
float HingeSeparation(const THinge& hinge);

struct THoldRule {
    const NewtonBody* Hull;
};
// The contact's first tangent along the hull's z.
void AlignTangentWithTheHull(const NewtonMaterial* material);
// The track rule's holding brake: -4 x the speed along the hull's z.
int HoldContact(const NewtonMaterial* material, const NewtonContact*);
// Plain friction along the hull's z and across it: no drive, no brake of the rule's own.
int SlideContact(const NewtonMaterial* material, const NewtonContact*);

// A hull hanging on two hinged track loops (all three bodies share their origin and centre of
// mass, so the joints carry the hull's whole weight), the loops' contacts handled by `rule`.
struct THullOnTracks {
    NewtonBody* Hull = nullptr;
    std::vector<NewtonBody*> Tracks;
    std::vector<THinge> Hinges = std::vector<THinge>(2);
    THoldRule Rule{};
};
// The rig's start on a slope of AddSlope's kind (rising along +x): turned by yaw about the
// vertical (-pi/2: facing up the slope, its -z along +x), tilted with the slope, its origin
// 1.05 above the ground.
TMatrix4f SlopeStart(float degrees, float yaw);
std::unique_ptr<THullOnTracks> AddHullOnTracks(TPhysicsTestWorld& physics, const TMatrix4f& start,
                                               NewtonContactProcess rule);
