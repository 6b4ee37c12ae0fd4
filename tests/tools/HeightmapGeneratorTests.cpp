// The heightmap: the landscape the task asks for (whole grey range, flat areas, steep ridges,
// a valley) and the ground sampling the start-point checks rely on.
#include "tools/HeightmapGenerator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

const THeightmap& Generated() {
    static const THeightmap heightmap = GenerateHeightmap();
    return heightmap;
}

float CellSlopeDegrees(const THeightmap& h, int px, int pz) {
    const float dx = (h.GridHeight(px + 1, pz) - h.GridHeight(px, pz)) / TerrainGridSpacing;
    const float dz = (h.GridHeight(px, pz + 1) - h.GridHeight(px, pz)) / TerrainGridSpacing;
    return std::atan(std::hypot(dx, dz)) * 57.29578f;
}

} // namespace

TEST(HeightmapGenerator, LandscapeUsesTheWholeRangeWithFlatsRidgesAndAValley) {
    const THeightmap& h = Generated();
    ASSERT_EQ(h.Levels.size(), static_cast<std::size_t>(HeightmapSize * HeightmapSize));
    EXPECT_EQ(*std::min_element(h.Levels.begin(), h.Levels.end()), 0);
    EXPECT_EQ(*std::max_element(h.Levels.begin(), h.Levels.end()), 255);

    int flat = 0, steep = 0;
    for (int pz = 0; pz < HeightmapSize - 1; ++pz)
        for (int px = 0; px < HeightmapSize - 1; ++px) {
            const float slope = CellSlopeDegrees(h, px, pz);
            flat += slope == 0.0f;
            steep += slope > 30.0f;
        }
    const int cells = (HeightmapSize - 1) * (HeightmapSize - 1);
    EXPECT_GT(flat, cells / 50) << "some flat areas";
    EXPECT_GT(steep, 50) << "a few steep ridges";
    EXPECT_LT(steep, cells / 20) << "but mostly rolling ground";

    // A valley: a low band crossing the map from north to south, far below the start plateau.
    int lowRows = 0;
    for (int pz = 40; pz < HeightmapSize - 40; ++pz) {
        int lowest = 255;
        for (int px = 0; px < HeightmapSize; ++px)
            lowest = std::min(lowest, h.Level(px, pz));
        lowRows += lowest < 80;
    }
    EXPECT_EQ(lowRows, HeightmapSize - 80) << "every row of the map's middle crosses the valley";
}

TEST(HeightmapGenerator, PictureRowsAreGridRowsAlongZ) {
    const THeightmap& h = Generated();
    const TImage image = HeightmapImage(h);
    for (const auto& [px, pz] : {std::pair{0, 0}, {255, 0}, {17, 200}, {113, 118}}) {
        const TColor c = image.Get(px, pz);
        EXPECT_EQ(std::lround(c.r * 255), h.Level(px, pz));
        EXPECT_EQ(c.r, c.b) << "grey";
    }
}

TEST(HeightmapGenerator, GroundSamplesFollowTheTerrainTriangles) {
    THeightmap h;
    h.Levels.assign(HeightmapSize * HeightmapSize, 0);
    // One cell with corners at levels 0 (gx 10, gz 20), 40 (+x), 80 (+z) and 200 (+x +z).
    auto set = [&](int px, int pz, int level) {
        h.Levels[pz * HeightmapSize + px] = static_cast<std::uint8_t>(level);
    };
    set(11, 20, 40);
    set(10, 21, 80);
    set(11, 21, 200);
    const float x0 = (10 - 128) * TerrainGridSpacing, z0 = (20 - 128) * TerrainGridSpacing;
    EXPECT_FLOAT_EQ(SampleGround(h, x0, z0).Height, TerrainBaseHeight);
    EXPECT_FLOAT_EQ(SampleGround(h, x0 + 10, z0 + 10).Height, 200 * TerrainLevelHeight + TerrainBaseHeight);
    // The cell is split along the diagonal from (+x) to (+z): its middle lies on that edge.
    EXPECT_FLOAT_EQ(SampleGround(h, x0 + 5, z0 + 5).Height, 60 * TerrainLevelHeight + TerrainBaseHeight);
    // A point near the (0, 0) corner lies on triangle A: 0, 40, 80.
    EXPECT_NEAR(SampleGround(h, x0 + 2, z0 + 1).Height,
                (0.2f * 40 + 0.1f * 80) * TerrainLevelHeight + TerrainBaseHeight, 1e-3f);
    const float slopeA =
        std::atan(std::hypot(40 * TerrainLevelHeight, 80 * TerrainLevelHeight) / TerrainGridSpacing) *
        57.29578f;
    EXPECT_NEAR(SampleGround(h, x0 + 2, z0 + 1).SlopeDegrees, slopeA, 1e-3f);
    EXPECT_FLOAT_EQ(SampleGround(h, x0 - 300, z0 - 300).SlopeDegrees, 0.0f);
}
