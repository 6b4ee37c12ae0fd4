// Mesh connectivity for shadow volumes: triangle indices welded by vertex position, and the
// list of edges with the two triangles that share each one. A silhouette is searched along
// these edges; an edge that lacks its second triangle makes a volume open.
#pragma once

#include "base/glMath.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

using TVertexArray = std::vector<TVector4f>;          // homogeneous vertices
using TIndexArray = std::vector<std::uint32_t>;       // three indices per triangle
using TTriangleIndices = std::array<std::int32_t, 3>; // one triangle's vertex indices in winding order
using TTriangleList = std::vector<TTriangleIndices>;

// An edge with V0 < V1. Face0 is the triangle in which it runs from V0 to V1; Face1 the one in
// which it runs from V1 to V0, or -1 while there is none.
struct TEdge {
    std::int32_t V0, V1;
    std::int32_t Face0, Face1;
};
using TEdgeList = std::vector<TEdge>;

// Vertices closer than this in every component (x, y, z and w) are the same point.
constexpr float WeldTolerance = 0.0001f;

// The smallest index j with VerticesNearlyEqual(v, vertices[j], WeldTolerance); 0 if none
// (a vertex with a NaN or infinite component matches nothing).
std::int32_t FindMatchingVertex(const TVector4f& v, const TVertexArray& vertices);

// Replaces every index by FindMatchingVertex(vertices[index], vertices), so that vertices a
// mesh duplicates at one position (texture seams, split normals) become one. Indices outside
// `vertices` are left as they are. Runs in about linear time (a spatial hash), with exactly the
// result of the one-by-one search.
void WeldTriangleIndices(TTriangleList& triangles, const TVertexArray& vertices);

// Builds `edges` from the triangles in order: first one record per triangle edge that runs from
// the smaller to the larger index, (smaller, larger, triangle, -1); then each edge that runs
// from the larger to the smaller index fills Face1 of the first record of that pair still
// without one. In a closed, consistently wound mesh every record gets both faces; an edge used
// twice in one direction, or once, keeps Face1 = -1. Edges whose two indices are equal
// (triangles collapsed by welding) are not edges and get no record.
void BuildEdgeList(const TTriangleList& triangles, TEdgeList& edges);

// Open edges of a mesh after BuildEdgeList: records without a second face, plus edge
// traversals from the larger to the smaller index that found no record to pair with (which
// BuildEdgeList cannot record). A closed, consistently wound mesh has none.
std::size_t CountOpenEdges(const TTriangleList& triangles, const TEdgeList& edges);

// Open edges of a mesh given as positions and triangles, after welding (w = 0 for every
// vertex, as shadow volumes hold them). Indices must lie inside `positions`.
std::size_t CountMeshOpenEdges(const std::vector<TVector3f>& positions, const TTriangleList& triangles);
