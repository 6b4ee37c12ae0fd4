// The generated pictures: tiles that repeat without a seam, a sky that closes around the
// sphere and meets the fog at the horizon, terrain shading that follows the relief, and the
// skin atlas the model's texture coordinates point into.
#include "tools/ConcreteTextureGenerator.h"
#include "tools/DetailTextureGenerator.h"
#include "tools/HeightmapGenerator.h"
#include "tools/LoadingPictureGenerator.h"
#include "tools/LogoGenerator.h"
#include "tools/SkyTextureGenerator.h"
#include "tools/TankModelGenerator.h"
#include "tools/TankSkinGenerator.h"
#include "tools/TerrainTextureGenerator.h"
#include "tools/TrackTextureGenerator.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

float Luminance(const TColor& c) {
    return 0.299f * c.r + 0.587f * c.g + 0.114f * c.b;
}

// Mean absolute luminance step between horizontally (or vertically) adjacent pixels, inside
// the picture and across its wrap-around edge.
void NeighbourSteps(const TImage& image, bool vertical, double& inside, double& acrossEdge) {
    const int along = vertical ? image.Height() : image.Width();
    const int across = vertical ? image.Width() : image.Height();
    auto at = [&](int a, int b) { return Luminance(vertical ? image.Get(b, a) : image.Get(a, b)); };
    inside = 0, acrossEdge = 0;
    for (int b = 0; b < across; ++b) {
        for (int a = 0; a + 1 < along; ++a)
            inside += std::fabs(at(a, b) - at(a + 1, b));
        acrossEdge += std::fabs(at(along - 1, b) - at(0, b));
    }
    inside /= static_cast<double>(across) * (along - 1);
    acrossEdge /= across;
}

void ExpectSeamless(const TImage& image, bool vertically) {
    for (bool vertical : {false, true}) {
        if (vertical && !vertically)
            continue;
        double inside, edge;
        NeighbourSteps(image, vertical, inside, edge);
        EXPECT_LT(edge, 1.6 * inside + 0.002) << (vertical ? "top to bottom" : "left to right");
    }
}

double Mean(const TImage& image, int x0, int y0, int x1, int y1) {
    double sum = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            sum += Luminance(image.Get(x, y));
    return sum / ((x1 - x0) * (y1 - y0));
}

} // namespace

TEST(TextureGenerators, DetailIsFineGreyNoiseThatTiles) {
    const TImage detail = GenerateDetailTexture();
    ASSERT_EQ(detail.Width(), DetailTextureSize);
    ExpectSeamless(detail, true);
    EXPECT_NEAR(Mean(detail, 0, 0, detail.Width(), detail.Height()), DetailMeanGrey, 0.02);
    for (int i = 0; i < 50; ++i) {
        const TColor c = detail.Get(i * 5, i * 3);
        EXPECT_EQ(c.r, c.g);
        EXPECT_EQ(c.g, c.b);
    }
}

TEST(TextureGenerators, ConcreteTilesWithFlatJoints) {
    const TImage concrete = GenerateConcreteTexture();
    ExpectSeamless(concrete, true);
    // Joints are one flat colour: long runs of equal pixels (run-length packets in the file).
    int longestRun = 0, run = 0;
    for (int x = 1; x < concrete.Width(); ++x) {
        run = concrete.Get(x, 0).r == concrete.Get(x - 1, 0).r ? run + 1 : 0;
        longestRun = std::max(longestRun, run);
    }
    EXPECT_GT(longestRun, 100);
}

TEST(TextureGenerators, SkyClosesAroundTheSphereAndMeetsTheFog) {
    const TImage sky = GenerateSkyTexture();
    ExpectSeamless(sky, false);
    // At the poles every column meets in one point: the top and bottom rows are one colour.
    for (const int row : {0, sky.Height() - 1}) {
        double low = 1, high = 0;
        for (int x = 0; x < sky.Width(); ++x) {
            low = std::min<double>(low, Luminance(sky.Get(x, row)));
            high = std::max<double>(high, Luminance(sky.Get(x, row)));
        }
        EXPECT_LT(high - low, 0.02) << "row " << row;
    }
    // The horizon (middle row) has the fog colour, so far terrain fades into the sky.
    const TColor horizon = sky.Get(300, sky.Height() / 2);
    EXPECT_NEAR(horizon.r, 101 / 255.0f, 0.03f);
    EXPECT_NEAR(horizon.g, 145 / 255.0f, 0.03f);
    EXPECT_NEAR(horizon.b, 194 / 255.0f, 0.03f);
    // Clouds: whitish pixels above the horizon (the clear sky is blue, far less red).
    int cloudy = 0, pixels = 0;
    for (int y = 0; y < sky.Height() / 2; ++y)
        for (int x = 0; x < sky.Width(); x += 4, ++pixels)
            cloudy += sky.Get(x, y).r > 0.6f;
    EXPECT_GT(cloudy, pixels / 20);
    EXPECT_LT(cloudy, pixels / 2);
}

