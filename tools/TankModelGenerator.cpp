// Tank geometry. Everything is laid out in world units and scaled to model units at the end.
//
// Why these proportions: the tracks tip onto their hinge stops when friction times the origin's
// height above the ground run exceeds half the flat ground run, so the origin sits 1 unit
// above an 18-unit run; turning on the spot needs the tracks' half spacing (10) to exceed the
// run's half length (9), so the loop rises 15 degrees front and rear to an idler and a
// sprocket about 2 units above the ground, for a loop 38 units long overall.
#include "tools/TankModelGenerator.h"

#include "tools/MeshBuilder.h"
#include "tools/Noise.h"
#include "tools/TankSkinGenerator.h"
#include "tools/TrackTextureGenerator.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

namespace {

constexpr float Pi = 3.14159265f;

// ---- Track loop (side view: z along the tank, y up) ----
constexpr float TrackThickness = 0.45f;
constexpr float TrackRampDegrees = 15.0f;
constexpr float TrackWrapRadius = 2.3f;  // outer radius around idler and sprocket
constexpr float TrackHalfExtent = 19.0f; // the loop reaches z = +-19
constexpr int TrackArcSegments = 12;
constexpr int TrackTextureRepeats = 10; // whole repeats around the loop, so the seam matches

// ---- Wheels ----
constexpr float WheelInnerOffset = 1.7f; // inner face of every wheel at TrackCentreX - this
constexpr float WheelWidth = 3.2f;
constexpr float RoadWheelRadius = 1.4f;
constexpr int RoadWheels = 6;
constexpr float RoadWheelSpacing = 3.0f;
constexpr int WheelSegments = 20;

struct TTrackLoop {
    float CentreZ, CentreY;   // idler (-z) and sprocket (+z) centres at (-+CentreZ, CentreY)
    float TangentZ, TangentY; // where the ramp meets the wheel's arc (front: -TangentZ)
};

TTrackLoop TrackLoopGeometry() {
    const float angle = TrackRampDegrees * Pi / 180.0f;
    const float c = std::cos(angle), s = std::sin(angle);
    // The ramp leaves the ground run's end at (9, -1) at 15 degrees and touches the wrap circle;
    // the circle's centre lies one radius off the ramp, and the loop ends at TrackHalfExtent.
    const float rampLength =
        (TrackHalfExtent - TrackWrapRadius - TankGroundRunHalfLength + TrackWrapRadius * s) / c;
    TTrackLoop loop;
    loop.TangentZ = TankGroundRunHalfLength + rampLength * c;
    loop.TangentY = TankGroundRunY + rampLength * s;
    loop.CentreZ = loop.TangentZ - TrackWrapRadius * s;
    loop.CentreY = loop.TangentY + TrackWrapRadius * c;
    return loop;
}

// ---- Skin mapping ----

TModelMaterial SkinMaterial() {
    TModelMaterial material;
    material.Color = {0.68f, 0.60f, 0.43f};
    material.TextureFile = TankSkinTextureFile;
    return material;
}

TModelMaterial TrackMaterial() {
    TModelMaterial material;
    material.Color = {0.3f, 0.3f, 0.3f};
    material.TextureFile = TankTrackTextureFile;
    return material;
}

// Two unit vectors spanning a face's plane: the first along the tank (z) where it can be.
void FaceBasis(const TVector3f& normal, TVector3f& first, TVector3f& second) {
    TVector3f along = std::fabs(normal.z) < 0.9f ? TVector3f{0, 0, 1} : TVector3f{1, 0, 0};
    first = VectorSubtract(along, VectorScale(normal, VectorDot(along, normal)));
    VectorNormalize(first);
    second = VectorCross(normal, first);
}

// Texture coordinates for a flat face: projected onto its plane, placed into the camouflage
// tile of its shade (or the given tile) at a spot that depends on where the face lies, scaled
// down only when it is larger than a tile.
std::vector<std::array<float, 2>> FlatSkinCoords(const TFace& face, int tile = -1) {
    const TVector3f normal = PolygonNormal(face.Corners);
    if (tile < 0)
        tile = SkinShadeTile(SkinShadeOfNormal(normal));
    TVector3f first, second;
    FaceBasis(normal, first, second);
    float minA = 1e9f, maxA = -1e9f, minB = 1e9f, maxB = -1e9f;
    for (const TVector3f& c : face.Corners) {
        const float a = VectorDot(c, first), b = VectorDot(c, second);
        minA = std::min(minA, a), maxA = std::max(maxA, a);
        minB = std::min(minB, b), maxB = std::max(maxB, b);
    }
    const float extent = std::max(maxA - minA, maxB - minB);
    const float scale = extent > SkinTileWorldSize ? SkinTileWorldSize / extent : 1.0f;
    // Faces smaller than the tile take different parts of the camouflage.
    const TVector3f centre = PolygonCentroid(face.Corners);
    const auto seed =
        static_cast<std::int32_t>(std::lround(centre.x * 7.0f + centre.y * 131.0f + centre.z * 17.0f));
    const float freeA = std::max(0.0f, SkinTileWorldSize - (maxA - minA) * scale);
    const float freeB = std::max(0.0f, SkinTileWorldSize - (maxB - minB) * scale);
    const float offsetA = freeA * HashUnit(seed, 1, 0xFACEu), offsetB = freeB * HashUnit(seed, 2, 0xFACEu);
    std::vector<std::array<float, 2>> coords;
    for (const TVector3f& c : face.Corners) {
        const float a = ((VectorDot(c, first) - minA) * scale + offsetA) / SkinTileWorldSize;
        const float b = ((VectorDot(c, second) - minB) * scale + offsetB) / SkinTileWorldSize;
        coords.push_back(SkinTileTexCoord(tile, a, b));
    }
    return coords;
}

void AddSkinFaces(TMeshBuilder& builder, const std::vector<TFace>& faces) {
    for (const TFace& face : faces)
        builder.AddFace(face, FlatSkinCoords(face));
}

std::vector<TFace> BoxFaces(const TVector3f& low, const TVector3f& high) {
    const TVector3f c[8] = {{low.x, low.y, low.z},    {high.x, low.y, low.z}, {high.x, high.y, low.z},
                            {low.x, high.y, low.z},   {low.x, low.y, high.z}, {high.x, low.y, high.z},
                            {high.x, high.y, high.z}, {low.x, high.y, high.z}};
    const std::vector<std::vector<TVector3f>> polygons = {{c[0], c[1], c[2], c[3]}, {c[4], c[5], c[6], c[7]},
                                                          {c[0], c[1], c[5], c[4]}, {c[3], c[2], c[6], c[7]},
                                                          {c[0], c[3], c[7], c[4]}, {c[1], c[2], c[6], c[5]}};
    return ConvexSolidFaces(polygons, VectorScale(VectorAdd(low, high), 0.5f));
}

// A convex solid extruded across x from a convex side outline (z, y), its half width changing
// linearly with height so that its sides can lean inward.
std::vector<TFace> SideProfileSolid(const std::vector<std::array<float, 2>>& outline, float halfWidthAtY0,
                                    float y0, float halfWidthAtY1, float y1) {
    auto halfWidth = [&](float y) {
        return halfWidthAtY0 + (halfWidthAtY1 - halfWidthAtY0) * (y - y0) / (y1 - y0);
    };
    std::vector<TVector3f> right, left;
    for (const auto& [z, y] : outline) {
        right.push_back({halfWidth(y), y, z});
        left.push_back({-halfWidth(y), y, z});
    }
    std::vector<std::vector<TVector3f>> polygons = {right, left};
    for (std::size_t i = 0; i < outline.size(); ++i) {
        const std::size_t j = (i + 1) % outline.size();
        polygons.push_back({right[i], right[j], left[j], left[i]});
    }
    TVector3f interior{0, 0, 0};
    for (const auto& [z, y] : outline)
        interior = VectorAdd(interior, TVector3f{0, y, z});
    return ConvexSolidFaces(polygons, VectorScale(interior, 1.0f / outline.size()));
}

// ---- Hull ----

constexpr float HullHalfWidth = 12.8f; // the fenders, just outside the tracks' outer edges

TModelMesh LowerHull() {
    // The tub between the tracks: flat belly, sloped lower front plate, near-vertical rear.
    const std::vector<std::array<float, 2>> outline = {{-13.5f, 0.4f}, {17.0f, 0.4f},  {18.2f, 3.0f},
                                                       {18.2f, 6.0f},  {-18.0f, 6.0f}, {-18.0f, 3.6f}};
    TMeshBuilder builder;
    AddSkinFaces(builder, SideProfileSolid(outline, 7.3f, 0.0f, 7.3f, 1.0f));
    return builder.Build("hull_lower", {SkinMaterial()});
}

TModelMesh UpperHull() {
    // Over the tracks: long shallow glacis, flat engine deck, sides leaning in a little.
    const std::vector<std::array<float, 2>> outline = {{-19.6f, 5.9f}, {18.6f, 5.9f}, {18.9f, 7.0f},
                                                       {18.3f, 7.6f},  {-9.5f, 7.6f}, {-19.6f, 6.3f}};
    TMeshBuilder builder;
    AddSkinFaces(builder, SideProfileSolid(outline, HullHalfWidth, 5.9f, 12.0f, 7.6f));
    return builder.Build("hull_upper", {SkinMaterial()});
}

TModelMesh SideSkirt(const std::string& name, float side) {
    // Armour plates hanging from the fender over the upper half of the running gear, the front
    // one raked up; they hide the track's return run and the hull side behind it.
    const std::vector<std::array<float, 2>> outline = {{-15.5f, 2.9f}, {15.8f, 2.9f},   {16.6f, 4.0f},
                                                       {16.6f, 5.95f}, {-18.4f, 5.95f}, {-18.4f, 4.6f}};
    constexpr float thickness = 0.25f;
    const float inner = side * (HullHalfWidth - thickness), outer = side * HullHalfWidth;
    std::vector<TVector3f> innerFace, outerFace;
    for (const auto& [z, y] : outline) {
        innerFace.push_back({inner, y, z});
        outerFace.push_back({outer, y, z});
    }
    std::vector<std::vector<TVector3f>> polygons = {innerFace, outerFace};
    for (std::size_t i = 0; i < outline.size(); ++i) {
        const std::size_t j = (i + 1) % outline.size();
        polygons.push_back({innerFace[i], innerFace[j], outerFace[j], outerFace[i]});
    }
    TMeshBuilder builder;
    AddSkinFaces(builder, ConvexSolidFaces(polygons, {(inner + outer) / 2.0f, 4.4f, -1.0f}));
    return builder.Build(name, {SkinMaterial()});
}

TModelMesh EngineDeck() {
    // A raised grille plate over the engine at the rear of the deck.
    TMeshBuilder builder;
    for (const TFace& face : BoxFaces({-6.5f, 7.4f, 9.0f}, {6.5f, 7.85f, 17.2f}))
        builder.AddFace(face, FlatSkinCoords(face, face.Normals[0].y > 0.9f ? SkinGrilleTile : -1));
    return builder.Build("hull_engine_deck", {SkinMaterial()});
}

// ---- Turret ----

// Heights of the turret: its floor sits inside the hull, the roof edge is chamfered.
constexpr float TurretFloorY = 7.3f;
constexpr float TurretBeltY = 10.3f;
constexpr float TurretRoofY = 10.95f;
constexpr float GunAxisY = 9.4f;

TModelMesh TurretBody() {
    // Wedge-shaped front, flat sides, overhanging rear; each outline above is the one below
    // shrunk toward a point near the turret's middle, so the sides lean in and the roof edge
    // is a bevel that outlines the roof from any angle.
    const std::vector<std::array<float, 2>> outline = {{-4.2f, -10.2f}, {4.2f, -10.2f}, {9.4f, -6.2f},
                                                       {9.7f, 6.4f},    {7.4f, 10.6f},  {-7.4f, 10.6f},
                                                       {-9.7f, 6.4f},   {-9.4f, -6.2f}};
    const struct {
        float Y, Shrink;
    } rings[] = {{TurretFloorY, 1.0f}, {TurretBeltY, 0.93f}, {TurretRoofY, 0.84f}};
    constexpr float centreZ = 2.0f; // the point the outlines shrink toward
    std::vector<std::vector<TVector3f>> loft;
    for (const auto& ring : rings) {
        std::vector<TVector3f> corners;
        for (const auto& [x, z] : outline)
            corners.push_back({x * ring.Shrink, ring.Y, centreZ + (z - centreZ) * ring.Shrink});
        loft.push_back(std::move(corners));
    }
    TMeshBuilder builder;
    AddSkinFaces(builder, LoftFaces(loft));
    return builder.Build("turret", {SkinMaterial()});
}

TModelMesh Mantlet() {
    TMeshBuilder builder;
    const float y = GunAxisY;
    const std::vector<TVector3f> back = {
        {-2.8f, y - 1.2f, -9.3f}, {2.8f, y - 1.2f, -9.3f}, {2.8f, y + 1.2f, -9.3f}, {-2.8f, y + 1.2f, -9.3f}};
    const std::vector<TVector3f> front = {{-2.4f, y - 1.0f, -11.6f},
                                          {2.4f, y - 1.0f, -11.6f},
                                          {2.4f, y + 0.9f, -11.6f},
                                          {-2.4f, y + 0.9f, -11.6f}};
    std::vector<std::vector<TVector3f>> polygons = {back, front};
    for (int i = 0; i < 4; ++i)
        polygons.push_back({back[i], back[(i + 1) % 4], front[(i + 1) % 4], front[i]});
    AddSkinFaces(builder, ConvexSolidFaces(polygons, {0, y, -10.5f}));
    return builder.Build("turret_mantlet", {SkinMaterial()});
}

TModelMesh Gun() {
    // From inside the mantlet forward: base, tapering tube, fume extractor, muzzle with a bore.
    const std::vector<std::array<float, 2>> profile = {
        {0.0f, 0.66f},  {1.6f, 0.66f},  {2.0f, 0.52f},  {8.0f, 0.47f},   {8.4f, 0.66f},
        {10.8f, 0.66f}, {11.2f, 0.44f}, {19.2f, 0.41f}, {19.35f, 0.52f}, {20.4f, 0.52f},
        {20.4f, 0.24f}, {19.2f, 0.24f}, {19.2f, 0.0f}};
    const std::vector<TFace> faces = LatheFaces({0, GunAxisY, -10.8f}, {0, 0, -1}, {1, 0, 0}, profile, 16);
    TMeshBuilder builder;
    for (const TFace& face : faces) {
        // The bore (every corner close to the axis) is dark.
        bool inBore = true;
        for (const TVector3f& c : face.Corners)
            inBore = inBore && std::hypot(c.x, c.y - GunAxisY) < 0.3f;
        builder.AddFace(face, FlatSkinCoords(face, inBore ? SkinRubberTile : -1));
    }
    return builder.Build("turret_gun", {SkinMaterial()});
}

TModelMesh Hatch(const std::string& name, float x) {
    const std::vector<std::array<float, 2>> profile = {{0.0f, 1.35f}, {0.55f, 1.35f}, {0.75f, 1.1f}};
    TMeshBuilder builder;
    AddSkinFaces(builder, LatheFaces({x, TurretRoofY - 0.2f, 3.0f}, {0, 1, 0}, {1, 0, 0}, profile, 16));
    return builder.Build(name, {SkinMaterial()});
}

// Small boxes that break up the outline: smoke dischargers at the roof's front corners and
// headlights on the glacis, in mirrored pairs.
TModelMesh Fitting(const std::string& name, float side, const TVector3f& low, const TVector3f& high) {
    TMeshBuilder builder;
    const TVector3f a{side * low.x, low.y, low.z}, b{side * high.x, high.y, high.z};
    AddSkinFaces(builder, BoxFaces({std::min(a.x, b.x), a.y, a.z}, {std::max(a.x, b.x), b.y, b.z}));
    return builder.Build(name, {SkinMaterial()});
}

TModelMesh BustleRack() {
    TMeshBuilder builder;
    AddSkinFaces(builder, BoxFaces({-6.0f, 8.2f, 10.0f}, {6.0f, 10.2f, 12.2f}));
    return builder.Build("turret_bustle", {SkinMaterial()});
}

// ---- Tracks ----

struct TLoopPoint {
    float Z, Y;
    float NormalZ, NormalY; // outward, unit
};

// The outer surface of the loop as a closed polyline, starting at the front end of the flat
// ground run and running rearwards along the ground (so the texture, which the program
// scrolls toward larger u while driving forward, stays put on the ground).
std::vector<TLoopPoint> TrackLoopOutline() {
    const TTrackLoop loop = TrackLoopGeometry();
    const float ramp = TrackRampDegrees * Pi / 180.0f;
    std::vector<TLoopPoint> points;
    points.push_back({-TankGroundRunHalfLength, TankGroundRunY, 0, -1});
    points.push_back({TankGroundRunHalfLength, TankGroundRunY, 0, -1});
    // Rear arc around the sprocket, from the ramp's tangent point over the top.
    const float rearStart = -Pi / 2.0f + ramp; // angle (in the z-y plane from +z) of the tangent point
    for (int i = 0; i <= TrackArcSegments; ++i) {
        const float angle = rearStart + (Pi / 2.0f - ramp + Pi / 2.0f) * i / TrackArcSegments;
        points.push_back({loop.CentreZ + TrackWrapRadius * std::cos(angle),
                          loop.CentreY + TrackWrapRadius * std::sin(angle), std::cos(angle),
                          std::sin(angle)});
    }
    // Front arc around the idler, from the top down to the front ramp's tangent point.
    for (int i = 0; i <= TrackArcSegments; ++i) {
        const float angle = Pi / 2.0f + (Pi / 2.0f + Pi / 2.0f - ramp) * i / TrackArcSegments;
        points.push_back({-loop.CentreZ + TrackWrapRadius * std::cos(angle),
                          loop.CentreY + TrackWrapRadius * std::sin(angle), std::cos(angle),
                          std::sin(angle)});
    }
    return points;
}

TModelMesh TrackMesh(const std::string& name, float centreX) {
    const std::vector<TLoopPoint> outline = TrackLoopOutline();
    const std::size_t n = outline.size();
    // Distance along the loop to each point, closing back to the first.
    std::vector<float> distance(n + 1, 0.0f);
    for (std::size_t i = 0; i < n; ++i) {
        const TLoopPoint& a = outline[i];
        const TLoopPoint& b = outline[(i + 1) % n];
        distance[i + 1] = distance[i] + std::hypot(b.Z - a.Z, b.Y - a.Y);
    }
    const float repeatsPerUnit = TrackTextureRepeats / distance[n];

    // Inner surface: offset inward along the mitre of the neighbouring segments' normals,
    // so the track keeps its thickness through the bends.
    std::vector<TLoopPoint> inner(n);
    for (std::size_t i = 0; i < n; ++i) {
        const TLoopPoint& p = outline[i];
        const TLoopPoint& previous = outline[(i + n - 1) % n];
        const TLoopPoint& next = outline[(i + 1) % n];
        auto segmentNormal = [](const TLoopPoint& a, const TLoopPoint& b) {
            const float dz = b.Z - a.Z, dy = b.Y - a.Y, length = std::hypot(dz, dy);
            return std::array<float, 2>{dy / length, -dz / length};
        };
        const auto n0 = segmentNormal(previous, p), n1 = segmentNormal(p, next);
        float mz = n0[0] + n1[0], my = n0[1] + n1[1];
        const float length = std::hypot(mz, my);
        mz /= length, my /= length;
        const float mitre = TrackThickness / (mz * n1[0] + my * n1[1]);
        inner[i] = {p.Z - mz * mitre, p.Y - my * mitre, -mz, -my};
    }

    const float x0 = centreX - TankTrackWidth / 2.0f, x1 = centreX + TankTrackWidth / 2.0f;
    TMeshBuilder builder;
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t j = (i + 1) % n;
        const float u0 = distance[i] * repeatsPerUnit, u1 = distance[i + 1] * repeatsPerUnit;
        const TLoopPoint &a = outline[i], &b = outline[j], &c = inner[i], &d = inner[j];
        const TVector3f segmentOut = VectorSubtract(VectorScale(TVector3f{0, a.Y + b.Y, a.Z + b.Z}, 0.5f),
                                                    VectorScale(TVector3f{0, c.Y + d.Y, c.Z + d.Z}, 0.5f));
        auto addQuad = [&](std::vector<TVector3f> corners, std::vector<std::array<float, 2>> coords,
                           const TVector3f& outward) {
            TFace face = FlatFace(corners, outward);
            if (face.Corners[0].x != corners[0].x || face.Corners[0].y != corners[0].y ||
                face.Corners[0].z != corners[0].z)
                std::reverse(coords.begin(), coords.end()); // FlatFace reversed the corners
            builder.AddFace(face, coords);
        };
        // Tread face (v across the width) and inner face.
        addQuad({{x0, a.Y, a.Z}, {x1, a.Y, a.Z}, {x1, b.Y, b.Z}, {x0, b.Y, b.Z}},
                {{u0, TrackBandV(TrackTreadBand, 0)},
                 {u0, TrackBandV(TrackTreadBand, 1)},
                 {u1, TrackBandV(TrackTreadBand, 1)},
                 {u1, TrackBandV(TrackTreadBand, 0)}},
                segmentOut);
        addQuad({{x0, c.Y, c.Z}, {x1, c.Y, c.Z}, {x1, d.Y, d.Z}, {x0, d.Y, d.Z}},
                {{u0, TrackBandV(TrackInnerBand, 0)},
                 {u0, TrackBandV(TrackInnerBand, 1)},
                 {u1, TrackBandV(TrackInnerBand, 1)},
                 {u1, TrackBandV(TrackInnerBand, 0)}},
                VectorScale(segmentOut, -1.0f));
        // Both sides (v across the thickness).
        for (const float x : {x0, x1})
            addQuad({{x, a.Y, a.Z}, {x, b.Y, b.Z}, {x, d.Y, d.Z}, {x, c.Y, c.Z}},
                    {{u0, TrackBandV(TrackSideBand, 0)},
                     {u1, TrackBandV(TrackSideBand, 0)},
                     {u1, TrackBandV(TrackSideBand, 1)},
                     {u0, TrackBandV(TrackSideBand, 1)}},
                    {x == x0 ? -1.0f : 1.0f, 0, 0});
    }
    return builder.Build(name, {TrackMaterial()});
}

