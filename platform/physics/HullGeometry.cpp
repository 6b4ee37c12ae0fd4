// Convex hull geometry and exact solid mass properties (see HullGeometry.h).
#include "platform/physics/HullGeometry.h"

#include <LinearMath/btConvexHullComputer.h>

#include <algorithm>
#include <cmath>

// Each integral is added term by term, which is valid because integrals over disjoint solids sum.
void TMassIntegrals::Add(const TMassIntegrals& other) {
    Volume += other.Volume;
    for (int i = 0; i < 3; ++i)
        First[i] += other.First[i];
    for (int i = 0; i < 6; ++i)
        Second[i] += other.Second[i];
}

TUnitMassProperties UnitMassProperties(const TMassIntegrals& integrals) {
    TUnitMassProperties result;
    // The negated test also catches a NaN volume. Both results stay zero for an empty or
    // degenerate solid.
    if (!(integrals.Volume > 0.0))
        return result;
    const double v = integrals.Volume;
    // For the unit cube [0,1]^3: V = 1 and First x = 0.5, so cx = 0.5; Second xx = 1/3 gives xx =
    // 1/3 - 0.25 = 1/12, and Ixx = yy + zz = 1/6.
    const double cx = integrals.First[0] / v, cy = integrals.First[1] / v, cz = integrals.First[2] / v;
    // Second moments about the centroid per unit volume (parallel-axis shift), then the
    // inertia diagonal of a unit mass: Ixx = E[y^2 + z^2] and so on.
    const double xx = integrals.Second[0] / v - cx * cx;
    const double yy = integrals.Second[1] / v - cy * cy;
    const double zz = integrals.Second[2] / v - cz * cz;
    result.Centroid.setValue(btScalar(cx), btScalar(cy), btScalar(cz));
    // Only the diagonal is produced; the mixed moments Second[3..5] are not used here.
    result.InertiaDiagonal.setValue(btScalar(yy + zz), btScalar(xx + zz), btScalar(xx + yy));
    return result;
}

namespace {

// Per-coordinate sums over the three vertices of a triangle that the surface integrals of
// 1, w, w^2, w^3 and the mixed terms reduce to (divergence theorem over the triangle).
struct TSubexpressions {
    double F1, F2, F3, G0, G1, G2;
};

// F1, F2 and F3 are the sums of all monomials of degree 1, 2 and 3 in w0, w1, w2. Gi = F2 + wi(F1
// + wi). With all w = 1: F1 = 3, F2 = 6, F3 = 10, and each G = 10.
TSubexpressions Subexpressions(double w0, double w1, double w2) {
    const double temp0 = w0 + w1;
    const double f1 = temp0 + w2;
    const double temp1 = w0 * w0;
    const double temp2 = temp1 + w1 * temp0;
    const double f2 = temp2 + w2 * f1;
    const double f3 = w0 * temp1 + w1 * temp2 + w2 * f2;
    return {f1, f2, f3, f2 + w0 * (f1 + w0), f2 + w1 * (f1 + w1), f2 + w2 * (f1 + w2)};
}

} // namespace

