// Mesh builder and the basic shapes.
#include "tools/MeshBuilder.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

// Newell's method: the edge sums give a normal that follows the corner order counter-clockwise.
// For the square (0,0,0), (1,0,0), (1,1,0), (0,1,0) only the third edge adds to z, giving 2, which
// normalises to (0,0,1).
TVector3f PolygonNormal(const std::vector<TVector3f>& corners) {
    TVector3f n{0, 0, 0};
    for (std::size_t i = 0; i < corners.size(); ++i) {
        const TVector3f& a = corners[i];
        const TVector3f& b = corners[(i + 1) % corners.size()];
        n.x += (a.y - b.y) * (a.z + b.z);
        n.y += (a.z - b.z) * (a.x + b.x);
        n.z += (a.x - b.x) * (a.y + b.y);
    }
    VectorNormalize(n);
    return n;
}

// The mean of the corners, not the area centroid; it is used only to point normals away from an
// interior point.
TVector3f PolygonCentroid(const std::vector<TVector3f>& corners) {
    TVector3f sum{0, 0, 0};
    for (const TVector3f& c : corners)
        sum = VectorAdd(sum, c);
    return VectorScale(sum, 1.0f / static_cast<float>(corners.size()));
}

// Corners arrive by value so they can be reversed; afterwards the order and the single flat normal
// given to every corner both face along outward.
TFace FlatFace(std::vector<TVector3f> corners, const TVector3f& outward) {
    TVector3f normal = PolygonNormal(corners);
    if (VectorDot(normal, outward) < 0.0f) {
        std::reverse(corners.begin(), corners.end());
        normal = VectorScale(normal, -1.0f);
    }
    TFace face;
    face.Corners = std::move(corners);
    face.Normals.assign(face.Corners.size(), normal);
    return face;
}

// Outward is each polygon's centroid minus interior, which points away from the solid only when
// interior lies inside a convex shape.
std::vector<TFace> ConvexSolidFaces(const std::vector<std::vector<TVector3f>>& polygons,
                                    const TVector3f& interior) {
    std::vector<TFace> faces;
    for (const auto& polygon : polygons)
        faces.push_back(FlatFace(polygon, VectorSubtract(PolygonCentroid(polygon), interior)));
    return faces;
}

// The first and last outlines become caps, and each neighbouring pair is joined by quads; 3
// outlines of 4 corners give 2 caps and 8 quads.
std::vector<TFace> LoftFaces(const std::vector<std::vector<TVector3f>>& rings) {
    if (rings.size() < 2 || rings.front().size() < 3)
        throw std::invalid_argument("LoftFaces: needs two or more outlines of 3 or more corners");
    std::vector<std::vector<TVector3f>> polygons = {rings.front(), rings.back()};
    TVector3f interior{0, 0, 0};
    for (std::size_t r = 0; r < rings.size(); ++r) {
        if (rings[r].size() != rings.front().size())
            throw std::invalid_argument("LoftFaces: every outline needs the same number of corners");
        interior = VectorAdd(interior, PolygonCentroid(rings[r]));
        // The last outline's centroid is added to interior before leaving, but no band reaches
        // past it.
        if (r + 1 == rings.size())
            break;
        const std::vector<TVector3f>& low = rings[r];
        const std::vector<TVector3f>& high = rings[r + 1];
        for (std::size_t i = 0; i < low.size(); ++i) {
            const std::size_t j = (i + 1) % low.size();
            polygons.push_back({low[i], low[j], high[j], high[i]});
        }
    }
    return ConvexSolidFaces(polygons, VectorScale(interior, 1.0f / static_cast<float>(rings.size())));
}

