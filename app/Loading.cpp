// The loading sequence (see Loading.h).
#include "app/Loading.h"

#include "app/GLForm.h"
#include "app/ProgramState.h"
#include "base/DebugOutput.h"
#include "platform/Clock.h"
#include "platform/Joystick.h"
#include "platform/Platform.h"
#include "render/glBinaryModelDrawing.h"
#include "render/glScene.h"
#include "render/glTextures.h"

namespace {

// The tank's model, a package entry, and where it is put (it starts raised above this point
// and falls onto the ground).
constexpr const char* TankModelFileName = "heavy_mbt.3df";
constexpr TVector3f TankStartPosition = {-150.0f, 0.0f, -100.0f};
// The terrain's heightmap, a package entry.
constexpr const char* HeightmapFileName = "hm256.bmp";
// The terrain octree's depth limit: cubes of a 256 x 256 heightmap reach the 512-triangle
// limit well before it.
constexpr std::uint32_t TerrainOctreeMaxDepth = 8;
// The textures loading reads after the loading picture, in this order.
constexpr const char* WorldTextures[] = {"newtonlogo", "tankterrain",           "skysphere", "concrete",
                                         "detail",     "unit_tank_heavy_skin0", "track"};
// The props' textures, read with the playground's models (an older package has neither).
constexpr const char* PlaygroundTextures[] = {"crate", "barrel"};

} // namespace

void LoadWorld(TProgramState& state, const std::filesystem::path& packageFile, TJoystickLibrary& joysticks,
               TOpenJoystick& joystick, const TLoadingSteps& steps) {
    // The package (a missing one leaves only loose files), then the loading picture.
    steps.MarkStep("window");
    state.PackageFS->OpenPackage(packageFile);
    steps.MarkStep("package");
    LoadTexture(*state.PackageFS, "loading", *state.TextureManager, false);
    // The picture fills the client area and is on the screen before any other texture
    // is read. The projection stays orthographic and lighting off until the first frame.
    steps.ShowLoadingPicture();
    DebugOutput("loading: loading picture shown");
    steps.MarkStep("loading picture");
    // The world's textures; one that is missing is simply not there.
    for (const char* name : WorldTextures)
        LoadTexture(*state.PackageFS, name, *state.TextureManager, false);
    DebugOutput("loading: textures loaded");
    steps.MarkStep("textures");

    // The terrain's triangles and its static body, at the origin.
    NewtonWorld* world = state.World.World;
    BuildTerrain(world, *state.PackageFS, HeightmapFileName, state.TerrainTriangles, state.TerrainBody,
                 steps.MarkStep);
    const TMatrix4f identity = MatrixIdentity();
    NewtonBodySetMatrix(state.TerrainBody, identity.data());
    // The octree over the terrain's triangles, in the cube that encloses them.
    state.TerrainOctree = std::make_unique<TOctree>();
    TOctree& octree = *state.TerrainOctree;
    octree.OctreeMaxDepth = TerrainOctreeMaxDepth;
    octree.ComputeBounds(state.TerrainTriangles);
    octree.Build(state.TerrainTriangles.data(), state.TerrainTriangles.size(), octree.Center, octree.Width);
    steps.MarkStep("octree");
    // The sky sphere's list (its texture is loaded).
    state.SkySphereList = BuildSkySphereList(*state.TextureManager);
    steps.MarkStep("sky");

    // The world's box and the material groups (the tank's is made before the tank).
    NewtonSetWorldSize(world, WorldMin, WorldMax);
    state.World.CreateMaterialGroups();

    // The tank, its textures (the model's, found beside the program when not registered yet)
    // and its drawing.
    state.TankDrawings.clear();
    state.Tanks.clear();
    // The first tank's tracks weigh less than its hull, which keeps them on the ground; its
    // contacts are the debug view's markers.
    TTankSettings settings;
    settings.TrackGravity = LightTrackGravity;
    state.Tanks.push_back(std::make_unique<TTrackedTank>(world, state.World.Groups, *state.PackageFS,
                                                         TankModelFileName, TankStartPosition, settings));
    TTrackedTank& tank = *state.Tanks[0];
    LoadModelTextures(*tank.Model, *state.TextureManager, state.PackageFS.get(), ProgramFolder());
    tank.ContactSink = &state.DebugContacts;
    state.TankDrawings.push_back(std::make_unique<TTankDrawing>(tank, state.ShadowLight));
    steps.MarkStep("tank");

    // The first frame owes the physics only the time since the end of loading.
    state.FollowedTank = 0;
    state.Clock.LastFrameTime = TimeGetTime();
    state.Clock.PhysicsClock = 0.0f;

    // The terrain body into the default material group, which the tank's material pairs
    // refer to.
    NewtonBodySetMaterialGroupID(state.TerrainBody, NewtonMaterialGetDefaultGroupID(world));

    // The exact solver and friction models, and the world's box once more.
    NewtonSetSolverModel(world, 0);
    NewtonSetFrictionModel(world, 0);
    NewtonSetWorldSize(world, WorldMin, WorldMax);

    // The playground: its models and textures, the props standing on the terrain, asleep.
    for (const char* name : PlaygroundTextures)
        LoadTexture(*state.PackageFS, name, *state.TextureManager, false);
    state.Playground = std::make_unique<TPlayground>(world, *state.PackageFS);
    for (TPlaygroundKind kind : {TPlaygroundKind::Crate, TPlaygroundKind::Barrel, TPlaygroundKind::Shell})
        if (const TPropShape* shape = state.Playground->Shape(kind))
            LoadModelTextures(*shape->Model, *state.TextureManager, state.PackageFS.get(), ProgramFolder());
    state.Playground->PlaceProps(TerrainGround(state));
    state.PlaygroundDrawing = std::make_unique<TPlaygroundDrawing>(*state.Playground);
    DebugOutput("loading: " + std::to_string(state.Playground->Props().size()) + " props");
    steps.MarkStep("playground");

    // The joystick named in the settings, letter case ignored; the library stays running
    // until the window is destroyed. With the keyboard or no match nothing is opened.
    if (joysticks.Start()) {
        const int index = MatchingJoystickIndex(state.Settings.InputDevice);
        if (index >= 0)
            joystick.Open(index);
    }
    DebugOutput(std::string("loading: joystick ") + (joystick.Get() != nullptr ? "opened" : "none"));
    DebugOutput("loading: done");
    steps.MarkStep("physics and joystick");
}

TGroundHeight TerrainGround(const TProgramState& state) {
    NewtonWorld* world = state.World.World;
    const NewtonBody* terrain = state.TerrainBody;
    return [world, terrain](float x, float z) {
        return TerrainHeightAt(world, terrain, x, z, WorldMax[1], WorldMin[1]);
    };
}
