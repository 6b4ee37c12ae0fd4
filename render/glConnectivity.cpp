// Welding and edge lists.
#include "render/glConnectivity.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace {

// Cells twice the tolerance wide: two vertices that match lie in the same or neighbouring
// cells in every axis.
constexpr double CellSize = 2.0 * WeldTolerance;
// Beyond this a cell index would not fit 64 bits. (Floats this large that match are equal,
// and only compared among themselves.)
constexpr double LargestHashed = 1e15;

struct TCell {
    std::int64_t x, y, z;
    bool operator==(const TCell&) const = default;
};

struct TCellHash {
    std::size_t operator()(const TCell& c) const {
        std::uint64_t h = static_cast<std::uint64_t>(c.x) * 0x9E3779B97F4A7C15ull;
        h ^= static_cast<std::uint64_t>(c.y) * 0xC2B2AE3D27D4EB4Full + (h << 6) + (h >> 2);
        h ^= static_cast<std::uint64_t>(c.z) * 0x165667B19E3779F9ull + (h << 6) + (h >> 2);
        return static_cast<std::size_t>(h);
    }
};

bool Hashable(const TVector4f& v) {
    return std::fabs(v.x) <= LargestHashed && std::fabs(v.y) <= LargestHashed &&
           std::fabs(v.z) <= LargestHashed;
}

TCell CellOf(const TVector4f& v) {
    return {static_cast<std::int64_t>(std::floor(v.x / CellSize)),
            static_cast<std::int64_t>(std::floor(v.y / CellSize)),
            static_cast<std::int64_t>(std::floor(v.z / CellSize))};
}

std::uint64_t EdgeKey(std::int32_t smaller, std::int32_t larger) {
    return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(smaller)) << 32) |
           static_cast<std::uint32_t>(larger);
}

} // namespace

std::int32_t FindMatchingVertex(const TVector4f& v, const TVertexArray& vertices) {
    for (std::size_t j = 0; j < vertices.size(); ++j)
        if (VerticesNearlyEqual(v, vertices[j], WeldTolerance))
            return static_cast<std::int32_t>(j);
    return 0;
}

void WeldTriangleIndices(TTriangleList& triangles, const TVertexArray& vertices) {
    // Vertices by cell, each cell's list in ascending index order; the rest (NaN, infinite or
    // huge coordinates) in one list.
    std::unordered_map<TCell, std::vector<std::uint32_t>, TCellHash> cells;
    std::vector<std::uint32_t> unhashed;
    for (std::size_t i = 0; i < vertices.size(); ++i) {
        if (Hashable(vertices[i]))
            cells[CellOf(vertices[i])].push_back(static_cast<std::uint32_t>(i));
        else
            unhashed.push_back(static_cast<std::uint32_t>(i));
    }

    // The first match of every vertex: the smallest matching index over the neighbouring cells.
    std::vector<std::int32_t> match(vertices.size());
    for (std::size_t i = 0; i < vertices.size(); ++i) {
        const TVector4f& v = vertices[i];
        std::size_t best = vertices.size();
        auto search = [&](const std::vector<std::uint32_t>& candidates) {
            for (std::uint32_t j : candidates) {
                if (j >= best)
                    break;
                if (VerticesNearlyEqual(v, vertices[j], WeldTolerance)) {
                    best = j;
                    break;
                }
            }
        };
        if (Hashable(v)) {
            const TCell centre = CellOf(v);
            for (std::int64_t dx = -1; dx <= 1; ++dx)
                for (std::int64_t dy = -1; dy <= 1; ++dy)
                    for (std::int64_t dz = -1; dz <= 1; ++dz) {
                        const auto found = cells.find({centre.x + dx, centre.y + dy, centre.z + dz});
                        if (found != cells.end())
                            search(found->second);
                    }
        } else {
            search(unhashed);
        }
        match[i] = best < vertices.size() ? static_cast<std::int32_t>(best) : 0;
    }

    for (TTriangleIndices& triangle : triangles)
        for (std::int32_t& index : triangle)
            if (index >= 0 && static_cast<std::size_t>(index) < vertices.size())
                index = match[index];
}

void BuildEdgeList(const TTriangleList& triangles, TEdgeList& edges) {
    edges.clear();
    edges.reserve(triangles.size() * 3);
    for (std::size_t j = 0; j < triangles.size(); ++j)
        for (int k = 0; k < 3; ++k) {
            const std::int32_t a = triangles[j][k], b = triangles[j][(k + 1) % 3];
            if (a < b)
                edges.push_back({a, b, static_cast<std::int32_t>(j), -1});
        }

    // Records sorted by vertex pair, in list order within a pair; the records of a pair get
    // their second face in that order, so the filled ones are always a prefix of the pair's.
    std::vector<std::pair<std::uint64_t, std::uint32_t>> byPair(edges.size());
    for (std::size_t e = 0; e < edges.size(); ++e)
        byPair[e] = {EdgeKey(edges[e].V0, edges[e].V1), static_cast<std::uint32_t>(e)};
    std::sort(byPair.begin(), byPair.end());
    std::vector<std::uint32_t> filled(byPair.size(), 0); // at each pair's first slot

    for (std::size_t j = 0; j < triangles.size(); ++j)
        for (int k = 0; k < 3; ++k) {
            const std::int32_t a = triangles[j][k], b = triangles[j][(k + 1) % 3];
            if (b >= a)
                continue;
            const std::uint64_t key = EdgeKey(b, a);
            const auto first =
                std::lower_bound(byPair.begin(), byPair.end(), std::make_pair(key, std::uint32_t{0}));
            if (first == byPair.end() || first->first != key)
                continue;
            const std::size_t start = static_cast<std::size_t>(first - byPair.begin());
            const std::size_t slot = start + filled[start];
            if (slot < byPair.size() && byPair[slot].first == key) {
                edges[byPair[slot].second].Face1 = static_cast<std::int32_t>(j);
                ++filled[start];
            }
        }
    edges.shrink_to_fit();
}

std::size_t CountOpenEdges(const TTriangleList& triangles, const TEdgeList& edges) {
    std::size_t backward = 0;
    for (const TTriangleIndices& triangle : triangles)
        for (int k = 0; k < 3; ++k)
            if (triangle[(k + 1) % 3] < triangle[k])
                ++backward;
    std::size_t paired = 0;
    for (const TEdge& edge : edges)
        if (edge.Face1 != -1)
            ++paired;
    return (edges.size() - paired) + (backward - paired);
}

std::size_t CountMeshOpenEdges(const std::vector<TVector3f>& positions, const TTriangleList& triangles) {
    TVertexArray vertices;
    vertices.reserve(positions.size());
    for (const TVector3f& p : positions)
        vertices.push_back({p.x, p.y, p.z, 0.0f});
    TTriangleList welded = triangles;
    WeldTriangleIndices(welded, vertices);
    TEdgeList edges;
    BuildEdgeList(welded, edges);
    return CountOpenEdges(welded, edges);
}