// Each profile entry is (along the axis, radius); every profile step becomes `segments` faces
// around the axis.
std::vector<TFace> LatheFaces(const TVector3f& origin, const TVector3f& axis, const TVector3f& radial,
                              const std::vector<std::array<float, 2>>& profile, int segments) {
    const TVector3f side = VectorCross(axis, radial); // completes the right-handed frame
    auto point = [&](float along, float radius, float turns) {
        // One full turn is the same point as turn 0, exactly, so the seam closes.
        const float angle = (turns >= 1.0f ? turns - 1.0f : turns) * 6.28318530718f;
        const TVector3f across =
            VectorAdd(VectorScale(radial, std::cos(angle)), VectorScale(side, std::sin(angle)));
        return VectorAdd(VectorAdd(origin, VectorScale(axis, along)), VectorScale(across, radius));
    };
    auto acrossAt = [&](float turns) {
        const float angle = turns * 6.28318530718f;
        return VectorAdd(VectorScale(radial, std::cos(angle)), VectorScale(side, std::sin(angle)));
    };

    std::vector<TFace> faces;
    // Along needs no reversal, since every entry holds the same value.
    auto endFace = [&](const std::array<float, 2>& at, const TVector3f& outward) {
        TFace face;
        for (int s = 0; s < segments; ++s) {
            const float turns = static_cast<float>(s) / segments;
            face.Corners.push_back(point(at[0], at[1], turns));
            face.Around.push_back(turns);
            face.Along.push_back(at[0]);
        }
        TVector3f normal = PolygonNormal(face.Corners);
        if (VectorDot(normal, outward) < 0.0f) {
            std::reverse(face.Corners.begin(), face.Corners.end());
            std::reverse(face.Around.begin(), face.Around.end());
            normal = VectorScale(normal, -1.0f);
        }
        face.Kind = TFace::LatheEnd;
        face.Normals.assign(face.Corners.size(), normal);
        faces.push_back(std::move(face));
    };

    // A profile end on the axis already closes to a point, so only an end off the axis gets a cap.
    if (profile.front()[1] > 0.0f)
        endFace(profile.front(), VectorScale(axis, -1.0f));
    for (std::size_t k = 0; k + 1 < profile.size(); ++k) {
        const auto& p0 = profile[k];
        const auto& p1 = profile[k + 1];
        const float dAlong = p1[0] - p0[0], dRadius = p1[1] - p0[1];
        // A repeated profile point would make a face of zero size, so it is skipped.
        if (dAlong == 0.0f && dRadius == 0.0f)
            continue;
        // Outward in the (along, radius) plane is the profile direction turned a quarter.
        const float normalAlong = -dRadius, normalRadius = dAlong;
        const float length = std::hypot(normalAlong, normalRadius);
        for (int s = 0; s < segments; ++s) {
            const float t0 = static_cast<float>(s) / segments, t1 = static_cast<float>(s + 1) / segments;
            TFace face;
            // A step with no change along the axis makes a flat ring across it, shaded like a cap.
            face.Kind = dAlong == 0.0f ? TFace::LatheEnd : TFace::LatheBand;
            const float cornerTurns[4] = {t0, t1, t1, t0};
            const std::array<float, 2>* cornerProfile[4] = {&p0, &p0, &p1, &p1};
            for (int c = 0; c < 4; ++c) {
                const float radius = (*cornerProfile[c])[1];
                // The two corners on a zero-radius profile point meet on the axis, so one is
                // dropped: a cone's tip step gives triangles.
                if (radius == 0.0f && c == 3 && (*cornerProfile[2])[1] == 0.0f)
                    continue; // both corners on the axis: a triangle
                if (radius == 0.0f && c == 1 && (*cornerProfile[0])[1] == 0.0f)
                    continue;
                face.Corners.push_back(point((*cornerProfile[c])[0], radius, cornerTurns[c]));
                face.Around.push_back(cornerTurns[c]);
                face.Along.push_back((*cornerProfile[c])[0]);
                // Band normals follow the profile slope at each corner's own angle, so bands shade
                // smoothly around the axis.
                const TVector3f normal =
                    VectorAdd(VectorScale(axis, normalAlong / length),
                              VectorScale(acrossAt(cornerTurns[c]), normalRadius / length));
                face.Normals.push_back(normal);
            }
            // Corners are listed in the direction that faces outward by construction check.
            const TVector3f expected =
                VectorAdd(VectorScale(axis, normalAlong), VectorScale(acrossAt((t0 + t1) / 2), normalRadius));
            // All four per-corner lists are reversed together, so each corner keeps its own normal
            // and coordinates.
            if (VectorDot(PolygonNormal(face.Corners), expected) < 0.0f) {
                std::reverse(face.Corners.begin(), face.Corners.end());
                std::reverse(face.Normals.begin(), face.Normals.end());
                std::reverse(face.Around.begin(), face.Around.end());
                std::reverse(face.Along.begin(), face.Along.end());
            }
            // Flat rings replace their sloped normals with the single polygon normal.
            if (face.Kind == TFace::LatheEnd)
                face.Normals.assign(face.Corners.size(), PolygonNormal(face.Corners));
            faces.push_back(std::move(face));
        }
    }
    if (profile.back()[1] > 0.0f)
        endFace(profile.back(), axis);
    return faces;
}

