// Welding and edge lists: a cube with split corners, the pairing rules for edges used more
// than twice or in one direction, and the fast welding and pairing checked against the
// one-by-one searches they replace on random meshes.
#include "render/glConnectivity.h"

#include "support/AssetFiles.h"
#include "support/ConnectivityReference.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

namespace {

TVertexArray Homogeneous(const std::vector<TVector3f>& points) {
    TVertexArray vertices;
    for (const TVector3f& p : points)
        vertices.push_back({p.x, p.y, p.z, 0});
    return vertices;
}

TTriangleList Triangles(const TTestMesh& mesh) {
    return TTriangleList(mesh.Faces.begin(), mesh.Faces.end());
}

bool operator==(const TEdge& a, const TEdge& b) {
    return a.V0 == b.V0 && a.V1 == b.V1 && a.Face0 == b.Face0 && a.Face1 == b.Face1;
}

} // namespace

TEST(Connectivity, SplitCubeWeldsIntoAClosedMesh) {
    const TTestMesh cube = CubeMesh("cube", {-1, -1, -1}, {1, 1, 1}, true);
    const TVertexArray vertices = Homogeneous(cube.Vertices);
    TTriangleList triangles = Triangles(cube);
    TEdgeList edges;
    BuildEdgeList(triangles, edges);
    EXPECT_EQ(CountOpenEdges(triangles, edges), 24u); // each face's four sides, before welding

    WeldTriangleIndices(triangles, vertices);
    for (const TTriangleIndices& triangle : triangles)
        for (std::int32_t index : triangle)
            EXPECT_EQ(index, FindMatchingVertex(vertices[index], vertices));
    BuildEdgeList(triangles, edges);
    EXPECT_EQ(edges.size(), 18u); // 12 cube edges and 6 face diagonals
    for (const TEdge& edge : edges) {
        EXPECT_LT(edge.V0, edge.V1);
        EXPECT_NE(edge.Face1, -1);
        EXPECT_NE(edge.Face0, edge.Face1);
    }
    EXPECT_EQ(CountOpenEdges(triangles, edges), 0u);
}

TEST(Connectivity, EdgePairingRules) {
    // Edge 0-1 run forward by triangles 0 and 1, backward by triangle 2: one record each for
    // 0 and 1, the backward run fills the first.
    const TTriangleList shared = {{0, 1, 2}, {0, 1, 3}, {1, 0, 4}};
    TEdgeList edges;
    BuildEdgeList(shared, edges);
    std::vector<TEdge> pair01;
    for (const TEdge& edge : edges)
        if (edge.V0 == 0 && edge.V1 == 1)
            pair01.push_back(edge);
    ASSERT_EQ(pair01.size(), 2u);
    EXPECT_EQ(pair01[0].Face0, 0);
    EXPECT_EQ(pair01[0].Face1, 2);
    EXPECT_EQ(pair01[1].Face0, 1);
    EXPECT_EQ(pair01[1].Face1, -1);

    // One triangle alone: three open sides, one of which (2 -> 0) no record can hold.
    BuildEdgeList({{0, 1, 2}}, edges);
    EXPECT_EQ(edges.size(), 2u);
    EXPECT_EQ(CountOpenEdges({{0, 1, 2}}, edges), 3u);

    // A triangle collapsed by welding has no edge between its equal corners.
    BuildEdgeList({{3, 3, 5}}, edges);
    EXPECT_EQ(edges.size(), 1u);
}

TEST(Connectivity, MatchingIsStrictlyWithinTheTolerance) {
    const TVertexArray vertices = {{1, 2, 3, 0}, {1.00005f, 2, 3, 0}, {1, 2, 3.0002f, 0}};
    EXPECT_EQ(FindMatchingVertex({1.00009f, 2, 3, 0}, vertices), 0);
    EXPECT_EQ(FindMatchingVertex({1.00012f, 2, 3, 0}, vertices), 1);
    EXPECT_EQ(FindMatchingVertex({1, 2, 3.0002f, 0}, vertices), 2);
    EXPECT_EQ(FindMatchingVertex({7, 7, 7, 0}, vertices), 0); // none: 0
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(FindMatchingVertex({nan, 2, 3, 0}, vertices), 0);
    EXPECT_EQ(FindMatchingVertex({1, 2, 3, 1}, vertices), 0); // w differs too: no match, 0
}

TEST(Connectivity, FastWeldingAndPairingEqualTheOneByOneSearches) {
    std::mt19937 random(20240611);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float infinity = std::numeric_limits<float>::infinity();
    for (int round = 0; round < 20; ++round) {
        // Points on a coarse grid, many repeated, nudged by less or more than the tolerance;
        // near cell borders, far out and not finite.
        TVertexArray vertices;
        std::uniform_int_distribution<int> cell(-3, 3);
        std::uniform_real_distribution<float> nudge(-0.00015f, 0.00015f);
        for (int i = 0; i < 300; ++i) {
            TVector4f v{cell(random) * 0.0002f, cell(random) * 0.5f, cell(random) * 1e9f, 0};
            if (random() % 2 == 0)
                v.x += nudge(random);
            if (random() % 50 == 0)
                v.y = random() % 2 ? nan : infinity;
            if (random() % 60 == 0)
                v.z = 3e30f;
            vertices.push_back(v);
        }
        TTriangleList triangles;
        std::uniform_int_distribution<int> index(0, static_cast<int>(vertices.size()) - 1);
        for (int t = 0; t < 400; ++t)
            triangles.push_back({index(random), index(random), index(random)});

        TTriangleList fast = triangles, slow = triangles;
        WeldTriangleIndices(fast, vertices);
        WeldOneByOne(slow, vertices);
        ASSERT_EQ(fast, slow) << "round " << round;

        TEdgeList fastEdges, slowEdges;
        BuildEdgeList(fast, fastEdges);
        EdgesOneByOne(slow, slowEdges);
        ASSERT_EQ(fastEdges.size(), slowEdges.size());
        for (std::size_t e = 0; e < fastEdges.size(); ++e)
            ASSERT_TRUE(fastEdges[e] == slowEdges[e]) << "round " << round << ", edge " << e;
    }
}
