// A world the way loading makes it, for tank tests: a hidden GL context (the tank compiles
// display lists), the physics test world as PhysicsWorld with the default and the tank's
// material groups, and PackageFS open on a package of the given models in a scratch folder.
// Tanks made here go into Tanks and are freed before the world.
#pragma once

#include "physics/TrackedTank.h"
#include "support/AssetFiles.h"
#include "support/GLTestContext.h"
#include "support/PhysicsTestWorld.h"

#include <string>
#include <vector>

class TTankTestWorld : public GLTestContext {
protected:
    void SetUp() override;
    void TearDown() override;

    // PackageFS on a package with these models ("name.3df" from model bytes).
    void UseModels(const std::vector<std::pair<std::string, TBytes>>& models);
    // The generated tank "heavy_mbt.3df" in the package.
    void UseGeneratedTank();
    // A tank stored as Tanks' next element.
    TTrackedTank& AddTank(const std::string& modelFileName, TVector3f position);
    // The generated heightmap's terrain body, built as loading builds it, in the default group.
    void AddGeneratedTerrain();

    TPhysicsTestWorld Physics;
    TScratchFolder Scratch;
};

// The generated tank model's bytes, as the package holds them.
const TBytes& GeneratedTankModel();
