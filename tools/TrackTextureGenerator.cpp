// Track texture: each link is a steel shoe with two rubber pads and a grouser bar on the tread
// side, guide horns on the inner side and end connectors on the side.
#include "tools/TrackTextureGenerator.h"

#include "tools/Noise.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr std::uint32_t TrackSeed = 0x7A4C4u;
constexpr float LinkPixels = static_cast<float>(TrackTextureSize) / TrackLinksPerRepeat;

const TColor Steel{0.24f, 0.235f, 0.22f};
const TColor WornSteel{0.40f, 0.39f, 0.36f};
const TColor RubberPad{0.11f, 0.11f, 0.11f};
const TColor Gap{0.05f, 0.05f, 0.05f};

// Position inside the link, 0..1 along the loop, and across the band, 0..1.
TColor TreadFace(float along, float across, float grime) {
    TColor color = ScaleColor(Steel, 0.9f + 0.2f * grime);
    // Rubber pads on each half of the shoe, between the grouser and the link joint.
    const bool onPad = (across > 0.08f && across < 0.44f) || (across > 0.56f && across < 0.92f);
    if (onPad && along > 0.12f && along < 0.62f)
        color = ScaleColor(RubberPad, 1.0f + 0.4f * grime);
    // Grouser bar across the whole width: worn bright on its top edge.
    if (along >= 0.66f && along < 0.84f)
        color = MixColor(Steel, WornSteel, SmoothStep(0.7f, 0.78f, along));
    // Joint between links.
    if (along >= 0.94f || along < 0.04f)
        color = Gap;
    // End connectors at both edges.
    if (across < 0.06f || across > 0.94f)
        color = ScaleColor(WornSteel, 0.8f);
    return color;
}

TColor InnerFace(float along, float across, float grime) {
    TColor color = ScaleColor(Steel, 0.8f + 0.2f * grime);
    // Polished wheel paths either side of the guide horn.
    if ((across > 0.12f && across < 0.40f) || (across > 0.60f && across < 0.88f))
        color = MixColor(color, WornSteel, 0.55f);
    // Guide horn in the middle of each link.
    if (across > 0.44f && across < 0.56f && along > 0.25f && along < 0.7f)
        color = ScaleColor(Steel, 1.25f);
    if (along >= 0.94f || along < 0.04f)
        color = Gap;
    return color;
}

TColor SideFace(float along, float across, float grime) {
    // End connector blocks with a bolt, one per joint.
    TColor color = ScaleColor(Steel, 0.75f + 0.2f * grime);
    const float fromJoint = std::min(along, 1.0f - along);
    if (fromJoint < 0.22f)
        color = ScaleColor(WornSteel, 0.85f);
    if (std::hypot(fromJoint * 2.0f, across - 0.5f) < 0.18f)
        color = ScaleColor(Steel, 0.45f);
    if (along > 0.42f && along < 0.58f)
        color = Gap;
    return color;
}

} // namespace

float TrackBandV(const TTrackBand& band, float f) {
    // Keep two pixels clear of each band edge.
    const float row = band.FirstRow + 2.0f + f * (band.Rows - 4.0f);
    return 1.0f - row / TrackTextureSize;
}

TImage GenerateTrackTexture() {
    TImage image(TrackTextureSize, TrackTextureSize);
    for (int y = 0; y < TrackTextureSize; ++y)
        for (int x = 0; x < TrackTextureSize; ++x) {
            const float along = std::fmod((x + 0.5f) / LinkPixels, 1.0f);
            const int link = static_cast<int>((x + 0.5f) / LinkPixels);
            // Dirt varies from link to link and along each one, repeating with the texture.
            const float grime =
                0.5f * FractalNoise((x + 0.5f) / 32.0f, (y + 0.5f) / 32.0f, TrackSeed, 3, 0.5f, 8) +
                0.3f * (HashUnit(link, 0, TrackSeed + 1u) - 0.5f);
            TColor color;
            if (y < TrackInnerBand.FirstRow)
                color = TreadFace(along, (y - TrackTreadBand.FirstRow + 0.5f) / TrackTreadBand.Rows, grime);
            else if (y < TrackSideBand.FirstRow)
                color = InnerFace(along, (y - TrackInnerBand.FirstRow + 0.5f) / TrackInnerBand.Rows, grime);
            else
                color = SideFace(along, (y - TrackSideBand.FirstRow + 0.5f) / TrackSideBand.Rows, grime);
            color.a = 1.0f;
            image.Set(x, y, color);
        }
    return image;
}
