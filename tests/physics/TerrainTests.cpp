// The heightmap terrain: grey levels, the triangle list's layout and coordinates, the package
// read through the program's BMP decoder, and the tree collision's winding (every face's
// front up, checked by the faces the physics layer reports and by boxes dropped on both
// triangles of every cell).
#include "physics/Terrain.h"

#include "assets/BmpDecoder.h"
#include "assets/VirtualFileSystem.h"
#include "support/AssetFiles.h"
#include "support/PhysicsTestWorld.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>

namespace {

// A picture as the BMP decoder gives it, from grey levels by picture column and row (from the top).
TDecodedImage GreyPicture(int width, int height, const std::function<int(int px, int pz)>& level) {
    TDecodedImage image;
    image.Width = width;
    image.Height = height;
    image.Layout = TPixelLayout::RGB;
    image.Pixels.resize(static_cast<std::size_t>(width) * height * 3);
    for (int pz = 0; pz < height; ++pz)
        for (int px = 0; px < width; ++px)
            for (int channel = 0; channel < 3; ++channel)
                image.Pixels[(static_cast<std::size_t>(height - 1 - pz) * width + px) * 3 + channel] =
                    static_cast<std::uint8_t>(level(px, pz));
    return image;
}

float HeightOfLevel(int level) {
    return static_cast<float>(level) * 0.75f - 150.0f;
}

void ExpectVertex(const TTerrainVertex& vertex, const TTerrainVertex& expected) {
    EXPECT_FLOAT_EQ(vertex.x, expected.x);
    EXPECT_FLOAT_EQ(vertex.y, expected.y);
    EXPECT_FLOAT_EQ(vertex.z, expected.z);
    EXPECT_FLOAT_EQ(vertex.u, expected.u);
    EXPECT_FLOAT_EQ(vertex.v, expected.v);
}

struct TFace {
    std::vector<TVector3f> Points;
    int Attribute;
};

std::vector<TFace> CollisionFaces(const NewtonBody* body) {
    std::vector<TFace> faces;
    NewtonCollisionForEachPolygonDo(
        NewtonBodyGetCollision(body), nullptr,
        [](void* userData, int count, const float* vertices, int attribute) {
            TFace face{{}, attribute};
            for (int i = 0; i < count; ++i)
                face.Points.push_back({vertices[3 * i], vertices[3 * i + 1], vertices[3 * i + 2]});
            static_cast<std::vector<TFace>*>(userData)->push_back(face);
        },
        &faces);
    return faces;
}

TVector3f Position(const TTerrainVertex& vertex) {
    return {vertex.x, vertex.y, vertex.z};
}

// The height of the triangles' surface at (x, z), found by the triangle that holds the point.
float SurfaceHeight(const TTerrainVertices& triangles, float x, float z) {
    for (std::size_t t = 0; t + 3 <= triangles.size(); t += 3) {
        const TTerrainVertex &a = triangles[t], &b = triangles[t + 1], &c = triangles[t + 2];
        const float area = (b.x - a.x) * (c.z - a.z) - (c.x - a.x) * (b.z - a.z);
        const float wb = ((x - a.x) * (c.z - a.z) - (c.x - a.x) * (z - a.z)) / area;
        const float wc = ((b.x - a.x) * (z - a.z) - (x - a.x) * (b.z - a.z)) / area;
        if (wb >= 0 && wc >= 0 && wb + wc <= 1)
            return a.y + wb * (b.y - a.y) + wc * (c.y - a.y);
    }
    return -1e9f; // off the terrain
}

} // namespace

TEST(TerrainLevel, GreyIsItsOwnLevelAndColoursWeighBlueMost) {
    for (int grey = 0; grey <= 255; ++grey) {
        const auto g = static_cast<std::uint8_t>(grey);
        EXPECT_EQ(TerrainLevel(g, g, g), grey);
    }
    // (red + 256 green + 65536 blue) / 16777215 * 255, truncated.
    EXPECT_EQ(TerrainLevel(255, 0, 0), 0);
    EXPECT_EQ(TerrainLevel(0, 255, 0), 0);
    EXPECT_EQ(TerrainLevel(0, 0, 255), 254);
    EXPECT_EQ(TerrainLevel(0, 0, 1), 0);
    EXPECT_EQ(TerrainLevel(0, 0, 2), 1);
}

