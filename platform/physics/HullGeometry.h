// Convex hull geometry for the physics layer: the hull of a point cloud as vertices and
// polygon faces with planes, and the exact mass properties of the solid it bounds.
#pragma once

#include <LinearMath/btVector3.h>

#include <array>
#include <vector>

// Volume integrals of a solid about the origin of its frame, in double precision: the volume,
// the first moments (integrals of x, y, z) and the second moments (x^2, y^2, z^2, xy, yz, zx).
// Integrals over disjoint solids add, which is how compounds combine their children.
struct TMassIntegrals {
    double Volume = 0.0;
    std::array<double, 3> First{};  // x, y, z
    std::array<double, 6> Second{}; // xx, yy, zz, xy, yz, zx

    void Add(const TMassIntegrals& other);
};

// The mass properties for unit mass that the integrals describe.
struct TUnitMassProperties {
    btVector3 Centroid{0, 0, 0};
    btVector3 InertiaDiagonal{0, 0, 0}; // Ixx, Iyy, Izz about the centroid, unit mass
};
TUnitMassProperties UnitMassProperties(const TMassIntegrals& integrals);

struct THullFace {
    std::vector<int> Vertices; // counter-clockwise seen from outside
    btVector3 Normal{0, 0, 0}; // outward unit normal
    btScalar Distance = 0;     // Normal . x = Distance on the face
};

struct THullGeometry {
    std::vector<btVector3> Vertices;
    std::vector<THullFace> Faces;
    btVector3 Centroid{0, 0, 0}; // of the solid
    btVector3 BoxMin{0, 0, 0}, BoxMax{0, 0, 0};
    btScalar Radius = 0; // largest distance of a vertex from the centroid
    TMassIntegrals Mass;

    bool Empty() const { return Faces.empty(); }
    // The vertex with the smallest projection on the direction.
    int LowestVertex(const btVector3& direction) const;
    // The face whose normal points most against the direction.
    int MostOpposedFace(const btVector3& direction) const;
};

// Why BuildHull returned an empty hull.
enum class THullProblem { None, TooFewPoints, NoVolume };

// The hull of the points (non-finite points must already be removed). A cloud with fewer than
// four points or without volume relative to its size gives an empty hull and the reason.
THullGeometry BuildHull(const std::vector<btVector3>& points, THullProblem& problem);

// The integrals of the solid bounded by closed, outward-wound polygons (exact for any closed
// polyhedron; each polygon is split into a fan of triangles).
TMassIntegrals PolyhedronIntegrals(const std::vector<btVector3>& vertices,
                                   const std::vector<THullFace>& faces);
