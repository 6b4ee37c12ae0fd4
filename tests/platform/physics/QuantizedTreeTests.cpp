// The tree collision's search tree against Bullet's own quantized build of the same triangles:
// node for node the same tree, so searches report the same triangles in the same order and
// the simulation does not change with the faster build. Bullet itself is the reference here,
// which is why this test, alone outside the physics layer, includes it.
#include "platform/physics/QuantizedTree.h"

#include <BulletCollision/CollisionShapes/btBvhTriangleMeshShape.h>
#include <BulletCollision/CollisionShapes/btTriangleIndexVertexArray.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace {

struct TSoup {
    const char* Name;
    std::vector<float> Corners; // three floats per corner, three corners per triangle
};

void AddTriangle(TSoup& soup, const btVector3& a, const btVector3& b, const btVector3& c) {
    for (const btVector3& v : {a, b, c})
        soup.Corners.insert(soup.Corners.end(), {v.x(), v.y(), v.z()});
}

// A heightmap terrain like the demo's (255 x 255 cells, 130,050 triangles): 10-unit cells, heights in steps of 0.75, hills, a ramp
// and level ground, where many triangles share a centre height and have no vertical extent.
TSoup Terrain(int cells) {
    TSoup soup{"terrain", {}};
    auto height = [](int x, int z) {
        float level = 110.0f + 45.0f * std::sin(float(x) * 0.05f) * std::cos(float(z) * 0.043f);
        if (x < 40 && z < 40)
            level = 195.0f; // a level plateau
        return std::floor(level) * 0.75f - 150.0f;
    };
    auto vertex = [&](int x, int z) {
        return btVector3(float(x - cells / 2) * 10.0f, height(x, z), float(z - cells / 2) * 10.0f);
    };
    for (int x = 0; x < cells; ++x)
        for (int z = 0; z < cells; ++z) {
            AddTriangle(soup, vertex(x, z), vertex(x, z + 1), vertex(x + 1, z));
            AddTriangle(soup, vertex(x + 1, z), vertex(x, z + 1), vertex(x + 1, z + 1));
        }
    return soup;
}

// Random triangles of all sizes, some repeated and some without extent along an axis.
TSoup RandomSoup(int count) {
    TSoup soup{"random soup", {}};
    std::mt19937 random(7);
    std::uniform_real_distribution<float> place(-500.0f, 500.0f), size(0.0f, 40.0f);
    for (int i = 0; i < count; ++i) {
        const btVector3 a(place(random), place(random) * 0.1f, place(random));
        btVector3 b = a + btVector3(size(random), size(random), size(random));
        btVector3 c = a + btVector3(size(random), 0, size(random));
        if (i % 7 == 0)
            b.setY(a.y()), c.setY(a.y()); // level
        AddTriangle(soup, a, b, c);
        if (i % 11 == 0)
            AddTriangle(soup, a, b, c); // the same triangle twice
    }
    return soup;
}

TSoup FirstTriangles(const TSoup& soup, int count, const char* name) {
    return {name, std::vector<float>(soup.Corners.begin(), soup.Corners.begin() + 9 * count)};
}

TEST(QuantizedTree, IsBulletsOwnTreeNodeForNode) {
    const TSoup random = RandomSoup(6000);
    const std::vector<TSoup> soups = {Terrain(255), random, FirstTriangles(random, 1, "one triangle"),
                                      FirstTriangles(random, 2, "two triangles"),
                                      FirstTriangles(random, 3, "three triangles")};
    for (const TSoup& soup : soups) {
        SCOPED_TRACE(soup.Name);
        const int triangles = int(soup.Corners.size() / 9);
        std::vector<int> indices(size_t(3 * triangles));
        for (size_t i = 0; i < indices.size(); ++i)
            indices[i] = int(i);
        std::vector<float> corners = soup.Corners;
        btTriangleIndexVertexArray mesh(triangles, indices.data(), 3 * int(sizeof(int)), int(corners.size() / 3),
                                        corners.data(), 3 * int(sizeof(float)));
        btBvhTriangleMeshShape shape(&mesh, true, false); // its box, without a tree
        btOptimizedBvh bullet;
        bullet.build(&mesh, true, shape.getLocalAabbMin(), shape.getLocalAabbMax());
        const std::unique_ptr<btOptimizedBvh> ours =
            BuildQuantizedTree(mesh, shape.getLocalAabbMin(), shape.getLocalAabbMax());

        // Boxes and the index or escape, field by field (a subtree header's padding is never
        // written, by either build).
        auto sameBox = [](const auto& a, const auto& b) {
            return std::equal(a.m_quantizedAabbMin, a.m_quantizedAabbMin + 3, b.m_quantizedAabbMin) &&
                   std::equal(a.m_quantizedAabbMax, a.m_quantizedAabbMax + 3, b.m_quantizedAabbMax);
        };
        const QuantizedNodeArray& expected = bullet.getQuantizedNodeArray();
        const QuantizedNodeArray& actual = ours->getQuantizedNodeArray();
        ASSERT_EQ(actual.size(), expected.size());
        int differing = 0;
        for (int i = 0; i < 2 * triangles - 1; ++i) // a tree of n leaves has 2n - 1 nodes
            differing += !sameBox(actual[i], expected[i]) ||
                         actual[i].m_escapeIndexOrTriangleIndex != expected[i].m_escapeIndexOrTriangleIndex;
        EXPECT_EQ(differing, 0) << "of " << 2 * triangles - 1 << " nodes";

        const BvhSubtreeInfoArray& expectedHeaders = bullet.getSubtreeInfoArray();
        const BvhSubtreeInfoArray& actualHeaders = ours->getSubtreeInfoArray();
        ASSERT_EQ(actualHeaders.size(), expectedHeaders.size());
        for (int i = 0; i < expectedHeaders.size(); ++i) {
            EXPECT_TRUE(sameBox(actualHeaders[i], expectedHeaders[i])) << "header " << i;
            EXPECT_EQ(actualHeaders[i].m_rootNodeIndex, expectedHeaders[i].m_rootNodeIndex) << "header " << i;
            EXPECT_EQ(actualHeaders[i].m_subtreeSize, expectedHeaders[i].m_subtreeSize) << "header " << i;
        }
    }
}

} // namespace
