// The "tankterrain" texture: the whole map in one 1024 x 1024 picture, coloured by height and
// slope (grass, earth, rock, sand in the valley) with the hill shading of a light from above
// baked in, because the terrain is drawn unlit. The terrain takes texture coordinate t = pz / 256
// for grid row pz and OpenGL puts the picture's bottom row at t = 0, so the picture shows the
// map upside down compared with the heightmap picture.
#pragma once

#include "tools/HeightmapGenerator.h"
#include "tools/Image.h"

constexpr int TerrainTextureSize = 1024;

TImage GenerateTerrainTexture(const THeightmap& heightmap);