// ---- Wheels ----

// A wheel's faces mapped: the flat faces onto the painted wheel picture of `faceTile`, scaled
// so the wheel's radius fills it; the tyre and other bands onto rubber, around and across.
void AddWheelFaces(TMeshBuilder& builder, const std::vector<TFace>& faces, const TVector3f& centre,
                   float radius, int faceTile) {
    for (const TFace& face : faces) {
        std::vector<std::array<float, 2>> coords;
        for (std::size_t i = 0; i < face.Corners.size(); ++i) {
            const TVector3f& c = face.Corners[i];
            if (face.Kind == TFace::LatheBand)
                coords.push_back(SkinTileTexCoord(SkinRubberTile, face.Around[i],
                                                  std::clamp(face.Along[i] / WheelWidth, 0.0f, 1.0f)));
            else
                coords.push_back(SkinTileTexCoord(faceTile, 0.5f + (c.z - centre.z) / (2.0f * radius),
                                                  0.5f + (c.y - centre.y) / (2.0f * radius)));
        }
        builder.AddFace(face, coords);
    }
}

TMatrix4f TranslationMatrix(const TVector3f& t) {
    TMatrix4f m = MatrixIdentity();
    MatrixSetTranslation(m, t);
    return m;
}

// side = +1 for the wheels at +x ("left"), -1 for those at -x.
TModelMesh RoadWheel(const std::string& name, float side, float z, float y, float radius) {
    const TVector3f centre{side * TankTrackCentreX, y, z};
    const TVector3f innerFace{side * (TankTrackCentreX - WheelInnerOffset), y, z};
    // Tyre, then the outer disc with a raised hub.
    const float hub = 0.36f * radius;
    const std::vector<std::array<float, 2>> profile = {{0.0f, radius},
                                                       {WheelWidth, radius},
                                                       {WheelWidth, hub},
                                                       {WheelWidth + 0.25f, hub},
                                                       {WheelWidth + 0.35f, hub * 0.7f}};
    TMeshBuilder builder;
    AddWheelFaces(builder, LatheFaces(innerFace, {side, 0, 0}, {0, 0, 1}, profile, WheelSegments), {0, y, z},
                  radius, SkinRoadWheelTile);
    return builder.Build(name, {SkinMaterial()}, TranslationMatrix(centre));
}

