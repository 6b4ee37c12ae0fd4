// Renders the generated assets the way the program draws them, for looking at them without
// the program: the tank model (unlit, mirrored in x, its texture coordinates taken as
// (1 + u, 1 - v)) and, around it, the terrain with its texture, detail texture and fog, and the
// sky sphere. Needs a current OpenGL context with frame buffer objects (OpenGL 3.0; Mesa has
// them); the picture is drawn off screen and read back.
#pragma once

#include "tools/HeightmapGenerator.h"
#include "tools/Image.h"
#include "tools/ModelWriter.h"

struct TPreviewScene {
    TModel Tank;        // model units
    TImage Skin, Track; // as decoded (rows top first, uploaded as the DDS reader does)
    THeightmap Heightmap;
    TImage Terrain, Detail, Sky; // pictures, uploaded bottom row first as the image decoders do
};

// Everything, generated in memory (DXT textures through a compress-decompress round trip).
TPreviewScene GeneratePreviewScene();

struct TPreviewView {
    int Width = 1024, Height = 768;
    float Pitch = 45.0f, Yaw = 45.0f; // degrees, the program's camera rotation about x, then y
    float Distance = 90.0f;           // from the eye to the hull's origin
    bool Terrain = true;              // false: the tank alone on a plain background
    bool Fog = true;
    TVector3f TankPosition{TankStartX, 0.0f, TankStartZ}; // world position of the model origin
};

// Throws std::runtime_error when no frame buffer object can be made.
TImage RenderPreview(const TPreviewScene& scene, const TPreviewView& view);

// Where the tank rests at the start point: its origin one unit above the ground.
TVector3f RestingTankPosition(const THeightmap& heightmap);
