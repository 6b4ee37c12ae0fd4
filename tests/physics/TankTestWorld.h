// A world the way loading makes it, for tank tests: the physics test world with the default
// and the tank's material groups, and a package of the given models in a scratch folder.
// Tanks made here go into Tanks and are freed before the world. Building and stepping a tank
// needs no GL context; the tests of the tank's drawing open one with UseGLContext.
#pragma once

#include "assets/VirtualFileSystem.h"
#include "physics/TrackedTank.h"
#include "support/AssetFiles.h"
#include "support/GLTestContext.h"
#include "support/PhysicsTestWorld.h"

#include <string>
#include <vector>

class TTankTestWorld : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Package on a package with these models ("name.3df" from model bytes).
    void UseModels(const std::vector<std::pair<std::string, TBytes>>& models);
    // The generated tank "heavy_mbt.3df" in the package.
    void UseGeneratedTank();
    // A tank stored as Tanks' next element.
    TTrackedTank& AddTank(const std::string& modelFileName, TVector3f position);
    // The generated heightmap's terrain body, built as loading builds it, in the default group.
    NewtonBody* AddGeneratedTerrain();
    // A hidden window with a current context, for drawing the tank; closed after the test.
    void UseGLContext();

    std::unique_ptr<TPlatformWindow> Window; // only with UseGLContext
    TPhysicsTestWorld Physics;
    int DefaultMaterialGroup = 0;
    int TankMaterialGroup = 0;
    TVirtualFileSystem Package;
    TScratchFolder Scratch;
    TVector4f ShadowLight{0.0f, 25.0f, 0.0f, 0.0f}; // the light the drawings' shadows are cast from
    std::vector<TDebugContact> DebugContacts;       // the tanks' ContactSink
    std::vector<std::unique_ptr<TTrackedTank>> Tanks;
};

// The generated tank model's bytes, as the package holds them.
const TBytes& GeneratedTankModel();