TEST(TerrainTriangles, OneCellIsTwoTrianglesSplitAlongTheSameDiagonal) {
    // Levels: (0, 0) 0, (1, 0) 20, (0, 1) 40, (1, 1) 255. Half sizes 1: the grid runs -10..0.
    const int levels[2][2] = {{0, 20}, {40, 255}}; // [pz][px]
    const TTerrainVertices triangles =
        BuildTerrainTriangles(GreyPicture(2, 2, [&](int px, int pz) { return levels[pz][px]; }));
    ASSERT_EQ(triangles.size(), 6u);
    const TTerrainVertex p00{-10, -150, -10, 0, 1}, p10{0, -135, -10, 0.5f, 1};
    const TTerrainVertex p01{-10, -120, 0, 0, 0.5f}, p11{0, 41.25f, 0, 0.5f, 0.5f};
    const TTerrainVertex expected[6] = {p00, p10, p01, p10, p11, p01};
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        ExpectVertex(triangles[static_cast<std::size_t>(i)], expected[i]);
    }
    // Both run counter-clockwise seen from below: the terrain pass culls their front faces.
    for (int t = 0; t < 2; ++t)
        EXPECT_LT(PlaneFromTriangle(triangles.data(), 3 * t, 3 * t + 1, 3 * t + 2).y, 0.0f) << t;
}

TEST(TerrainTriangles, LayoutAndCoordinatesOfAFullHeightmap) {
    const int size = 256;
    const TTerrainVertices triangles = BuildTerrainTriangles(
        GreyPicture(size, size, [](int px, int pz) { return (px * 7 + pz * 3) % 256; }));
    ASSERT_EQ(triangles.size(), 255u * 255u * 6u);
    float minX = 1e9f, maxX = -1e9f, minZ = 1e9f, maxZ = -1e9f, maxU = 0, minV = 2, maxV = 0;
    for (const TTerrainVertex& vertex : triangles) {
        minX = std::min(minX, vertex.x), maxX = std::max(maxX, vertex.x);
        minZ = std::min(minZ, vertex.z), maxZ = std::max(maxZ, vertex.z);
        maxU = std::max(maxU, vertex.u), minV = std::min(minV, vertex.v), maxV = std::max(maxV, vertex.v);
    }
    EXPECT_EQ(minX, -1280.0f);
    EXPECT_EQ(maxX, 1270.0f);
    EXPECT_EQ(minZ, -1280.0f);
    EXPECT_EQ(maxZ, 1270.0f);
    EXPECT_FLOAT_EQ(maxU, 255.0f / 256.0f); // the last column, not 1
    EXPECT_FLOAT_EQ(maxV, 1.0f);            // the first row
    EXPECT_FLOAT_EQ(minV, 1.0f - 255.0f / 256.0f);
    // Cell (gx, gz) starts at entry (gx * 255 + gz) * 6 with its (0, 0) corner.
    for (const auto& [gx, gz] : {std::pair{0, 0}, {0, 254}, {1, 0}, {200, 17}, {254, 254}}) {
        const TTerrainVertex& corner = triangles[static_cast<std::size_t>(gx * 255 + gz) * 6];
        const int level = (gx * 7 + gz * 3) % 256;
        ExpectVertex(corner, TTerrainVertex{(gx - 128) * 10.0f, HeightOfLevel(level), (gz - 128) * 10.0f,
                                            gx / 256.0f, 1.0f - gz / 256.0f});
    }
}

TEST(TerrainTriangles, OddSizesUseHalfSizesWithoutRounding) {
    // 3 x 5: half sizes 1.5 and 2.5.
    const TTerrainVertices triangles = BuildTerrainTriangles(GreyPicture(3, 5, [](int, int) { return 0; }));
    ASSERT_EQ(triangles.size(), 2u * 4u * 6u);
    EXPECT_FLOAT_EQ(triangles.front().x, -15.0f);
    EXPECT_FLOAT_EQ(triangles.front().z, -25.0f);
    EXPECT_FLOAT_EQ(triangles.back().x, -5.0f); // cell (1, 3), corner (0, 1)
    EXPECT_FLOAT_EQ(triangles.back().z, 15.0f);
    EXPECT_FLOAT_EQ(triangles.back().v, 1.0f - 4.0f / 5.0f);
}

TEST(TerrainTriangles, UniformPicturesAreFlatAndThinOnesHaveNoCells) {
    for (const auto& [grey, height] : {std::pair{0, -150.0f}, {255, 41.25f}}) {
        const TTerrainVertices triangles =
            BuildTerrainTriangles(GreyPicture(4, 3, [&](int, int) { return grey; }));
        ASSERT_EQ(triangles.size(), 3u * 2u * 6u);
        for (const TTerrainVertex& vertex : triangles)
            EXPECT_EQ(vertex.y, height) << grey;
    }
    EXPECT_TRUE(BuildTerrainTriangles(GreyPicture(1, 5, [](int, int) { return 9; })).empty());
    EXPECT_TRUE(BuildTerrainTriangles(GreyPicture(5, 1, [](int, int) { return 9; })).empty());
}

