// The "skysphere" texture, wrapped around a GLU sphere seen from inside: columns run once around
// the horizon (the left and right edges meet), rows run from the zenith (top row) to the nadir
// (bottom row), linear in elevation, with the horizon in the middle row. Near the horizon the
// sky takes the fog colour, so distant terrain fades into it; soft clouds float above.
#pragma once

#include "tools/Image.h"

constexpr int SkyTextureWidth = 1024;
constexpr int SkyTextureHeight = 512;

TImage GenerateSkyTexture();
