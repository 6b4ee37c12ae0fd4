// The connectivity searches as first written, one by one: every index against every vertex,
// every backward edge against every record. Tests compare the fast forms with them and the
// benchmark measures against them.
#pragma once

#include "render/glConnectivity.h"

inline void WeldOneByOne(TTriangleList& triangles, const TVertexArray& vertices) {
    for (TTriangleIndices& triangle : triangles)
        for (std::int32_t& index : triangle)
            index = FindMatchingVertex(vertices[index], vertices);
}

inline void EdgesOneByOne(const TTriangleList& triangles, TEdgeList& edges) {
    edges.clear();
    for (std::size_t j = 0; j < triangles.size(); ++j)
        for (int k = 0; k < 3; ++k) {
            const std::int32_t a = triangles[j][k], b = triangles[j][(k + 1) % 3];
            if (a < b)
                edges.push_back({a, b, static_cast<std::int32_t>(j), -1});
        }
    for (std::size_t j = 0; j < triangles.size(); ++j)
        for (int k = 0; k < 3; ++k) {
            const std::int32_t a = triangles[j][k], b = triangles[j][(k + 1) % 3];
            if (b >= a)
                continue;
            for (TEdge& edge : edges)
                if (edge.V0 == b && edge.V1 == a && edge.Face1 == -1) {
                    edge.Face1 = static_cast<std::int32_t>(j);
                    break;
                }
        }
}