namespace {

class TerrainCollisionTest : public ::testing::Test {
protected:
    TPhysicsTestWorld Physics;
};

} // namespace

TEST_F(TerrainCollisionTest, EveryFaceIsItsTriangleWithTheFrontUp) {
    std::mt19937 random(7);
    std::uniform_int_distribution<int> level(0, 255);
    std::vector<int> levels(9 * 7);
    for (int& value : levels)
        value = level(random);
    const TTerrainVertices triangles = BuildTerrainTriangles(
        GreyPicture(9, 7, [&](int px, int pz) { return levels[std::size_t(pz * 9 + px)]; }));
    const NewtonBody* body = CreateTerrainBody(Physics.World, triangles);
    EXPECT_EQ(TPhysicsTestWorld::Matrix(body), MatrixIdentity());
    float mass, ixx, iyy, izz;
    NewtonBodyGetMassMatrix(body, &mass, &ixx, &iyy, &izz);
    EXPECT_EQ(mass, 0.0f);

    const std::vector<TFace> faces = CollisionFaces(body);
    ASSERT_EQ(faces.size(), triangles.size() / 3); // one face per triangle, none skipped
    for (std::size_t t = 0; t < faces.size(); ++t) {
        SCOPED_TRACE(t);
        const TFace& face = faces[t];
        ASSERT_EQ(face.Points.size(), 3u);
        EXPECT_EQ(face.Attribute, 0);
        // The triangle's corners, in reversed order.
        for (int corner = 0; corner < 3; ++corner) {
            const TVector3f expected = Position(triangles[3 * t + 2 - std::size_t(corner)]);
            EXPECT_EQ(face.Points[std::size_t(corner)].x, expected.x);
            EXPECT_EQ(face.Points[std::size_t(corner)].y, expected.y);
            EXPECT_EQ(face.Points[std::size_t(corner)].z, expected.z);
        }
        // Counter-clockwise seen from above: the front, where bodies rest, is the upper side.
        EXPECT_GT(PlaneFromTriangle(face.Points.data(), 0, 1, 2).y, 0.0f);
    }
}

TEST_F(TerrainCollisionTest, BoxesRestOnBothTrianglesOfEveryCell) {
    // Gentle bumps (at most 3 levels, 2.25 units, between neighbours: slopes up to 18 degrees)
    // that a box does not slide on.
    std::mt19937 random(11);
    std::uniform_int_distribution<int> level(100, 103);
    const int size = 6;
    std::vector<int> levels(size * size);
    for (int& value : levels)
        value = level(random);
    const TTerrainVertices triangles = BuildTerrainTriangles(
        GreyPicture(size, size, [&](int px, int pz) { return levels[std::size_t(pz * size + px)]; }));
    CreateTerrainBody(Physics.World, triangles);

    // A 2-unit box above the centroid of every triangle: it lies wholly over its own triangle.
    struct TDrop {
        NewtonBody* Body;
        TVector3f Centroid;
    };
    std::vector<TDrop> drops;
    for (std::size_t t = 0; t < triangles.size() / 3; ++t) {
        TVector3f centroid{0, 0, 0};
        for (int corner = 0; corner < 3; ++corner)
            centroid = VectorAdd(centroid,
                                 VectorScale(Position(triangles[3 * t + std::size_t(corner)]), 1.0f / 3.0f));
        NewtonBody* body = Physics.AddBody(Physics.MakeBox({2, 2, 2}), 1.0f,
                                           TranslationMatrix(centroid.x, centroid.y + 3.0f, centroid.z));
        drops.push_back({body, centroid});
    }
    // 1.8 s: each box falls 2 units and settles; one that lands on an edge across a slope tips
    // over and rocks for about 1.3 s first.
    Physics.Step(150);
    for (std::size_t t = 0; t < drops.size(); ++t) {
        const TVector3f position = TPhysicsTestWorld::Position(drops[t].Body);
        const TVector3f& centroid = drops[t].Centroid;
        SCOPED_TRACE("triangle " + std::to_string(t) + (t % 2 == 0 ? " (A)" : " (B)"));
        // At rest on the surface where it lies (its centre one unit above it on the flat, up to
        // 1.5 on a slope or across a fold), not far from where it fell.
        const float above = position.y - SurfaceHeight(triangles, position.x, position.z);
        EXPECT_GT(above, 0.8f);
        EXPECT_LT(above, 1.6f);
        EXPECT_LT(std::hypot(position.x - centroid.x, position.z - centroid.z), 5.0f);
        EXPECT_LT(VectorLength(TPhysicsTestWorld::Velocity(drops[t].Body)), 0.5f);
    }
}

