// The terrain octree: bounds, leaf and depth limits, triangles copied into every octant they
// touch, empty octants, the whole terrain covered, and the draw rules (frustum, distance,
// compile on the first visit) through counting list calls instead of OpenGL.
#include "render/glOctree.h"

#include "tools/HeightmapGenerator.h"

#include <gtest/gtest.h>

#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include <algorithm>
#include <map>
#include <set>

namespace {

// The limits the trees are built and drawn with, as loading sets them; tests change them.
class OctreeTest : public ::testing::Test {
protected:
    std::uint32_t OctreeMaxDepth = 8;
    float OctreeDrawDistance = ::OctreeDrawDistance;

    // A flat strip of triangles, each 1 x 1 in x and z at height y, side by side along x from x0.
    static TTerrainVertices Strip(int count, float x0 = 0.0f, float y = 0.0f) {
        TTerrainVertices vertices;
        for (int i = 0; i < count; ++i) {
            const float x = x0 + static_cast<float>(i);
            vertices.push_back({x, y, 0, 0, 0});
            vertices.push_back({x + 1, y, 0, 0, 0});
            vertices.push_back({x, y, 1, 0, 0});
        }
        return vertices;
    }
    void Build(TOctree& tree, const TTerrainVertices& vertices) {
        tree.OctreeMaxDepth = OctreeMaxDepth;
        tree.ComputeBounds(vertices);
        tree.Build(vertices.data(), vertices.size(), tree.Center, tree.Width);
        EXPECT_EQ(tree.OctreeDepth, 0u);
    }
    static std::vector<const TOctree*> Leaves(const TOctree& node, int depth = 0,
                                              std::vector<int>* depths = nullptr) {
        if (!node.Subdivided) {
            if (depths != nullptr)
                depths->push_back(depth);
            return {&node};
        }
        std::vector<const TOctree*> leaves;
        for (const auto& child : node.Children)
            if (child)
                for (const TOctree* leaf : Leaves(*child, depth + 1, depths))
                    leaves.push_back(leaf);
        return leaves;
    }
};

TMatrix4f FromGlm(const glm::mat4& m) {
    TMatrix4f result;
    std::copy_n(glm::value_ptr(m), 16, result.data());
    return result;
}

bool SameVertex(const TTerrainVertex& a, const TTerrainVertex& b) {
    return a.x == b.x && a.y == b.y && a.z == b.z && a.u == b.u && a.v == b.v;
}

} // namespace

TEST_F(OctreeTest, ComputeBoundsIsTheMeanAndTwiceTheLargestSpread) {
    TOctree tree;
    // Around (10, 20, 30): 50 units either way in x and y, 5 in z; (60, ...) counts twice.
    const TTerrainVertices vertices = {{-40, 20, 30, 0, 0}, {60, 20, 30, 0, 0}, {10, -30, 25, 0, 0},
                                       {10, 70, 35, 0, 0},  {60, 20, 30, 0, 0}, {-40, 20, 30, 0, 0}};
    tree.ComputeBounds(vertices);
    EXPECT_FLOAT_EQ(tree.Center.x, 10.0f);
    EXPECT_FLOAT_EQ(tree.Center.y, 20.0f);
    EXPECT_FLOAT_EQ(tree.Center.z, 30.0f);
    EXPECT_FLOAT_EQ(tree.Width, 100.0f);
    // Up to 100 units from the mean in x and y, 10 in z.
    const TTerrainVertices spread = {{-100, -100, -10, 0, 0}, {100, 100, 10, 0, 0}, {0, 0, 0, 0, 0}};
    tree.ComputeBounds(spread);
    EXPECT_FLOAT_EQ(tree.Width, 200.0f);
    tree.ComputeBounds({});
    EXPECT_FLOAT_EQ(tree.Width, 200.0f) << "an empty list changes nothing";
}

TEST_F(OctreeTest, LeafLimitAndDepthLimit) {
    struct TCase {
        int Triangles;
        std::uint32_t MaxDepth;
        bool Split;
    };
    const TCase cases[] = {{512, 8, false}, {513, 8, true}, {1, 8, false}, {5000, 0, false}, {5000, 1, true}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.Triangles) + " triangles, depth limit " + std::to_string(c.MaxDepth));
        OctreeMaxDepth = c.MaxDepth;
        TOctree tree;
        Build(tree, Strip(c.Triangles));
        EXPECT_EQ(tree.Subdivided, c.Split);
        if (!c.Split) {
            EXPECT_EQ(tree.TriangleCount, c.Triangles);
            EXPECT_EQ(tree.Vertices.size(), static_cast<std::size_t>(c.Triangles) * 3);
        } else {
            EXPECT_EQ(tree.TriangleCount, 0);
            EXPECT_TRUE(tree.Vertices.empty());
        }
        // With the limit 1 the children are leaves however many triangles they hold.
        std::vector<int> depths;
        const auto leaves = Leaves(tree, 0, &depths);
        for (int depth : depths)
            EXPECT_LE(static_cast<std::uint32_t>(depth), c.MaxDepth);
        if (c.MaxDepth == 1) {
            EXPECT_GT(leaves.front()->TriangleCount, 512);
        }
    }
}