TMassIntegrals PolyhedronIntegrals(const std::vector<btVector3>& vertices,
                                   const std::vector<THullFace>& faces) {
    // Sums of the surface integrals, scaled by 6, 24, 60 and 120; divided out at the end.
    double sum[10] = {};
    for (const THullFace& face : faces) {
        // Each face is fanned from its vertex 0: n vertices give n - 2 triangles, and a face with
        // fewer than three vertices adds nothing.
        for (size_t k = 1; k + 1 < face.Vertices.size(); ++k) {
            const btVector3& p0 = vertices[face.Vertices[0]];
            const btVector3& p1 = vertices[face.Vertices[k]];
            const btVector3& p2 = vertices[face.Vertices[k + 1]];
            const double x0 = p0.x(), y0 = p0.y(), z0 = p0.z();
            const double x1 = p1.x(), y1 = p1.y(), z1 = p1.z();
            const double x2 = p2.x(), y2 = p2.y(), z2 = p2.z();
            // Twice the area times the outward normal.
            const double ax = x1 - x0, ay = y1 - y0, az = z1 - z0;
            const double bx = x2 - x0, by = y2 - y0, bz = z2 - z0;
            // The cross product points outward only for counter-clockwise winding seen from
            // outside; a reversed face subtracts its share from every sum.
            const double dx = ay * bz - az * by, dy = az * bx - ax * bz, dz = ax * by - ay * bx;
            const TSubexpressions sx = Subexpressions(x0, x1, x2);
            const TSubexpressions sy = Subexpressions(y0, y1, y2);
            const TSubexpressions sz = Subexpressions(z0, z1, z2);
            // The volume comes from the x components alone (divergence theorem on the field (x, 0,
            // 0)). The first and cubed moments use one axis each.
            sum[0] += dx * sx.F1;
            sum[1] += dx * sx.F2;
            sum[2] += dy * sy.F2;
            sum[3] += dz * sz.F2;
            sum[4] += dx * sx.F3;
            sum[5] += dy * sy.F3;
            sum[6] += dz * sz.F3;
            // The mixed terms give the integrals of xy, yz and zx, in the same order as
            // Second[3..5].
            sum[7] += dx * (y0 * sx.G0 + y1 * sx.G1 + y2 * sx.G2);
            sum[8] += dy * (z0 * sy.G0 + z1 * sy.G1 + z2 * sy.G2);
            sum[9] += dz * (x0 * sz.G0 + x1 * sz.G1 + x2 * sz.G2);
        }
    }
    TMassIntegrals result;
    // The divisors undo the 6, 24, 60 and 120 scalings of the sums.
    result.Volume = sum[0] / 6.0;
    result.First = {sum[1] / 24.0, sum[2] / 24.0, sum[3] / 24.0};
    result.Second = {sum[4] / 60.0,  sum[5] / 60.0,  sum[6] / 60.0,
                     sum[7] / 120.0, sum[8] / 120.0, sum[9] / 120.0};
    return result;
}

// Linear scan in which ties keep the lower index. An empty vertex list returns 0.
int THullGeometry::LowestVertex(const btVector3& direction) const {
    int best = 0;
    btScalar bestValue = BT_LARGE_FLOAT;
    for (int i = 0; i < int(Vertices.size()); ++i) {
        const btScalar value = Vertices[i].dot(direction);
        if (value < bestValue) {
            bestValue = value;
            best = i;
        }
    }
    return best;
}

// Index 0 also comes back for an empty face list, so the result indexes Faces only when Empty() is
// false.
int THullGeometry::MostOpposedFace(const btVector3& direction) const {
    int best = 0;
    btScalar bestValue = BT_LARGE_FLOAT;
    for (int i = 0; i < int(Faces.size()); ++i) {
        const btScalar value = Faces[i].Normal.dot(direction);
        if (value < bestValue) {
            bestValue = value;
            best = i;
        }
    }
    return best;
}

