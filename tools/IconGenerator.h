// The program's icon: the generated tank seen from the front left and above, flat-shaded in its
// camouflage sand and track grey on a transparent ground, at the sizes desktops look for in the
// hicolor icon theme. Drawn in software, so it is the same on every machine, like every asset.
#pragma once

#include "tools/Image.h"

#include <vector>

struct TIcon {
    int Size = 0; // pixels on each side
    TImage Picture;
};

inline constexpr int IconSizes[] = {16, 24, 32, 48, 64, 128, 256};

// One icon per size in IconSizes, smallest first.
std::vector<TIcon> GenerateIcons();