TEST_F(OctreeTest, TrianglesAreCopiedIntoEveryOctantTheyTouch) {
    // Root centre (0, 0, 0), width 8. 513 small triangles deep in the lower octants 4, 5 and 6
    // (171 each) make the root split, plus two triangles of interest.
    TTerrainVertices vertices;
    for (int i = 0; i < 513; ++i) {
        const float x = (i % 3 == 2 ? 2.0f : -3.0f) + 0.001f * static_cast<float>(i);
        const float z = i % 3 == 0 ? 2.0f : -3.0f;
        vertices.push_back({x, -3, z, 0, 0});
        vertices.push_back({x, -3, z + 0.1f, 0, 0});
        vertices.push_back({x, -2.9f, z, 0, 0});
    }
    const TTerrainVertices crossing = {{-1, 1, 1, 0.25f, 0}, {1, 1, 1, 0.5f, 0}, {1, 2, 2, 0.75f, 0}};
    // One corner at the centre: every octant.
    const TTerrainVertices central = {{0, 0, 0, 0.1f, 0.9f}, {3, 3, 3, 0, 0}, {3, 3.5f, 3, 0, 0}};
    vertices.insert(vertices.end(), crossing.begin(), crossing.end());
    vertices.insert(vertices.end(), central.begin(), central.end());

    TOctree tree;
    tree.OctreeMaxDepth = OctreeMaxDepth;
    tree.Build(vertices.data(), vertices.size(), TTerrainVertex{0, 0, 0, 0, 0}, 8.0f);
    ASSERT_TRUE(tree.Subdivided);
    const auto holds = [](const TOctree& node, const TTerrainVertices& triangle) {
        for (std::size_t i = 0; i + 3 <= node.Vertices.size(); i += 3)
            if (SameVertex(node.Vertices[i], triangle[0]) && SameVertex(node.Vertices[i + 1], triangle[1]) &&
                SameVertex(node.Vertices[i + 2], triangle[2]))
                return true;
        return false;
    };
    for (int k = 0; k < 8; ++k) {
        SCOPED_TRACE(k);
        ASSERT_TRUE(tree.Children[std::size_t(k)]) << "the central triangle reaches every octant";
        const TOctree& child = *tree.Children[std::size_t(k)];
        EXPECT_FALSE(child.Subdivided);
        EXPECT_TRUE(holds(child, central));
        EXPECT_EQ(holds(child, crossing), k == 0 || k == 3);
        EXPECT_FLOAT_EQ(child.Width, 4.0f);
        const TTerrainVertex centre = tree.ChildCenter(k);
        EXPECT_EQ(child.Center.x, centre.x);
        // Octant centres: a quarter of the width from the parent's, on the octant's side.
        const bool upper = k < 4, positiveX = k == 2 || k == 3 || k == 6 || k == 7,
                   positiveZ = k == 0 || k == 3 || k == 4 || k == 7;
        EXPECT_EQ(centre.x, positiveX ? 2.0f : -2.0f);
        EXPECT_EQ(centre.y, upper ? 2.0f : -2.0f);
        EXPECT_EQ(centre.z, positiveZ ? 2.0f : -2.0f);
    }
    // Octant 5 holds its fillers (triangles 1, 4, 7, ...) in source order, then the central one.
    const TOctree& lowest = *tree.Children[5];
    ASSERT_EQ(lowest.TriangleCount, 171 + 1);
    EXPECT_EQ(lowest.Vertices[0].x, vertices[3].x);
    EXPECT_EQ(lowest.Vertices[3].x, vertices[12].x);
}

TEST_F(OctreeTest, OctantsWithoutTrianglesHaveNoChild) {
    // 600 flat triangles below the centre: the four upper octants stay empty.
    TOctree tree;
    const TTerrainVertices strip = Strip(600, -300.0f, -1.0f);
    tree.OctreeMaxDepth = OctreeMaxDepth;
    tree.Build(strip.data(), strip.size(), TTerrainVertex{0, 0, 0, 0, 0}, 1024.0f);
    ASSERT_TRUE(tree.Subdivided);
    for (int k = 0; k < 4; ++k)
        EXPECT_FALSE(tree.Children[std::size_t(k)]) << k;
    EXPECT_TRUE(tree.Children[4]);
    EXPECT_TRUE(tree.Children[5]);
}

