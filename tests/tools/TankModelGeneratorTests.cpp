// The tank model: closed, consistently wound meshes; the classes the program sorts meshes into
// by name; the proportions the physics needs to drive and turn; the orientation that makes the
// mirrored drawing, the wheels and the scrolling track texture agree with the physics.
#include "tools/TankModelGenerator.h"

#include "tools/TankSkinGenerator.h"

#include "MeshChecks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <string>

namespace {

const TModel& Tank() {
    static const TModel model = GenerateTankModel();
    return model;
}

bool Contains(const std::string& name, const char* part) {
    return name.find(part) != std::string::npos;
}
bool IsHull(const TModelMesh& m) {
    return !Contains(m.Name, "turret") && !Contains(m.Name, "track") && !Contains(m.Name, "wheel");
}
bool IsTurret(const TModelMesh& m) {
    return Contains(m.Name, "turret");
}
bool IsWheel(const TModelMesh& m) {
    return Contains(m.Name, "wheel");
}

const TModelMesh& Mesh(const std::string& name) {
    for (const TModelMesh& m : Tank().Meshes)
        if (m.Name == name)
            return m;
    throw std::runtime_error("no mesh " + name);
}

TVector3f World(const TVector3f& v) {
    return VectorScale(v, TankModelScale);
}

struct TBox {
    TVector3f Min{1e9f, 1e9f, 1e9f}, Max{-1e9f, -1e9f, -1e9f};
    void Add(const TVector3f& v) {
        Min = {std::min(Min.x, v.x), std::min(Min.y, v.y), std::min(Min.z, v.z)};
        Max = {std::max(Max.x, v.x), std::max(Max.y, v.y), std::max(Max.z, v.z)};
    }
};

TBox WorldBox(bool (*select)(const TModelMesh&)) {
    TBox box;
    for (const TModelMesh& m : Tank().Meshes)
        if (select(m))
            for (const TVector3f& v : m.Vertices)
                box.Add(World(v));
    return box;
}

// Outward plane of a file triangle (wound clockwise seen from outside).
TVector4f OutwardPlane(const TModelMesh& mesh, const TTriangleCorners& f) {
    return PlaneFromTriangle(mesh.Vertices.data(), f[0], f[2], f[1]);
}

} // namespace

TEST(TankModel, EveryMeshIsClosedAndWoundClockwiseFromOutside) {
    ASSERT_FALSE(Tank().Meshes.empty());
    for (const TModelMesh& mesh : Tank().Meshes)
        ExpectClosedAndClockwiseFromOutside(mesh);
}

TEST(TankModel, MeshesFallIntoTheProgramsClassesByName) {
    int hull = 0, turret = 0, wheelsLeft = 0, wheelsRight = 0;
    std::set<std::string> names;
    for (const TModelMesh& mesh : Tank().Meshes) {
        EXPECT_TRUE(names.insert(mesh.Name).second) << "duplicate " << mesh.Name;
        hull += IsHull(mesh);
        turret += IsTurret(mesh);
        if (IsWheel(mesh))
            (mesh.Matrix[12] > 0 ? wheelsLeft : wheelsRight) += 1;
    }
    EXPECT_GE(hull, 2) << "a lower and an upper hull at least";
    EXPECT_GE(turret, 2) << "the turret and its gun";
    EXPECT_TRUE(names.count("turret_gun"));
    EXPECT_TRUE(names.count("track_left") && names.count("track_right"));
    EXPECT_EQ(wheelsLeft, 8) << "six road wheels, an idler and a sprocket";
    EXPECT_EQ(wheelsRight, 8);
}