THullGeometry BuildHull(const std::vector<btVector3>& points, THullProblem& problem) {
    THullGeometry hull;
    // Reset first, so the value describes this call only.
    problem = THullProblem::None;
    if (points.size() < 4) {
        problem = THullProblem::TooFewPoints;
        return hull;
    }
    btVector3 boxMin = points[0], boxMax = points[0];
    for (const btVector3& p : points) {
        boxMin.setMin(p);
        boxMax.setMax(p);
    }
    const btVector3 extent = boxMax - boxMin;
    // The largest extent of the raw points' box: points spanning 2 x 0.5 x 0 give size 2. Zero or
    // NaN means the points coincide or are not usable.
    const double size = std::max({double(extent.x()), double(extent.y()), double(extent.z())});
    if (!(size > 0.0)) {
        problem = THullProblem::NoVolume;
        return hull;
    }

    // The hull computer works best near the origin: shift the cloud to its box centre.
    const btVector3 centre = (boxMin + boxMax) * btScalar(0.5);
    std::vector<double> shifted;
    shifted.reserve(points.size() * 3);
    for (const btVector3& p : points) {
        // The shift is done in double, and centre is added back to every hull vertex below.
        shifted.push_back(double(p.x()) - centre.x());
        shifted.push_back(double(p.y()) - centre.y());
        shifted.push_back(double(p.z()) - centre.z());
    }
    btConvexHullComputer computer;
    // The stride is three doubles per point; the two zeros ask for no shrinking of the hull.
    computer.compute(shifted.data(), 3 * sizeof(double), int(points.size()), 0, 0);

    for (int i = 0; i < computer.vertices.size(); ++i)
        hull.Vertices.push_back(computer.vertices[i] + centre);
    // The mean of the hull vertices lies inside the convex hull, which makes it a reference point
    // for orienting faces.
    btVector3 vertexMean(0, 0, 0);
    for (const btVector3& v : hull.Vertices)
        vertexMean += v;
    if (!hull.Vertices.empty())
        vertexMean /= btScalar(hull.Vertices.size());

    for (int f = 0; f < computer.faces.size(); ++f) {
        THullFace face;
        const btConvexHullComputer::Edge* first = &computer.edges[computer.faces[f]];
        const btConvexHullComputer::Edge* edge = first;
        // Walks the face's ring of edges. The size bound ends the walk if a ring never returns to
        // its first edge.
        do {
            face.Vertices.push_back(edge->getSourceVertex());
            edge = edge->getNextEdgeOfFace();
        } while (edge != first && face.Vertices.size() <= hull.Vertices.size());
        if (face.Vertices.size() < 3)
            continue;
        // Newell's normal is robust for polygons with nearly collinear runs of vertices.
        btVector3 normal(0, 0, 0), faceCentre(0, 0, 0);
        for (size_t i = 0; i < face.Vertices.size(); ++i) {
            const btVector3& a = hull.Vertices[face.Vertices[i]];
            const btVector3& b = hull.Vertices[face.Vertices[(i + 1) % face.Vertices.size()]];
            // Newell's sum over the polygon's edges; its direction follows the vertex order.
            normal += btVector3((a.y() - b.y()) * (a.z() + b.z()), (a.z() - b.z()) * (a.x() + b.x()),
                                (a.x() - b.x()) * (a.y() + b.y()));
            faceCentre += a;
        }
        faceCentre /= btScalar(face.Vertices.size());
        // A zero normal means a face without area, which is skipped.
        if (normal.length2() <= btScalar(0))
            continue;
        normal.normalize();
        // A normal pointing toward the interior means clockwise winding seen from outside.
        // Reversing the vertices and negating the normal gives THullFace's outward convention and
        // a positive volume from PolyhedronIntegrals.
        if (normal.dot(faceCentre - vertexMean) < 0) {
            std::reverse(face.Vertices.begin(), face.Vertices.end());
            normal = -normal;
        }
        face.Normal = normal;
        // The plane passes through the average of the face's vertices.
        face.Distance = normal.dot(faceCentre);
        hull.Faces.push_back(std::move(face));
    }

    hull.Mass = PolyhedronIntegrals(hull.Vertices, hull.Faces);
    // A flat or linear cloud comes back as a two-sided sheet without volume.
    if (hull.Faces.size() < 4 || !(hull.Mass.Volume > 1e-6 * size * size * size)) {
        problem = THullProblem::NoVolume;
        return THullGeometry{};
    }
    // The centroid of the solid, which differs from vertexMean in general.
    hull.Centroid = UnitMassProperties(hull.Mass).Centroid;
    hull.BoxMin = hull.BoxMax = hull.Vertices[0];
    for (const btVector3& v : hull.Vertices) {
        hull.BoxMin.setMin(v);
        hull.BoxMax.setMax(v);
        // Radius starts at 0 and is measured from the solid's centroid.
        hull.Radius = std::max(hull.Radius, (v - hull.Centroid).length());
    }
    return hull;
}
