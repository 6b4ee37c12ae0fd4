// The tank's skin "unit_tank_heavy_skin0": a 1024 x 1024 atlas of 4 x 4 tiles. The program
// draws the tank unlit, so the light is baked into the skin: tiles 0 to 11 hold the same
// three-tone camouflage with panel lines at rising brightness, and the model maps each flat
// face into the tile that matches the light its normal would catch. Tiles 12 to 15 hold the
// road wheel's face, rubber, the drive sprocket's face and an engine grille.
//
// Model texture coordinates: the program draws with (1 + u, 1 - v) and uploads the DDS rows
// from the picture's top row, so u runs left to right and v from the bottom of the picture
// (v = 1 is the top row).
#pragma once

#include "base/glMath.h"
#include "tools/Image.h"

#include <array>

constexpr int TankSkinSize = 1024;
constexpr int SkinTileColumns = 4;
constexpr int SkinTilePixels = TankSkinSize / SkinTileColumns;

constexpr int SkinShadeTiles = 12;    // tiles 0 .. 11
constexpr float SkinShadeLow = 0.38f; // brightness of tile 0
constexpr float SkinShadeHigh = 1.0f; // brightness of tile 11
constexpr int SkinRoadWheelTile = 12;
constexpr int SkinRubberTile = 13;
constexpr int SkinSprocketTile = 14;
constexpr int SkinGrilleTile = 15;

// World units one camouflage tile spans (faces larger than that are scaled down to fit), and
// the part of each tile's side kept clear at its edges so mipmaps do not bleed between tiles.
constexpr float SkinTileWorldSize = 24.0f;
constexpr float SkinTileMargin = 0.04f;

// The model texture coordinate of the point (a, b) of a tile, with a and b from 0 to 1 across
// the tile's usable part (a to the right, b upwards in the picture).
std::array<float, 2> SkinTileTexCoord(int tile, float a, float b);

// The brightness a face with outward unit normal n shows under the baked light: a sun high
// above the tank's front plus light from the sky. The light has no sideways part, so the
// mirrored drawing of the tank gives both sides the same shade.
float SkinShadeOfNormal(const TVector3f& n);
int SkinShadeTile(float shade); // the camouflage tile closest to that brightness

TImage GenerateTankSkin();
