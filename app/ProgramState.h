// The program's state: one object that the main window creates once its window and context
// exist, and owns. It holds the user's settings, the switches, the camera, the drag, the
// physics clock, and the world objects: the package, the texture manager, the physics world,
// the terrain, the tanks with their drawings and the octree. Every other unit is handed what
// it needs of it.
//
// The members are declared in the order they are created, so they go in the opposite order:
// the playground's drawing and the playground (which takes its props and shells out of the
// world) first, then the octree, then the tanks' drawings and the tanks (whose joints must go before the
// world), the terrain's lists, the texture manager (while the context is still current), the
// package, and the physics world last, with every body, collision and joint still in it.
#pragma once

#include "app/Camera.h"
#include "app/PhysicsClock.h"
#include "app/Picking.h"
#include "assets/VirtualFileSystem.h"
#include "base/glMath.h"
#include "input/ControlInput.h"
#include "input/Settings.h"
#include "physics/Playground.h"
#include "physics/Terrain.h"
#include "physics/TrackDrive.h"
#include "physics/TrackedTank.h"
#include "physics/World.h"
#include "platform/Keyboard.h"
#include "render/glDisplayList.h"
#include "render/glFrustum.h"
#include "render/glOctree.h"
#include "render/glPlaygroundDrawing.h"
#include "render/glTankDrawing.h"
#include "render/glTextureManager.h"

#include <cstdint>
#include <memory>
#include <vector>

// The switches the keys and the joystick flip.
struct TToggles {
    bool PhysicsPaused = false; // no time is owed to the physics and no step runs
    bool DebugDraw = false;     // draw collision outlines and contact markers
};

class TProgramState {
public:
    // The physics world, then the texture manager, then the package reader (not yet opened).
    explicit TProgramState(const TSettings& settings);
    TProgramState(const TProgramState&) = delete;
    TProgramState& operator=(const TProgramState&) = delete;

    TSettings Settings; // as read from the file; "-fullscreen" and 's' change it in memory only
    TToggles Toggles;
    bool QuitRequested = false; // set when the main window is asked to close; ends the frame loop
    TCamera Camera;
    TPicking Picking;
    TPhysicsClock Clock;
    TKeyTable KeyDown{};          // by virtual-key code, refreshed once per frame before the controls read it
    TToggleButtons ToggleButtons; // the joystick's toggle buttons at the previous frame
    int FollowedTank = 0;         // index into Tanks of the tank the camera follows and the controls drive
    TVector4f ShadowLight{0.0f, 25.0f, 0.0f, 0.0f}; // the light the shadow volumes are cast from
    // The followed hull's position, written every frame; the octree's draw distance is measured from it.
    TVector3f CameraTarget{0.0f, 0.0f, 0.0f};
    TFrustum ViewFrustum; // updated by every frame right after the camera transform

    TWorld World;
    // Declared before the texture manager, which it outlives, though made after it.
    std::unique_ptr<TVirtualFileSystem> PackageFS;
    std::unique_ptr<TTextureManager> TextureManager;
    TTerrainVertices TerrainTriangles; // the terrain's triangles, read by the octree build
    NewtonBody* TerrainBody = nullptr; // in World, which owns it
    TGLDisplayList SkySphereList;
    // The first tank's track contacts, its ContactSink: drawn as red-to-blue lines when
    // DebugDraw is on, and emptied every frame after drawing. Outlives the tanks that fill it.
    std::vector<TDebugContact> DebugContacts;
    std::vector<std::unique_ptr<TTrackedTank>> Tanks;        // loading stores the one tank at index 0
    std::vector<std::unique_ptr<TTankDrawing>> TankDrawings; // Tanks' order; they read their tanks
    std::unique_ptr<TOctree> TerrainOctree;
    // The props and the gun's shells (none when the package lacks their models), and their
    // drawing, which reads them.
    std::unique_ptr<TPlayground> Playground;
    std::unique_ptr<TPlaygroundDrawing> PlaygroundDrawing;
};
