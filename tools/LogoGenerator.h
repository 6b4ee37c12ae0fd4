// The "newtonlogo" texture: the physics engine's emblem, drawn in the bottom right corner of the
// overlay over the moving scene. An emblem of our own (a box tumbling along its path inside a
// ring) with the words "rigid body physics", light on a transparent background with a dark
// outline, so it reads over sky and terrain alike. 256 x 72, the overlay rectangle's shape.
#pragma once

#include "tools/Image.h"

constexpr int LogoWidth = 256;
constexpr int LogoHeight = 72;

TImage GenerateLogo();
