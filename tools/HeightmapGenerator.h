// The terrain heightmap "hm256.bmp": 256 x 256 grey levels, rolling hills with a few steep
// ridges, a valley, some flat areas and mountains along the border, using the whole 0..255
// range. Picture row pz (counted from the top) is the terrain's grid row along +z, column px
// the grid column along +x; the terrain builder turns level L at (px, pz) into the point
// x = (px - 128) * 10, y = L * 0.75 - 150, z = (pz - 128) * 10.
#pragma once

#include "assets/HeightmapEncoding.h"
#include "tools/Image.h"

#include <cstdint>
#include <vector>

constexpr int HeightmapSize = 256;

// Where the loading sequence places the tank (before it raises it by its hull's height).
constexpr float TankStartX = -150.0f;
constexpr float TankStartZ = -100.0f;

struct THeightmap {
    std::vector<std::uint8_t> Levels; // HeightmapSize * HeightmapSize, row pz after row pz

    int Level(int px, int pz) const { return Levels[static_cast<std::size_t>(pz) * HeightmapSize + px]; }
    float GridHeight(int px, int pz) const { return Level(px, pz) * TerrainLevelHeight + TerrainBaseHeight; }
};

THeightmap GenerateHeightmap();

// The grey picture stored as the BMP.
TImage HeightmapImage(const THeightmap& heightmap);

// The ground under world (x, z) as the terrain's triangles give it: each grid cell is split
// along the diagonal from its (+1, 0) to its (0, +1) corner. Points outside the grid take the
// nearest cell's plane.
struct TGroundSample {
    float Height;       // world y
    float SlopeDegrees; // angle between the triangle's normal and the vertical
};
TGroundSample SampleGround(const THeightmap& heightmap, float x, float z);