// Vertices are merged only when all eight values are equal, so a shared position with different
// normals or texture coordinates stays split; indices follow first appearance.
std::int32_t TMeshBuilder::Vertex(const TVector3f& position, const TVector3f& normal,
                                  const std::array<float, 2>& texCoord) {
    const std::array<float, 8> key = {position.x, position.y, position.z,  normal.x,
                                      normal.y,   normal.z,   texCoord[0], texCoord[1]};
    const auto found = Index_.find(key);
    if (found != Index_.end())
        return found->second;
    const auto index = static_cast<std::int32_t>(Positions_.size());
    Positions_.push_back(position);
    Normals_.push_back(normal);
    TexCoords_.push_back(texCoord);
    Index_.emplace(key, index);
    return index;
}

void TMeshBuilder::AddFace(const TFace& face, const std::vector<std::array<float, 2>>& texCoords,
                           int material) {
    // Any mismatch throws before a vertex is added.
    if (face.Corners.size() < 3 || texCoords.size() != face.Corners.size() ||
        face.Normals.size() != face.Corners.size())
        throw std::invalid_argument("TMeshBuilder::AddFace: a face needs 3 or more corners, each with a "
                                    "normal and a texture coordinate");
    std::vector<std::int32_t> corners;
    for (std::size_t i = 0; i < face.Corners.size(); ++i)
        corners.push_back(Vertex(face.Corners[i], face.Normals[i], texCoords[i]));
    // Fan triangulation from corner 0, which suits convex faces: n corners give n − 2 triangles, a
    // pentagon (0,1,2), (0,2,3), (0,3,4), each carrying the face's material.
    for (std::size_t i = 1; i + 1 < corners.size(); ++i) {
        Faces_.push_back({corners[0], corners[i], corners[i + 1]});
        Materials_.push_back(material);
    }
}

// Build copies the builder's lists and changes nothing, so it can be called more than once.
TModelMesh TMeshBuilder::Build(const std::string& name, std::vector<TModelMaterial> materials,
                               const TMatrix4f& matrix) const {
    TModelMesh mesh;
    mesh.Name = name;
    mesh.Materials = std::move(materials);
    mesh.Vertices = Positions_;
    mesh.Normals = Normals_;
    mesh.TexCoords = TexCoords_;
    mesh.FaceMaterials = Materials_;
    mesh.Matrix = matrix;
    for (const TTriangleCorners& f : Faces_)
        mesh.Faces.push_back({f[0], f[2], f[1]}); // clockwise seen from outside
    // Normals are stored per vertex beside the positions, so each triangle's normal indices equal
    // its vertex indices.
    mesh.FaceNormals = mesh.Faces;
    return mesh;
}