TEST_F(OctreeTest, TheGeneratedTerrainIsCoveredByLeavesWithinTheLimits) {
    const THeightmap heightmap = GenerateHeightmap();
    TDecodedImage picture;
    picture.Width = picture.Height = HeightmapSize;
    for (int row = HeightmapSize - 1; row >= 0; --row) // bottom row first
        for (int column = 0; column < HeightmapSize; ++column)
            picture.Pixels.insert(picture.Pixels.end(), 3,
                                  static_cast<std::uint8_t>(heightmap.Level(column, row)));
    const TTerrainVertices terrain = BuildTerrainTriangles(picture);
    TOctree tree;
    Build(tree, terrain);

    std::vector<int> depths;
    const auto leaves = Leaves(tree, 0, &depths);
    using TTriangleKey = std::array<float, 9>;
    const auto key = [](const TTerrainVertex* corners) {
        return TTriangleKey{corners[0].x, corners[0].y, corners[0].z, corners[1].x, corners[1].y,
                            corners[1].z, corners[2].x, corners[2].y, corners[2].z};
    };
    std::set<TTriangleKey> covered;
    std::size_t stored = 0;
    for (std::size_t i = 0; i < leaves.size(); ++i) {
        const TOctree& leaf = *leaves[i];
        EXPECT_TRUE(leaf.TriangleCount <= 512 || depths[i] == 8) << i;
        EXPECT_GT(leaf.TriangleCount, 0) << i;
        for (std::size_t v = 0; v + 3 <= leaf.Vertices.size(); v += 3)
            covered.insert(key(&leaf.Vertices[v]));
        stored += static_cast<std::size_t>(leaf.TriangleCount);
    }
    // Every triangle is in some leaf, and copies along the dividing planes stay few.
    std::set<TTriangleKey> expected;
    for (std::size_t v = 0; v < terrain.size(); v += 3)
        expected.insert(key(&terrain[v]));
    EXPECT_EQ(covered, expected);
    // (943 leaves hold 162,090 copies of the 130,050 triangles.)
    EXPECT_LT(static_cast<double>(stored), 1.3 * static_cast<double>(terrain.size() / 3));
}

namespace {

// Counting list calls: lists are numbered from 1 as they are compiled.
struct TListCounts {
    std::map<std::uint32_t, int> Calls; // by list
    std::vector<const TOctree*> Compiled;
    std::vector<std::uint32_t> Deleted; // in the order the leaves freed them
};
TListCounts Counts;

const TOctreeListCalls CountingLists{
    [](std::uint32_t list) { return list != 0 && list <= Counts.Compiled.size(); },
    [](const TOctree& leaf) {
        Counts.Compiled.push_back(&leaf);
        return static_cast<std::uint32_t>(Counts.Compiled.size());
    },
    [](std::uint32_t list) { ++Counts.Calls[list]; },
    [](std::uint32_t list) { Counts.Deleted.push_back(list); },
};

// The cube |x|, |y|, |z| <= 5000 (an orthographic projection, no camera).
TFrustum Cube5000() {
    TFrustum frustum;
    frustum.UpdateFromMatrices(FromGlm(glm::ortho(-5000.0f, 5000.0f, -5000.0f, 5000.0f, -5000.0f, 5000.0f)),
                               MatrixIdentity());
    return frustum;
}

std::unique_ptr<TOctree> Leaf(TVector3f centre, float width, int triangles) {
    auto leaf = std::make_unique<TOctree>();
    leaf->Center = {centre.x, centre.y, centre.z, 0, 0};
    leaf->Width = width;
    leaf->TriangleCount = triangles;
    leaf->Vertices.resize(static_cast<std::size_t>(triangles) * 3);
    return leaf;
}

class OctreeDrawTest : public OctreeTest {
protected:
    void SetUp() override {
        OctreeTest::SetUp();
        Counts = {};
        // A root of width 1000 at the origin with two leaves, an empty slot and a leaf without
        // triangles, and an inner node at x = 7000 (outside the frustum) with one leaf.
        Root.Subdivided = true;
        Root.Width = 1000.0f;
        Root.Children[0] = Leaf({-250, 250, 250}, 500, 10);
        Root.Children[3] = Leaf({250, 250, 250}, 500, 7);
        Root.Children[6] = Leaf({250, -250, -250}, 500, 0);
        auto outside = std::make_unique<TOctree>();
        outside->Subdivided = true;
        outside->Center = {7000, 0, 0, 0, 0};
        outside->Width = 500.0f;
        outside->Children[1] = Leaf({6900, 100, -100}, 250, 5);
        Root.Children[7] = std::move(outside);
    }
    std::int64_t Draw(const TVector3f& target = {0, 0, 0}) {
        return TOctree::Draw(&Root, Frustum, target, CountingLists, OctreeDrawDistance);
    }

