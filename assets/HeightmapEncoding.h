// How the terrain's heightmap picture encodes the ground: a picture column px runs along +x, a
// picture row pz (counted from the top) along +z, grid points TerrainGridSpacing units apart
// and centred on the origin; a pixel's grey level L (0..255) lies at
// y = L * TerrainLevelHeight + TerrainBaseHeight, so heights run from -150 (black) to 41.25
// (white). The terrain builder (physics/Terrain.h) and the heightmap generator (tools/) share
// these figures.
#pragma once

#include <cstdint>

// Grid spacing in world units, world height per grey level and the height of level 0.
constexpr float TerrainGridSpacing = 10.0f;
constexpr float TerrainLevelHeight = 0.75f;
constexpr float TerrainBaseHeight = -150.0f;

// The grey level of a pixel: (red + 256 green + 65536 blue) / 16777215 * 255, truncated. For a
// grey pixel it is exactly its grey value.
int TerrainLevel(std::uint8_t red, std::uint8_t green, std::uint8_t blue);
