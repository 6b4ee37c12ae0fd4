// The terrain octree: built once from the terrain's triangle list, it splits the terrain into
// cubes until a cube holds few enough triangles or a depth limit is reached. Each leaf keeps a
// copy of its triangles and draws them from a display list compiled the first time the leaf
// is due to be drawn. Drawing skips every cube outside the view frustum and every leaf whose
// centre is too far from the point the camera looks at.
//
// Building needs no OpenGL; drawing reaches the display lists through TOctreeListCalls, so the
// draw rules can be exercised without a context. Each leaf owns the list it compiled.
#pragma once

#include "physics/Terrain.h"
#include "render/glFrustum.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class TOctree;

// Leaves whose centre is farther than this from the camera target are not drawn (world units).
constexpr float OctreeDrawDistance = 2048.0f;

// One flag per triangle of a node being split: does the triangle touch an octant?
using TBoolArray = std::vector<std::uint8_t>;

// How drawing reaches the leaves' display lists: OpenGL's in the program, counters in tests.
struct TOctreeListCalls {
    bool (*IsList)(std::uint32_t list);
    // Compiles a new list holding the leaf's triangles, without drawing them; returns its name.
    std::uint32_t (*Compile)(const TOctree& leaf);
    void (*Call)(std::uint32_t list);
    // Frees a leaf's list when the leaf goes; null: the lists are left alone.
    void (*Delete)(std::uint32_t list) = nullptr;
};
extern const TOctreeListCalls GLOctreeLists;

class TOctree {
public:
    TOctree() = default;
    // Frees the leaf's display list through the calls that compiled it (the context must still
    // be current then); the children go with the node.
    ~TOctree();
    TOctree(const TOctree&) = delete;
    TOctree& operator=(const TOctree&) = delete;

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
    // `drawDistance` from `target`. A leaf's first visit compiles its list without drawing
    // it; later visits call the list. Returns the number of triangles drawn.
    static std::int64_t Draw(TOctree* node, const TFrustum& frustum, const TVector3f& target,
                             const TOctreeListCalls& lists = GLOctreeLists,
                             float drawDistance = OctreeDrawDistance);

    // The build's limits, set on the root before Build; children take them over.
    std::uint32_t OctreeMaxTriangles = 512; // a node with at most this many triangles becomes a leaf
    // A node at this depth becomes a leaf (the root is depth 0). 0 until the loading sequence
    // sets it before building, so a tree built before that is one root leaf.
    std::uint32_t OctreeMaxDepth = 0;
    std::uint32_t OctreeDepth = 0; // this node's depth: 0 for the root

    bool Subdivided = false;                          // an inner node: children and no triangles of its own
    float Width = 0.0f;                               // edge length of the node's cube
    std::int32_t TriangleCount = 0;                   // triangles of a leaf; 0 in an inner node
    TTerrainVertex Center{};                          // centre of the cube; u and v unused
    std::array<std::unique_ptr<TOctree>, 8> Children; // empty where an octant holds no triangle
    TTerrainVertices Vertices;                        // a leaf's triangles, in the order of the source list
    std::uint32_t DisplayList = 0;                    // the leaf's compiled list; 0 until first drawn

private:
    void (*DeleteList_)(std::uint32_t list) = nullptr; // how DisplayList is freed
};
