// Builds closed, consistently wound triangle meshes from flat polygons, for the tank model.
// Shapes are given as faces whose corners run counter-clockwise seen from outside; the builder
// shares corners that agree in position, normal and texture coordinate, and writes triangles
// clockwise seen from outside, as the program expects (it draws the tank with
// counter-clockwise faces culled).
#pragma once

#include "base/glMath.h"
#include "tools/ModelWriter.h"

#include <array>
#include <map>
#include <string>
#include <vector>

// One flat face of a shape, corners counter-clockwise seen from outside.
struct TFace {
    enum EKind { Flat, LatheBand, LatheEnd };
    EKind Kind = Flat;
    std::vector<TVector3f> Corners;
    std::vector<TVector3f> Normals; // per corner: the face normal, or the smooth surface normal on bands
    // Lathe faces only, per corner: the angle around the axis in turns (0..1) and the
    // distance along the axis from the profile's first point.
    std::vector<float> Around;
    std::vector<float> Along;
};

// Newell's normal of a polygon (unit length; zero for a degenerate one).
TVector3f PolygonNormal(const std::vector<TVector3f>& corners);
TVector3f PolygonCentroid(const std::vector<TVector3f>& corners);

// Puts a face's corners counter-clockwise seen from the side `outward` points to, and sets
// every corner normal to the face normal.
TFace FlatFace(std::vector<TVector3f> corners, const TVector3f& outward);

// The faces of a convex solid given as its corner polygons (any orientation), each turned to
// face away from `interior`, a point inside the solid.
std::vector<TFace> ConvexSolidFaces(const std::vector<std::vector<TVector3f>>& polygons,
                                    const TVector3f& interior);

// A convex solid through a stack of convex outlines (each in a horizontal plane, corners
// corresponding one for one, each a shrunken copy of the one below or the same), closed by the
// first and last outline.
std::vector<TFace> LoftFaces(const std::vector<std::vector<TVector3f>>& rings);

// A solid of revolution about the axis through `origin` along unit `axis`. `profile` holds
// (distance along the axis, radius) from one end to the other along the outside surface (the
// solid lies to the right of the profile's direction, seen with the axis pointing right and
// the radius up; a bore goes back along the axis). Radius 0 at either end closes with a
// point, otherwise with a flat end face. `radial` is a unit vector across the axis where the angle 0 lies.
std::vector<TFace> LatheFaces(const TVector3f& origin, const TVector3f& axis, const TVector3f& radial,
                              const std::vector<std::array<float, 2>>& profile, int segments);

class TMeshBuilder {
public:
    // Adds a face with one texture coordinate per corner, as one fan of triangles.
    void AddFace(const TFace& face, const std::vector<std::array<float, 2>>& texCoords, int material = 0);

    // The mesh: every vertex with its own normal, face normal indices equal to face indices.
    TModelMesh Build(const std::string& name, std::vector<TModelMaterial> materials,
                     const TMatrix4f& matrix = MatrixIdentity()) const;

    std::size_t TriangleCount() const { return Faces_.size(); }

private:
    std::int32_t Vertex(const TVector3f& position, const TVector3f& normal,
                        const std::array<float, 2>& texCoord);

    std::vector<TVector3f> Positions_;
    std::vector<TVector3f> Normals_;
    std::vector<std::array<float, 2>> TexCoords_;
    std::vector<TTriangleCorners> Faces_; // counter-clockwise seen from outside
    std::vector<std::int32_t> Materials_;
    std::map<std::array<float, 8>, std::int32_t> Index_;
};
