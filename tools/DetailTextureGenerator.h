// The "detail" texture: fine grey noise that tiles seamlessly. The terrain is drawn with it
// on a second texture unit, repeated 64 times across the map (one tile per 40 world units),
// and the two textures are multiplied.
#pragma once

#include "tools/Image.h"

constexpr int DetailTextureSize = 256;

// The detail texture's mean grey. Multiplying by it darkens the terrain by this factor, so the
// terrain texture is painted brighter by its inverse.
constexpr float DetailMeanGrey = 0.72f;

TImage GenerateDetailTexture();
