// The scene passes of a frame: the sky sphere (compiled once into a display list, drawn around
// the eye after the scene, at the far plane, where nothing else was drawn) and RenderScene, which draws the
// tanks and the fogged, detail-textured terrain in one lighting state. The frame loop calls RenderScene once
// lit without shadows, or unlit and then lit around the stencil passes of the shadows.
#pragma once

#include "base/glMath.h"
#include "render/glDisplayList.h"
#include "render/glTankDrawing.h"

#include <cstdint>
#include <memory>
#include <vector>

class TFrustum;
class TOctree;
class TPassTimer;
class TTextureManager;
struct NewtonBody;

// Compiles the sky sphere's list: seen from inside (front faces culled), unlit, textured with
// "skysphere" of `textures` on unit 0, white, writing no depth; a sphere of radius 10 with 16
// slices and 16 stacks whose poles lie on the y axis.
TGLDisplayList BuildSkySphereList(TTextureManager& textures);

// The sky pass: the sky list turned by the camera's rotations alone (degrees about x, then y,
// then z; whatever the model-view matrix held is replaced meanwhile), so it stays around the
// eye. It lies at the far plane and writes no depth: it shows only where the depth buffer
// still holds its clear value, so it can come after the scene and the rasteriser shades no
// sky behind the terrain. The model-view matrix, depth range and depth function are unchanged
// afterwards.
void RenderSky(const TGLDisplayList& skySphereList, const TVector3f& cameraRotation);

// What the scene pass draws the terrain with.
struct TSceneTerrain {
    TTextureManager& Textures;     // "detail" and "tankterrain"
    const NewtonBody* TerrainBody; // its matrix places the octree's boxes; null: none applied
    TOctree* TerrainOctree;        // null: no terrain drawn
    const TFrustum& ViewFrustum;   // updated for this frame's camera
    TVector3f CameraTarget;        // the octree's draw distance is measured from it
};

class TPlaygroundDrawing;

// Draws the tanks (in order), the playground's props and shells when there is a playground,
// and the terrain. Needs the camera transform in the model-view
// matrix. lit: light and material for the lit pass, fog on the terrain, white; otherwise black
// light and material, no fog, terrain at grey 0.3. On return the model-view matrix is
// unchanged, texture unit 0 is active, unit 1 disabled, fog off, back faces culled and the
// colour white. Returns the terrain triangles drawn (leaves compiled in this call not counted).
// `passes` (may be null) times the tanks, the props and the terrain as passes of their own.
std::int64_t RenderScene(bool lit, const std::vector<std::unique_ptr<TTankDrawing>>& tanks,
                         const TSceneTerrain& terrain, TPassTimer* passes = nullptr,
                         const TPlaygroundDrawing* playground = nullptr);