    TOctree Root;
    const TFrustum Frustum = Cube5000();
};

} // namespace

TEST_F(OctreeDrawTest, AFirstVisitCompilesWithoutDrawingLaterVisitsCallTheList) {
    EXPECT_EQ(Draw(), 0);
    ASSERT_EQ(Counts.Compiled.size(), 2u); // the leaves with triangles in view
    EXPECT_EQ(Counts.Compiled[0], Root.Children[0].get());
    EXPECT_EQ(Counts.Compiled[1], Root.Children[3].get());
    EXPECT_TRUE(Counts.Calls.empty());
    EXPECT_EQ(Root.Children[0]->DisplayList, 1u);
    EXPECT_EQ(Root.Children[6]->DisplayList, 0u) << "a leaf without triangles gets no list";

    EXPECT_EQ(Draw(), 17);
    EXPECT_EQ(Draw(), 17);
    EXPECT_EQ(Counts.Compiled.size(), 2u);
    EXPECT_EQ(Counts.Calls, (std::map<std::uint32_t, int>{{1, 2}, {2, 2}}));

    // A list that is no longer valid (its context went) is compiled again, not called.
    Root.Children[3]->DisplayList = 99;
    EXPECT_EQ(Draw(), 10);
    EXPECT_EQ(Counts.Compiled.size(), 3u);
    EXPECT_EQ(Root.Children[3]->DisplayList, 3u);
}

TEST_F(OctreeDrawTest, LeavesFartherThanTheDrawDistanceFromTheTargetAreSkipped) {
    // The leaf at (-250, 250, 250): 2048 units away along x is drawn, 2048.01 is not.
    struct TCase {
        float Distance;
        bool Drawn;
    };
    for (const TCase c : {TCase{2048.0f, true}, TCase{2048.01f, false}}) {
        SCOPED_TRACE(c.Distance);
        Counts = {};
        for (auto& child : Root.Children)
            if (child)
                child->DisplayList = 0;
        // The other leaf is 500 units farther along x still.
        const TVector3f target{-250.0f - c.Distance, 250.0f, 250.0f};
        Draw(target);
        EXPECT_EQ(Counts.Compiled.size(), c.Drawn ? 1u : 0u);
        EXPECT_EQ(Draw(target), c.Drawn ? 10 : 0);
    }
    // The distance is a leaf's rule: the root's centre lies far from a target near a leaf.
    OctreeDrawDistance = 100.0f;
    Counts = {};
    Draw({260, 250, 250});
    Draw({260, 250, 250});
    EXPECT_EQ(Counts.Calls, (std::map<std::uint32_t, int>{{1, 1}}));
    EXPECT_EQ(Counts.Compiled.front(), Root.Children[3].get());
}

TEST_F(OctreeDrawTest, EachLeafFreesTheListItCompiledWhenItGoes) {
    Draw();
    ASSERT_EQ(Counts.Compiled.size(), 2u);
    EXPECT_TRUE(Counts.Deleted.empty());
    // A leaf freed alone frees its own list; the rest go with the root, each list once, and a
    // leaf that never compiled one frees nothing.
    Root.Children[3].reset();
    EXPECT_EQ(Counts.Deleted, std::vector<std::uint32_t>{2});
    Root.Children = {};
    EXPECT_EQ(Counts.Deleted, (std::vector<std::uint32_t>{2, 1}));
}

TEST_F(OctreeDrawTest, ACubeOutsideTheFrustumSkipsItsWholeSubtree) {
    // The outer node's leaf would be in view on its own, but its parent's cube is not.
    Root.Children[7]->Children[1]->Center = {0, 0, 0, 0, 0};
    Draw();
    for (const TOctree* compiled : Counts.Compiled)
        EXPECT_NE(compiled, Root.Children[7]->Children[1].get());
    // A root outside the frustum draws nothing; an empty tree neither.
    Root.Center = {0, 9000, 0, 0, 0};
    Counts = {};
    EXPECT_EQ(Draw(), 0);
    EXPECT_TRUE(Counts.Compiled.empty());
    EXPECT_EQ(TOctree::Draw(nullptr, Frustum, {0, 0, 0}, CountingLists), 0);
}
