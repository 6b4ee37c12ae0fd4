// The heightmap terrain: a greyscale picture from the package becomes one flat list of
// textured triangles (drawn through the terrain octree) and one static physics body whose
// tree collision holds the same triangles (driven on by the tank).
//
// Grid and heights: the heightmap's encoding (assets/HeightmapEncoding.h).
//
// Winding: in the triangle list both triangles of a cell run counter-clockwise seen from
// below, and the terrain pass culls front faces to keep the side seen from above. The tree
// collision's faces are one-sided and bodies rest on their counter-clockwise side, so every
// face goes into the collision in reversed order: its front is its upper side.
#pragma once

#include "assets/DecodedImage.h"
#include "assets/HeightmapEncoding.h"
#include "platform/physics/Newton.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

class TVirtualFileSystem;

// One terrain vertex: world position and the terrain texture's coordinate.
struct TTerrainVertex {
    float x, y, z;
    float u, v;
};

// Every three consecutive entries form one triangle.
using TTerrainVertices = std::vector<TTerrainVertex>;

// The six (dx, dz) grid offsets of a cell's two triangles: A = entries 0..2, B = 3..5. Both
// split the cell along the diagonal from its (+1, 0) to its (0, +1) corner.
struct TTerrainCellOffset {
    int dx, dz;
};
constexpr TTerrainCellOffset TerrainCellOffsets[6] = {{0, 0}, {1, 0}, {0, 1}, {1, 0}, {1, 1}, {0, 1}};

// The triangle list of a decoded RGB heightmap (any size): for each grid column gx (outer)
// and row gz (inner) the six vertices of TerrainCellOffsets, so cell (gx, gz) starts at entry
// (gx * (height - 1) + gz) * 6. A picture narrower or lower than two pixels gives no cells.
TTerrainVertices BuildTerrainTriangles(const TDecodedImage& heightmap);

// A static body in `world` with a tree collision of one face per triangle of `triangles`
// (face attribute 0), each face's front on its upper side.
NewtonBody* CreateTerrainBody(NewtonWorld* world, const TTerrainVertices& triangles);

// Reads the named entry from `package`, decodes it as a Windows bitmap and fills
// terrainTriangles (emptied first; the octree is built from them) and terrainBody, a static
// body in `world` holding the same triangles (identity matrix, no mass, no force callback, no
// user data; the world owns it). A missing entry reaches the decoder as no bytes; decoder
// errors (EImageError naming the entry) propagate, leaving both outputs as they were.
// stepDone, when given, is called with "terrain" once the triangles exist and with "tree
// collision" once the body does (the loading sequence times its steps with it).
void BuildTerrain(NewtonWorld* world, TVirtualFileSystem& package, const std::string& fileName,
                  TTerrainVertices& terrainTriangles, NewtonBody*& terrainBody,
                  const std::function<void(const char*)>& stepDone = {});

// The height of the surface of `terrainBody` under (x, z), from a ray cast straight down from
// topY to bottomY that looks only at that body; nothing when the ray misses it.
std::optional<float> TerrainHeightAt(NewtonWorld* world, const NewtonBody* terrainBody, float x, float z,
                                     float topY, float bottomY);
