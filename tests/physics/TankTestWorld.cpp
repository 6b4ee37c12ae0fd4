// The tank test world (see TankTestWorld.h).
#include "TankTestWorld.h"

#include "app/ShellState.h"
#include "assets/VirtualFileSystem.h"
#include "tools/HeightmapGenerator.h"
#include "tools/ModelWriter.h"
#include "tools/TankModelGenerator.h"

#include <algorithm>
#include <cmath>

void TTankTestWorld::SetUp() {
    GLTestContext::SetUp();
    PhysicsWorld = Physics.World;
    DefaultMaterialGroup = NewtonMaterialGetDefaultGroupID(Physics.World);
    TankMaterialGroup = NewtonMaterialCreateGroupID(Physics.World);
    PackageFS = new TVirtualFileSystem();
    DebugContacts.clear();
}

void TTankTestWorld::TearDown() {
    Tanks.clear();
    delete PackageFS;
    PackageFS = nullptr;
    PhysicsWorld = nullptr;
    DebugContacts.clear();
    GLTestContext::TearDown();
}

void TTankTestWorld::UseModels(const std::vector<std::pair<std::string, TBytes>>& models) {
    std::vector<TTestEntry> entries;
    for (const auto& [name, bytes] : models)
        entries.push_back({name, ".3df", "", bytes});
    Scratch.Write("models.dat", BuildPackage(entries));
    PackageFS->OpenPackage(Scratch / "models.dat");
}

void TTankTestWorld::UseGeneratedTank() {
    UseModels({{"heavy_mbt", GeneratedTankModel()}});
}

TTrackedTank& TTankTestWorld::AddTank(const std::string& modelFileName, TVector3f position) {
    Tanks.push_back(std::make_unique<TTrackedTank>(modelFileName, position));
    return *Tanks.back();
}

void TTankTestWorld::AddGeneratedTerrain() {
    static const THeightmap heightmap = GenerateHeightmap();
    // Grid point (px, pz) lies at ((px - 128) * 10, (pz - 128) * 10); the last row and column
    // are repeated to close the square.
    Physics.AddHeightField(1280.0f, TerrainGridSpacing, [](float x, float z) {
        const int px = std::clamp(static_cast<int>(std::lround(x / TerrainGridSpacing)) + 128, 0, 255);
        const int pz = std::clamp(static_cast<int>(std::lround(z / TerrainGridSpacing)) + 128, 0, 255);
        return heightmap.GridHeight(px, pz);
    });
}

const TBytes& GeneratedTankModel() {
    static const TBytes bytes = WriteModel(GenerateTankModel());
    return bytes;
}
