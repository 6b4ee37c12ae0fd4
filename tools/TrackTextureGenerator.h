// The "track" texture, 256 x 256 with alpha (stored as DXT5): one stretch of track links that
// repeats along the track loop. Columns run along the loop (the texture coordinate u, which
// the program scrolls while the track drives); rows are three bands across the track: the
// outer tread face, the inner face the wheels run on, and the link ends seen from the side.
#pragma once

#include "tools/Image.h"

constexpr int TrackTextureSize = 256;
constexpr int TrackLinksPerRepeat = 10;

// Bands of rows, top row first; the model maps a face across its band's middle part.
struct TTrackBand {
    int FirstRow;
    int Rows;
};
constexpr TTrackBand TrackTreadBand{0, 128};
constexpr TTrackBand TrackInnerBand{128, 64};
constexpr TTrackBand TrackSideBand{192, 64};

// The model texture coordinate v of the point at fraction f (0..1) across a band, keeping
// clear of the band's edges; u is the distance along the loop in texture repeats.
float TrackBandV(const TTrackBand& band, float f);

TImage GenerateTrackTexture();
