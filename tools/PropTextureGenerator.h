// The playground's textures: "crate.jpg", one side of a wooden crate (horizontal planks inside
// a frame of boards, with nails), and "barrel.jpg", a painted steel drum (its side unrolled on
// the left three quarters, a lid of bare steel on the right quarter).
#pragma once

#include "tools/Image.h"

constexpr int PropTextureSize = 128;

TImage GenerateCrateTexture();
TImage GenerateBarrelTexture();
