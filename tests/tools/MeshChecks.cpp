// Checks of generated meshes (see MeshChecks.h).
#include "MeshChecks.h"

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <utility>

// The map keeps the first index seen for each exact position. emplace does not replace an existing
// entry, so each later vertex at that position maps to the first.
std::vector<TTriangleCorners> WeldedFaces(const TModelMesh& mesh) {
    std::map<std::array<float, 3>, std::int32_t> first;
    std::vector<std::int32_t> weld(mesh.Vertices.size());
    for (std::size_t i = 0; i < mesh.Vertices.size(); ++i) {
        const TVector3f& v = mesh.Vertices[i];
        weld[i] =
            first.emplace(std::array<float, 3>{v.x, v.y, v.z}, static_cast<std::int32_t>(i)).first->second;
    }
    std::vector<TTriangleCorners> faces;
    for (const TTriangleCorners& f : mesh.Faces)
        faces.push_back({weld[f[0]], weld[f[1]], weld[f[2]]});
    return faces;
}

// Each term a · (b × c) is six times the signed volume of the tetrahedron from the origin to the
// face. For a closed mesh the sum does not depend on where the origin is.
double SignedVolume6(const TModelMesh& mesh) {
    double volume = 0;
    for (const TTriangleCorners& f : mesh.Faces) {
        const TVector3f &a = mesh.Vertices[f[0]], &b = mesh.Vertices[f[1]], &c = mesh.Vertices[f[2]];
        volume += VectorDot(a, VectorCross(b, c));
    }
    return volume;
}

void ExpectClosedAndClockwiseFromOutside(const TModelMesh& mesh) {
    SCOPED_TRACE(mesh.Name);
    std::map<std::pair<std::int32_t, std::int32_t>, int> edges;
    for (const TTriangleCorners& f : WeldedFaces(mesh)) {
        // ASSERT here returns only from this function, skipping the edge counts for this mesh.
        ASSERT_TRUE(f[0] != f[1] && f[1] != f[2] && f[2] != f[0]) << "a triangle collapsed";
        for (int k = 0; k < 3; ++k)
            ++edges[{f[k], f[(k + 1) % 3]}];
    }
    int open = 0, doubled = 0;
    for (const auto& [edge, count] : edges) {
        doubled += count > 1;
        const auto reverse = edges.find({edge.second, edge.first});
        // An edge is open when its reverse is missing or occurs a different number of times. A
        // directed edge occurring twice also counts as doubled, which means a face is wound the
        // wrong way.
        open += reverse == edges.end() || reverse->second != count;
    }
    EXPECT_EQ(open, 0);
    EXPECT_EQ(doubled, 0);
    EXPECT_LT(SignedVolume6(mesh), 0.0);
}
