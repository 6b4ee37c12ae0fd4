// A binary model (assets/glBinaryModel.h) in OpenGL: its textures registered with the texture
// manager and resolved into the materials, the materials applied, and the meshes drawn in
// immediate mode (the tank's drawing compiles them into display lists).
#pragma once

#include "assets/glBinaryModel.h"
#include "render/glDisplayList.h"

#include <string>

class TTextureManager;
class TVirtualFileSystem;

// Registers the model's textures with `manager`: each texture file's base name that is not
// registered yet is loaded by LoadTexture from `package` as texturePath + base name (nothing
// is loaded without a package), and the numbered variants of "_skin" textures with it
// ("..._skin0" brings "..._skin1", "..._skin2", ... up to the first that is found nowhere).
void RegisterModelTextures(TGLBinaryModel& model, TTextureManager& manager, TVirtualFileSystem* package,
                           const std::string& texturePath);

// Sets every material's Texture (0 for an unregistered name), TextureFormat and HasSkin from
// `manager`, and each mesh's HasSkins.
void ResolveMaterialTextures(TGLBinaryModel& model, const TTextureManager& manager);

// Both of the above, in that order: what a model needs before it is drawn.
void LoadModelTextures(TGLBinaryModel& model, TTextureManager& manager, TVirtualFileSystem* package,
                       const std::string& texturePath);

// Sets the material's colours, blending for translucent materials, and the texture with the
// alpha test and culling its format asks for. Never disables blending or re-enables
// lighting: the caller restores that. Needs the OpenGL context.
void Apply(const TGLBinaryMeshMaterial& material);

// Immediate-mode drawing of a mesh: PlaceMesh, DrawFaces, UnplaceMesh. A software rasteriser
// pays for every draw and every matrix change, so the placement is set once per mesh and the
// faces go in batches. Needs the OpenGL context.
void Draw(TGLBinaryMesh& mesh);
// A new display list of the model's meshes, each drawn as Draw draws it: every mesh, or only
// those `ofClass` picks. Needs the OpenGL context.
TGLDisplayList CompileMeshes(TGLBinaryModel& model, bool (*ofClass)(const TGLBinaryMesh&) = nullptr);
// The mesh's placement: the model-view matrix pushed and moved by Offset and Rotation (degrees
// about x, y, z), the texture matrix set from TexRotation and TexOffset. UnplaceMesh pops the
// model-view matrix and resets the texture matrix.
void PlaceMesh(const TGLBinaryMesh& mesh);
void UnplaceMesh();
// The faces without the placement, one glBegin/glEnd per run of faces of one material (its
// Apply before), mirrored in x with each triangle's corners sent last to first (so the winding
// is kept). Each corner gets its normal and, when TexCoords is set, (1 + u, 1 - v) on texture
// units 0 to 3. A material index beyond the last is clamped in FaceMaterials. A display list
// of it can be placed anew every frame (the wheels turn, the tracks' texture scrolls).
void DrawFaces(TGLBinaryMesh& mesh);