TEST(TankModel, ProportionsLetItDriveAndTurn) {
    const TBox left = WorldBox([](const TModelMesh& m) { return m.Name == "track_left"; });
    const TBox right = WorldBox([](const TModelMesh& m) { return m.Name == "track_right"; });
    // track_left at +x; centre lines 20 apart; 5 wide.
    EXPECT_NEAR((left.Min.x + left.Max.x) / 2, 10.0f, 1e-4f);
    EXPECT_NEAR((right.Min.x + right.Max.x) / 2, -10.0f, 1e-4f);
    EXPECT_NEAR(left.Max.x - left.Min.x, TankTrackWidth, 1e-4f);
    // The origin 1 unit above the flat ground run, which is about 18 long.
    EXPECT_NEAR(left.Min.y, -1.0f, 1e-5f);
    float runMin = 1e9f, runMax = -1e9f;
    for (const TVector3f& v : Mesh("track_left").Vertices)
        if (std::fabs(World(v).y - left.Min.y) < 1e-4f)
            runMin = std::min(runMin, World(v).z), runMax = std::max(runMax, World(v).z);
    EXPECT_NEAR(runMax - runMin, 18.0f, 0.5f);
    EXPECT_NEAR(runMin + runMax, 0.0f, 1e-4f);
    // The half spacing (10) exceeds the ground run's half length (9): turning on the spot.
    EXPECT_GT(10.0f, (runMax - runMin) / 2);
    // The loop about 38 long, rising toward idler and sprocket: 2 units above the ground at
    // 7.5 units beyond each end of the flat run.
    EXPECT_NEAR(left.Max.z - left.Min.z, 38.0f, 1.0f);
    for (const float z : {-16.5f, 16.5f}) {
        float lowest = 1e9f;
        for (const TVector3f& v : Mesh("track_left").Vertices)
            if (std::fabs(World(v).z - z) < 0.7f)
                lowest = std::min(lowest, World(v).y);
        EXPECT_NEAR(lowest - left.Min.y, 2.0f, 0.7f) << "at z " << z;
    }
    // Overall about 40 long, 25 wide and 12.5 high.
    const TBox all = WorldBox([](const TModelMesh& m) { return m.Name != "turret_gun"; });
    EXPECT_NEAR(all.Max.z - all.Min.z, 40.0f, 3.0f);
    EXPECT_NEAR(all.Max.x - all.Min.x, 25.0f, 1.5f);
    EXPECT_NEAR(all.Max.y - all.Min.y, 12.5f, 1.0f);
}

TEST(TankModel, FrontAndGunFaceMinusZAndHullAndTurretAreSymmetricInX) {
    const TBox gun = WorldBox([](const TModelMesh& m) { return m.Name == "turret_gun"; });
    const TBox hull = WorldBox(IsHull);
    EXPECT_LT(gun.Min.z, hull.Min.z - 5.0f) << "the gun reaches well beyond the front";
    EXPECT_GT(gun.Max.z, -12.0f) << "from the turret";
    for (bool (*select)(const TModelMesh&) : {IsHull, IsTurret}) {
        std::vector<TVector3f> points;
        for (const TModelMesh& m : Tank().Meshes)
            if (select(m))
                points.insert(points.end(), m.Vertices.begin(), m.Vertices.end());
        // Round shapes are mirrored through cos(pi - a) = -cos(a), exact only to rounding.
        int unmatched = 0;
        for (const TVector3f& p : points) {
            const TVector3f mirrored{-p.x, p.y, p.z};
            unmatched += std::none_of(points.begin(), points.end(), [&](const TVector3f& q) {
                return VectorDistance(q, mirrored) < 1e-3f;
            });
        }
        EXPECT_EQ(unmatched, 0);
    }
}

TEST(TankModel, WheelsTurnAboutTheCentresTheirMatricesHold) {
    for (const TModelMesh& mesh : Tank().Meshes) {
        if (!IsWheel(mesh))
            continue;
        SCOPED_TRACE(mesh.Name);
        TBox box;
        for (const TVector3f& v : mesh.Vertices)
            box.Add(v);
        // The program centres the vertices on their box and puts the wheel at the matrix's
        // translation, so the two must agree for the wheel to stay where the model has it.
        EXPECT_NEAR((box.Min.y + box.Max.y) / 2, mesh.Matrix[13], 1e-3f);
        EXPECT_NEAR((box.Min.z + box.Max.z) / 2, mesh.Matrix[14], 1e-3f);
        // Along x the box includes the hub, so only the side is checked.
        EXPECT_EQ(mesh.Matrix[12] > 0, Contains(mesh.Name, "_left_"));
        EXPECT_EQ(box.Min.x > 0, mesh.Matrix[12] > 0);
    }
    // Road wheels rest on the track's inner face.
    const TModelMesh& road = Mesh("wheel_left_road3");
    TBox box;
    for (const TVector3f& v : road.Vertices)
        box.Add(World(v));
    EXPECT_NEAR(box.Min.y, TankGroundRunY + 0.45f, 1e-3f);
}

