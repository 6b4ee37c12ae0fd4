// The physics world the program simulates in, with the material groups the tank refers to.
// The world is created with the object and destroyed with it, which frees every body,
// collision and library joint still in it (a program joint object still alive is told first
// and deletes itself; see NewtonCustomJoints.h). Whatever holds bodies of the world must go
// before it.
#pragma once

#include "platform/physics/Newton.h"

// The groups a tank's bodies and its tracks' contacts are sorted by.
struct TMaterialGroups {
    int Default = 0; // the world's default group: the terrain's, the ground the tracks drive on
    int Tank = 0;    // the hull's and the turret's (each track makes a group of its own)
};

class TWorld {
public:
    // A new world in which no step is longer than 1/60 s (ours are 12 ms); the groups are
    // made by CreateMaterialGroups.
    TWorld();
    ~TWorld();
    TWorld(const TWorld&) = delete;
    TWorld& operator=(const TWorld&) = delete;

    // Reads the default group and creates the tank's group.
    void CreateMaterialGroups();

    NewtonWorld* World = nullptr;
    TMaterialGroups Groups;
};