namespace {

// BuildTerrain from a package of the test's heightmap into the test's world.
class BuildTerrainTest : public ::testing::Test {
protected:
    void OpenPackage(const TBytes& heightmap) {
        Scratch.Write("test.dat", BuildPackage({{"hm256", ".bmp", "", heightmap}}));
        Package.OpenPackage(Scratch / "test.dat");
    }
    void BuildTerrain(const std::string& fileName) {
        ::BuildTerrain(Physics.World, Package, fileName, TerrainTriangles, TerrainBody);
    }

    TPhysicsTestWorld Physics;
    TScratchFolder Scratch;
    TVirtualFileSystem Package;
    TTerrainVertices TerrainTriangles;
    NewtonBody* TerrainBody = nullptr;
};

} // namespace

TEST_F(BuildTerrainTest, ReadsTheHeightmapFromThePackageInEitherRowOrder) {
    // 4 x 3 grey levels, top row first, written as a 24-bit bitmap (bottom row first) by
    // ImageMagick; then the same picture stored top row first (negative height).
    const int levels[3][4] = {{0, 10, 20, 30}, {40, 50, 60, 70}, {200, 210, 220, 255}};
    TBytes grey;
    for (const auto& row : levels)
        for (int level : row)
            grey.push_back(static_cast<std::uint8_t>(level));
    Scratch.Write("grey.raw", grey);
    ASSERT_TRUE(Convert("-size 4x3 -depth 8 'gray:" + (Scratch / "grey.raw").string() +
                        "' -type TrueColor 'BMP3:" + (Scratch / "hm.bmp").string() + "'"));
    const TBytes bottomUp = FileContents(Scratch / "hm.bmp");
    ASSERT_EQ(ReadLE32(&bottomUp[28]) & 0xFFFF, 24u) << "a 24-bit bitmap";
    const std::uint32_t dataOffset = ReadLE32(&bottomUp[10]);
    TBytes topDown = bottomUp;
    const std::size_t stride = 12; // 4 pixels of 3 bytes, already a multiple of 4
    for (int row = 0; row < 3; ++row)
        std::copy_n(&bottomUp[dataOffset + std::size_t(2 - row) * stride], stride,
                    &topDown[dataOffset + std::size_t(row) * stride]);
    PutLE32(topDown, 22, static_cast<std::uint32_t>(-3));

    const TTerrainVertices expected =
        BuildTerrainTriangles(GreyPicture(4, 3, [&](int px, int pz) { return levels[pz][px]; }));
    for (const TBytes& file : {bottomUp, topDown}) {
        OpenPackage(file);
        BuildTerrain("hm256.bmp");
        ASSERT_EQ(TerrainTriangles.size(), expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i) {
            SCOPED_TRACE(i);
            ExpectVertex(TerrainTriangles[i], expected[i]);
        }
        ASSERT_NE(TerrainBody, nullptr);
        EXPECT_EQ(CollisionFaces(TerrainBody).size(), expected.size() / 3);
        EXPECT_EQ(NewtonBodyGetMaterialGroupID(TerrainBody), NewtonMaterialGetDefaultGroupID(Physics.World));
        EXPECT_EQ(NewtonBodyGetUserData(TerrainBody), nullptr);
    }
}

TEST_F(BuildTerrainTest, APictureOneRowHighGivesNoTrianglesAndAnEmptyBody) {
    ASSERT_TRUE(Convert("-size 5x1 xc:gray50 -type TrueColor 'BMP3:" + (Scratch / "row.bmp").string() + "'"));
    OpenPackage(FileContents(Scratch / "row.bmp"));
    BuildTerrain("hm256.bmp");
    EXPECT_TRUE(TerrainTriangles.empty());
    ASSERT_NE(TerrainBody, nullptr);
    EXPECT_TRUE(CollisionFaces(TerrainBody).empty());
}

TEST_F(BuildTerrainTest, AMissingOrBrokenHeightmapIsAnErrorNamingIt) {
    const TTerrainVertices before = {{1, 2, 3, 4, 5}, {1, 2, 3, 4, 5}, {1, 2, 3, 4, 5}};
    for (const TBytes& file : {TBytes{'B', 'M', 1, 2, 3}, TBytes{}}) {
        OpenPackage(file);
        TerrainTriangles = before;
        // The second package has the entry under another name: the decoder sees no bytes.
        const std::string name = file.empty() ? "hm512.bmp" : "hm256.bmp";
        try {
            BuildTerrain(name);
            ADD_FAILURE() << "built a terrain from " << name;
        } catch (const EImageError& error) {
            EXPECT_EQ(std::string(error.what()).rfind(name + ": ", 0), 0u) << error.what();
        }
        EXPECT_EQ(TerrainTriangles.size(), before.size());
        EXPECT_EQ(TerrainBody, nullptr);
    }
}