// The hill shading: where the ground faces the light the texture is brighter.
TEST(TextureGenerators, TerrainTextureShowsTheRelief) {
    const THeightmap heightmap = GenerateHeightmap();
    const TImage terrain = GenerateTerrainTexture(heightmap);
    ASSERT_EQ(terrain.Width(), TerrainTextureSize);
    const int texelsPerCell = TerrainTextureSize / HeightmapSize;
    double sumL = 0, sumF = 0, sumLL = 0, sumFF = 0, sumLF = 0;
    int n = 0;
    for (int pz = 4; pz < HeightmapSize - 4; pz += 2)
        for (int px = 4; px < HeightmapSize - 4; px += 2) {
            // Facing toward the sun (from +x and -z): the ground rising toward -x and +z.
            const double facing = (heightmap.Level(px - 2, pz) - heightmap.Level(px + 2, pz)) +
                                  (heightmap.Level(px, pz + 2) - heightmap.Level(px, pz - 2));
            // Texture row for grid row pz, counted from the picture's bottom.
            const int row = TerrainTextureSize - 1 - (pz * texelsPerCell + texelsPerCell / 2);
            const double l = Mean(terrain, px * texelsPerCell, row - 1, px * texelsPerCell + 3, row + 2);
            sumL += l, sumF += facing, sumLL += l * l, sumFF += facing * facing, sumLF += l * facing;
            ++n;
        }
    const double correlation =
        (sumLF - sumL * sumF / n) / std::sqrt((sumLL - sumL * sumL / n) * (sumFF - sumF * sumF / n));
    EXPECT_GT(correlation, 0.5);
}

TEST(TextureGenerators, SkinAtlasShadesRiseWithTheTileAndMatchTheLight) {
    const TImage skin = GenerateTankSkin();
    ASSERT_EQ(skin.Width(), TankSkinSize);
    double previous = 0;
    for (int tile = 0; tile < SkinShadeTiles; ++tile) {
        const int x = (tile % SkinTileColumns) * SkinTilePixels,
                  y = (tile / SkinTileColumns) * SkinTilePixels;
        const double mean = Mean(skin, x, y, x + SkinTilePixels, y + SkinTilePixels);
        EXPECT_GT(mean, previous) << "tile " << tile;
        previous = mean;
        // A texture coordinate of the tile samples inside its pixels (v counts from the bottom).
        const auto uv = SkinTileTexCoord(tile, 0.5f, 0.5f);
        EXPECT_EQ(static_cast<int>(uv[0] * TankSkinSize) / SkinTilePixels, tile % SkinTileColumns);
        EXPECT_EQ(static_cast<int>((1.0f - uv[1]) * TankSkinSize) / SkinTilePixels, tile / SkinTileColumns);
    }
    const float top = SkinShadeOfNormal({0, 1, 0}), front = SkinShadeOfNormal({0, 0, -1});
    const float side = SkinShadeOfNormal({1, 0, 0}), bottom = SkinShadeOfNormal({0, -1, 0});
    EXPECT_GT(top, front);
    EXPECT_GT(front, side);
    EXPECT_GT(side, bottom);
    EXPECT_EQ(SkinShadeOfNormal({-1, 0, 0}), side) << "both sides alike: the drawing mirrors x";
    EXPECT_EQ(SkinShadeTile(SkinShadeHigh), SkinShadeTiles - 1);
    EXPECT_EQ(SkinShadeTile(0.0f), 0);
}

TEST(TextureGenerators, TrackRepeatsAlongTheLoopAndIsOpaque) {
    const TImage track = GenerateTrackTexture();
    ExpectSeamless(track, false);
    for (std::size_t i = 3; i < track.Pixels().size(); i += 4)
        ASSERT_EQ(track.Pixels()[i], 255);
    // Bands map inside their own rows.
    for (const TTrackBand& band : {TrackTreadBand, TrackInnerBand, TrackSideBand})
        for (const float f : {0.0f, 1.0f}) {
            const float row = (1.0f - TrackBandV(band, f)) * TrackTextureSize;
            EXPECT_GT(row, band.FirstRow);
            EXPECT_LT(row, band.FirstRow + band.Rows);
        }
}

TEST(TextureGenerators, LogoIsAnEmblemOnTransparency) {
    const TImage logo = GenerateLogo();
    ASSERT_EQ(logo.Width(), LogoWidth);
    ASSERT_EQ(logo.Height(), LogoHeight);
    int transparent = 0, opaqueLight = 0;
    for (int y = 0; y < logo.Height(); ++y)
        for (int x = 0; x < logo.Width(); ++x) {
            const TColor c = logo.Get(x, y);
            transparent += c.a == 0.0f;
            opaqueLight += c.a > 0.9f && Luminance(c) > 0.8f;
        }
    const int pixels = logo.Width() * logo.Height();
    EXPECT_GT(transparent, pixels / 3);
    EXPECT_GT(opaqueLight, pixels / 20) << "emblem and lettering";
    EXPECT_EQ(logo.Get(LogoWidth - 1, 0).a, 0.0f);
}

TEST(TextureGenerators, LoadingPictureHasTitleTankAndLoadingText) {
    const TImage picture = GenerateLoadingPicture(GenerateTankModel());
    ASSERT_EQ(picture.Width(), LoadingPictureWidth);
    ASSERT_EQ(picture.Height(), LoadingPictureHeight);
    auto brightPixels = [&](int x0, int y0, int x1, int y1) {
        int count = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                count += Luminance(picture.Get(x, y)) > 0.75f;
        return count;
    };
    EXPECT_GT(brightPixels(100, 120, 924, 250), 20000) << "the title";
    EXPECT_GT(brightPixels(40, 690, 300, 730), 300) << "loading";
    // The tank's silhouette: dark pixels above the nearest ridge on the right.
    int dark = 0;
    for (int y = 480; y < 600; ++y)
        for (int x = 600; x < 960; ++x)
            dark += Luminance(picture.Get(x, y)) < 0.07f;
    EXPECT_GT(dark, 8000);
}
