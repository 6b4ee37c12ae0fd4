// The "concrete" texture: a seamless tile of four cast slabs with mottled, speckled surfaces,
// a few stains and dark joints between them.
#pragma once

#include "tools/Image.h"

constexpr int ConcreteTextureSize = 256;

TImage GenerateConcreteTexture();