// The drive sprocket: a toothed disc, built as a fan of wedges around its axis so that the
// star-shaped outline needs no general triangulation.
TModelMesh Sprocket(const std::string& name, float side, float z, float y) {
    // An even number of teeth keeps the outline's box centred on the axis, about which the
    // program turns the wheel.
    constexpr int teeth = 12;
    const float tip = TrackWrapRadius - TrackThickness, root = tip - 0.32f;
    // Outline corners around the axis: root, rise, tip, tip, fall per tooth.
    std::vector<std::array<float, 2>> outline; // (angle in turns, radius)
    for (int t = 0; t < teeth; ++t) {
        const float base = static_cast<float>(t) / teeth, step = 1.0f / teeth;
        outline.push_back({base, root});
        outline.push_back({base + 0.30f * step, root});
        outline.push_back({base + 0.42f * step, tip});
        outline.push_back({base + 0.58f * step, tip});
        outline.push_back({base + 0.70f * step, root});
    }
    const float x0 = side * (TankTrackCentreX - WheelInnerOffset),
                x1 = side * (TankTrackCentreX - WheelInnerOffset + WheelWidth);
    const TVector3f centre{side * TankTrackCentreX, y, z};
    auto at = [&](float x, float turns, float radius) {
        const float angle = turns * 2.0f * Pi;
        return TVector3f{x, y + radius * std::sin(angle), z + radius * std::cos(angle)};
    };
    TMeshBuilder builder;
    auto addFlat = [&](std::vector<TVector3f> corners, const TVector3f& outward, bool face) {
        const TFace f = FlatFace(std::move(corners), outward);
        std::vector<std::array<float, 2>> coords;
        for (std::size_t i = 0; i < f.Corners.size(); ++i) {
            const TVector3f& c = f.Corners[i];
            if (face)
                coords.push_back(SkinTileTexCoord(SkinSprocketTile, 0.5f + (c.z - z) / (2.0f * tip),
                                                  0.5f + (c.y - y) / (2.0f * tip)));
            else
                coords.push_back(SkinTileTexCoord(SkinRubberTile, 0.5f + 0.4f * (c.z - z) / tip,
                                                  0.5f + 0.4f * (c.y - y) / tip));
        }
        builder.AddFace(f, coords);
    };
    for (std::size_t i = 0; i < outline.size(); ++i) {
        const auto& p = outline[i];
        const auto& q = outline[(i + 1) % outline.size()];
        const float qTurns = (i + 1 == outline.size()) ? 0.0f : q[0];
        // End faces as wedges from the axis, and the outline's side band.
        addFlat({at(x0, 0, 0), at(x0, p[0], p[1]), at(x0, qTurns, q[1])}, {-side, 0, 0}, true);
        addFlat({at(x1, 0, 0), at(x1, p[0], p[1]), at(x1, qTurns, q[1])}, {side, 0, 0}, true);
        // The outline runs counter-clockwise in (z, y), so its outward normal is (dy, -dz).
        const TVector3f from = at(0, p[0], p[1]), to = at(0, qTurns, q[1]);
        addFlat({at(x0, p[0], p[1]), at(x0, qTurns, q[1]), at(x1, qTurns, q[1]), at(x1, p[0], p[1])},
                {0, -(to.z - from.z), to.y - from.y}, false);
    }
    return builder.Build(name, {SkinMaterial()}, TranslationMatrix(centre));
}