TEST(TankModel, ConvexPartsAreConvexAndEveryBodyMeshSpansAVolume) {
    for (const TModelMesh& mesh : Tank().Meshes) {
        if (IsWheel(mesh))
            continue;
        SCOPED_TRACE(mesh.Name);
        TBox box;
        for (const TVector3f& v : mesh.Vertices)
            box.Add(World(v));
        EXPECT_GT(box.Max.x - box.Min.x, 0.2f);
        EXPECT_GT(box.Max.y - box.Min.y, 0.2f);
        EXPECT_GT(box.Max.z - box.Min.z, 0.2f);
        EXPECT_LT(SignedVolume6(mesh) * std::pow(TankModelScale, 3), -0.5 * 6) << "encloses a volume";
        // The hull and turret plates are convex, so the convex hull the physics builds from
        // their points is the shape drawn.
        const bool convexByDesign = IsHull(mesh) || mesh.Name == "turret" || mesh.Name == "turret_mantlet" ||
                                    mesh.Name == "turret_bustle";
        if (!convexByDesign)
            continue;
        for (const TTriangleCorners& f : mesh.Faces) {
            const TVector4f plane = OutwardPlane(mesh, f);
            for (const TVector3f& v : mesh.Vertices)
                ASSERT_LE(plane.x * v.x + plane.y * v.y + plane.z * v.z + plane.w, 1e-3f);
        }
    }
}

TEST(TankModel, TexturesAndCoordinatesForEveryVertex) {
    for (const TModelMesh& mesh : Tank().Meshes) {
        SCOPED_TRACE(mesh.Name);
        ASSERT_EQ(mesh.TexCoords.size(), mesh.Vertices.size());
        ASSERT_EQ(mesh.Normals.size(), mesh.Vertices.size());
        for (const TVector3f& n : mesh.Normals)
            ASSERT_NEAR(VectorLength(n), 1.0f, 1e-4f);
        const bool track = Contains(mesh.Name, "track");
        ASSERT_EQ(mesh.Materials.size(), 1u);
        EXPECT_EQ(mesh.Materials[0].TextureFile, track ? TankTrackTextureFile : TankSkinTextureFile);
        if (track)
            continue;
        // Every skin triangle lies inside one tile of the atlas.
        for (const TTriangleCorners& f : mesh.Faces) {
            int tile = -1;
            for (int k = 0; k < 3; ++k) {
                const auto& uv = mesh.TexCoords[f[k]];
                ASSERT_TRUE(uv[0] > 0 && uv[0] < 1 && uv[1] > 0 && uv[1] < 1);
                const int t = static_cast<int>((1.0f - uv[1]) * SkinTileColumns) * SkinTileColumns +
                              static_cast<int>(uv[0] * SkinTileColumns);
                ASSERT_TRUE(tile < 0 || tile == t);
                tile = t;
            }
        }
    }
    const std::vector<std::string> textures = {TankSkinTextureFile, TankTrackTextureFile};
    EXPECT_EQ(Tank().Textures, textures);
}

// While the tank drives forward (toward -z) the program scrolls the track texture toward
// larger u; on the ground the tread must then stand still, so u grows toward +z there.
TEST(TankModel, TrackTextureRunsRearwardsAlongTheGround) {
    for (const char* name : {"track_left", "track_right"}) {
        const TModelMesh& track = Mesh(name);
        int checked = 0;
        for (const TTriangleCorners& f : track.Faces)
            for (int k = 0; k < 3; ++k) {
                const TVector3f &a = track.Vertices[f[k]], &b = track.Vertices[f[(k + 1) % 3]];
                const float ground = TankGroundRunY / TankModelScale;
                if (a.y != ground || b.y != ground || a.z == b.z)
                    continue;
                const float du = track.TexCoords[f[(k + 1) % 3]][0] - track.TexCoords[f[k]][0];
                EXPECT_GT(du * (b.z - a.z), 0.0f) << name;
                ++checked;
            }
        EXPECT_GT(checked, 0);
    }
}
