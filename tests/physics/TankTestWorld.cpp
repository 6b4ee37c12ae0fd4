// The tank test world (see TankTestWorld.h).
#include "TankTestWorld.h"

#include "physics/Terrain.h"
#include "tools/HeightmapGenerator.h"
#include "tools/ModelWriter.h"
#include "tools/TankModelGenerator.h"

// Takes the world's default material group and creates one more group for tanks; AddTank hands
// both groups to every tank it builds.
void TTankTestWorld::SetUp() {
    DefaultMaterialGroup = NewtonMaterialGetDefaultGroupID(Physics.World);
    TankMaterialGroup = NewtonMaterialCreateGroupID(Physics.World);
}

void TTankTestWorld::TearDown() {
    // Frees the tanks while the physics world still exists, then closes any window opened by
    // UseGLContext.
    Tanks.clear();
    Window.reset();
}

void TTankTestWorld::UseModels(const std::vector<std::pair<std::string, TBytes>>& models) {
    std::vector<TTestEntry> entries;
    for (const auto& [name, bytes] : models)
        entries.push_back({name, ".3df", "", bytes});
    // The package is written into the scratch folder and then opened from there, so every model is
    // read back through the package code.
    Scratch.Write("models.dat", BuildPackage(entries));
    Package.OpenPackage(Scratch / "models.dat");
}

void TTankTestWorld::UseGeneratedTank() {
    UseModels({{"heavy_mbt", GeneratedTankModel()}});
}

TTrackedTank& TTankTestWorld::AddTank(const std::string& modelFileName, TVector3f position) {
    // As loading hands them to the first tank: the lighter tracks and the contact markers.
    TTankSettings settings;
    // Only the first tank gets the lighter track gravity; any later tank keeps the default
    // settings.
    if (Tanks.empty())
        settings.TrackGravity = LightTrackGravity;
    Tanks.push_back(std::make_unique<TTrackedTank>(Physics.World,
                                                   TMaterialGroups{DefaultMaterialGroup, TankMaterialGroup},
                                                   Package, modelFileName, position, settings));
    TTrackedTank& tank = *Tanks.back();
    // Every tank reports into the same DebugContacts vector, which grows until a test clears it.
    tank.ContactSink = &DebugContacts;
    return tank;
}

NewtonBody* TTankTestWorld::AddGeneratedTerrain() {
    // The generated heightmap as its bitmap decodes (bottom row first), through the program's
    // own terrain build.
    static const TTerrainVertices triangles = [] {
        const THeightmap heightmap = GenerateHeightmap();
        TDecodedImage picture;
        picture.Width = picture.Height = HeightmapSize;
        picture.Pixels.resize(std::size_t(HeightmapSize) * HeightmapSize * 3);
        for (int pz = 0; pz < HeightmapSize; ++pz)
            for (int px = 0; px < HeightmapSize; ++px)
                for (int channel = 0; channel < 3; ++channel)
                    picture.Pixels[(std::size_t(HeightmapSize - 1 - pz) * HeightmapSize + px) * 3 + channel] =
                        static_cast<std::uint8_t>(heightmap.Level(px, pz));
        return BuildTerrainTriangles(picture);
    }();
    return CreateTerrainBody(Physics.World, triangles);
}

void TTankTestWorld::UseGLContext() {
    Window = MakeHiddenGLWindow();
}

const TBytes& GeneratedTankModel() {
    // Generated and written once, then reused for every package that holds the generated tank.
    static const TBytes bytes = WriteModel(GenerateTankModel());
    return bytes;
}