void AddWheels(TModel& model, float side, const char* sideName) {
    const TTrackLoop loop = TrackLoopGeometry();
    const std::string prefix = std::string("wheel_") + sideName + "_";
    for (int i = 0; i < RoadWheels; ++i) {
        const float z = (i - (RoadWheels - 1) / 2.0f) * RoadWheelSpacing;
        // Resting on the track's inner face.
        const float y = TankGroundRunY + TrackThickness + RoadWheelRadius;
        model.Meshes.push_back(
            RoadWheel(prefix + "road" + std::to_string(i + 1), side, z, y, RoadWheelRadius));
    }
    // Idler in front, drive sprocket at the rear, both inside the track's wrap.
    model.Meshes.push_back(
        RoadWheel(prefix + "idler", side, -loop.CentreZ, loop.CentreY, TrackWrapRadius - TrackThickness));
    model.Meshes.push_back(Sprocket(prefix + "sprocket", side, loop.CentreZ, loop.CentreY));
}

} // namespace

TModel GenerateTankModel() {
    TModel model;
    model.Textures = {TankSkinTextureFile, TankTrackTextureFile};
    model.Meshes.push_back(LowerHull());
    model.Meshes.push_back(UpperHull());
    model.Meshes.push_back(EngineDeck());
    model.Meshes.push_back(SideSkirt("hull_skirt_left", 1.0f));
    model.Meshes.push_back(SideSkirt("hull_skirt_right", -1.0f));
    model.Meshes.push_back(TurretBody());
    model.Meshes.push_back(Mantlet());
    model.Meshes.push_back(Gun());
    model.Meshes.push_back(Hatch("turret_hatch_left", 3.4f));
    model.Meshes.push_back(Hatch("turret_hatch_right", -3.4f));
    model.Meshes.push_back(BustleRack());
    for (const auto& [side, name] : {std::pair{1.0f, "left"}, {-1.0f, "right"}}) {
        model.Meshes.push_back(Fitting(std::string("turret_smoke_") + name, side,
                                       {5.6f, TurretRoofY - 0.3f, -6.6f},
                                       {7.4f, TurretRoofY + 0.55f, -5.2f}));
        model.Meshes.push_back(
            Fitting(std::string("hull_light_") + name, side, {8.8f, 6.2f, -17.9f}, {10.2f, 7.15f, -16.9f}));
    }
    model.Meshes.push_back(TrackMesh("track_left", TankTrackCentreX));
    model.Meshes.push_back(TrackMesh("track_right", -TankTrackCentreX));
    AddWheels(model, 1.0f, "left");
    AddWheels(model, -1.0f, "right");
    ScaleModelPositions(model, 1.0f / TankModelScale);
    return model;
}
