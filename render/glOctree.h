// The terrain octree: built once from the terrain's triangle list, it splits the terrain into
// cubes until a cube holds few enough triangles or a depth limit is reached. Each leaf keeps a
// copy of its triangles and draws them from a display list compiled the first time the leaf
// is due to be drawn. Drawing skips every cube outside the view frustum and every leaf whose
// centre is too far from the point the camera looks at.
//
// Building needs no OpenGL; drawing reaches the display lists through TOctreeListCalls, so the
// draw rules can be exercised without a context.
#pragma once

#include "physics/Terrain.h"
#include "render/glFrustum.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class TOctree;

// A node with at most this many triangles becomes a leaf.
extern std::uint32_t OctreeMaxTriangles; // 512
// A node at this depth becomes a leaf (the root is depth 0). 0 until the loading sequence
// sets it before building, so a tree built before that is one root leaf.
extern std::uint32_t OctreeMaxDepth;
// The depth of the node being built; 0 whenever no build is running.
extern std::uint32_t OctreeDepth;
// Leaves whose centre is farther than this from the camera target are not drawn (world units).
extern float OctreeDrawDistance; // 2048

// One flag per triangle of a node being split: does the triangle touch an octant?
using TBoolArray = std::vector<std::uint8_t>;

// How drawing reaches the leaves' display lists: OpenGL's in the program, counters in tests.
struct TOctreeListCalls {
    bool (*IsList)(std::uint32_t list);
    // Compiles a new list holding the leaf's triangles, without drawing them; returns its name.
    std::uint32_t (*Compile)(const TOctree& leaf);
    void (*Call)(std::uint32_t list);
};
extern const TOctreeListCalls GLOctreeLists;

class TOctree {
public:
    // Centre and width from the mean and spread of the vertices' positions (every triangle
    // corner counts once); an empty list changes nothing.
    void ComputeBounds(const TTerrainVertices& vertices);

    // Builds this node, and below it the subtree, over the first `count` vertices (whole
    // triangles), as the cube of the given centre (x, y, z) and edge length.
    void Build(const TTerrainVertex* vertices, std::size_t count, const TTerrainVertex& center, float width);

    // The centre of octant k (0..7) of this node.
    TTerrainVertex ChildCenter(int k) const;

    // Builds child k from the `triangleCount` triangles flagged in `flags` (in source order);
    // no child when there are none.
    void BuildChild(int k, std::int64_t triangleCount, const TTerrainVertex* vertices, std::size_t count,
                    const TBoolArray& flags);

    // Makes this node a leaf holding a copy of the vertices.
    void StoreLeaf(const TTerrainVertex* vertices, std::size_t count);

    // Draws the subtree rooted at `node` (nothing for null): cubes outside the frustum are
    // skipped with everything below them, and so are leaves whose centre lies farther than
    // OctreeDrawDistance from `target`. A leaf's first visit compiles its list without drawing
    // it; later visits call the list. Returns the number of triangles drawn.
    static std::int64_t Draw(TOctree* node, const TFrustum& frustum, const TVector3f& target,
                             const TOctreeListCalls& lists = GLOctreeLists);

    bool Subdivided = false;                          // an inner node: children and no triangles of its own
    float Width = 0.0f;                               // edge length of the node's cube
    std::int32_t TriangleCount = 0;                   // triangles of a leaf; 0 in an inner node
    TTerrainVertex Center{};                          // centre of the cube; u and v unused
    std::array<std::unique_ptr<TOctree>, 8> Children; // empty where an octant holds no triangle
    TTerrainVertices Vertices;                        // a leaf's triangles, in the order of the source list
    std::uint32_t DisplayList = 0;                    // the leaf's compiled list; 0 until first drawn
};

// The terrain's octree, built by the loading sequence after the terrain and freed first at
// shutdown. Its leaf lists are not deleted: they live as long as the rendering context.
extern TOctree* TerrainOctree;
