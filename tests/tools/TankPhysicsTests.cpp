// The tank model through the program's physics calls, as the tank assembly uses it: convex
// hulls of the hull, turret (mirrored in x) and track meshes at the load scale, and the start
// height the hull body's box gives, above flat ground on the generated heightmap.
#include "platform/physics/Newton.h"
#include "tools/HeightmapGenerator.h"
#include "tools/TankModelGenerator.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

bool Contains(const std::string& name, const char* part) {
    return name.find(part) != std::string::npos;
}

class TankPhysics : public ::testing::Test {
protected:
    void SetUp() override {
        World = NewtonCreate(nullptr, nullptr);
        Tank = GenerateTankModel();
        ScaleModelPositions(Tank, TankModelScale); // as the program loads it
    }
    void TearDown() override { NewtonDestroy(World); }

    NewtonCollision* Hull(const TModelMesh& mesh, bool mirrored) {
        std::vector<TVector3f> points = mesh.Vertices;
        if (mirrored)
            for (TVector3f& p : points)
                p.x = -p.x;
        return NewtonCreateConvexHull(World, static_cast<int>(points.size()), &points[0].x, sizeof(TVector3f),
                                      0, nullptr);
    }

    NewtonWorld* World = nullptr;
    TModel Tank;
};

void CountPolygon(void* count, int, const float*, int) {
    ++*static_cast<int*>(count);
}

} // namespace

TEST_F(TankPhysics, HullTurretAndTrackMeshesGiveValidConvexHulls) {
    int hulls = 0;
    for (const TModelMesh& mesh : Tank.Meshes) {
        if (Contains(mesh.Name, "wheel"))
            continue;
        if (Contains(mesh.Name, "track") && mesh.Name != "track_left" && mesh.Name != "track_right")
            continue;
        SCOPED_TRACE(mesh.Name);
        NewtonCollision* hull = Hull(mesh, Contains(mesh.Name, "turret"));
        float inertia[3] = {0, 0, 0}, centre[3] = {0, 0, 0};
        NewtonConvexCollisionCalculateInertialMatrix(hull, inertia, centre);
        // An empty hull (too few points, or all on a plane) has no mass properties.
        EXPECT_GT(inertia[0], 0.0f);
        EXPECT_GT(inertia[1], 0.0f);
        EXPECT_GT(inertia[2], 0.0f);
        int polygons = 0;
        NewtonCollisionForEachPolygonDo(hull, nullptr, CountPolygon, &polygons);
        EXPECT_GE(polygons, 4);
        NewtonReleaseCollision(World, hull);
        ++hulls;
    }
    EXPECT_GE(hulls, 6);
}

// The loading sequence puts the tank at (-150, 0, -100) raised by 1.5 times the height of the
// hull body's box; it must start above the ground and fall a little onto flat ground.
TEST_F(TankPhysics, TankStartsAboveFlatGround) {
    std::vector<NewtonCollision*> parts;
    for (const TModelMesh& mesh : Tank.Meshes)
        if (!Contains(mesh.Name, "turret") && !Contains(mesh.Name, "track") && !Contains(mesh.Name, "wheel"))
            parts.push_back(Hull(mesh, false));
    NewtonCollision* compound =
        NewtonCreateCompoundCollision(World, static_cast<int>(parts.size()), parts.data());
    NewtonBody* hull = NewtonCreateBody(World, compound);
    for (NewtonCollision* part : parts)
        NewtonReleaseCollision(World, part);
    NewtonReleaseCollision(World, compound);
    float low[3], high[3];
    NewtonBodyGetAABB(hull, low, high);
    const float startY = 0.0f + 1.5f * (high[1] - low[1]);
    const float lowestPoint = startY + TankGroundRunY; // the tracks' ground run

    const THeightmap heightmap = GenerateHeightmap();
    const TGroundSample start = SampleGround(heightmap, TankStartX, TankStartZ);
    EXPECT_GE(startY - start.Height, 5.0f);
    EXPECT_LE(startY - start.Height, 40.0f);
    // Under the whole footprint (tracks 25 wide, 38 long, with room to turn): flat and below.
    float steepest = 0, highestGround = -1e9f;
    for (float dz = -25; dz <= 25; dz += 1)
        for (float dx = -25; dx <= 25; dx += 1) {
            const TGroundSample ground = SampleGround(heightmap, TankStartX + dx, TankStartZ + dz);
            steepest = std::max(steepest, ground.SlopeDegrees);
            highestGround = std::max(highestGround, ground.Height);
        }
    EXPECT_LT(steepest, 10.0f);
    EXPECT_LT(highestGround, lowestPoint - 1.0f);
    std::printf("start: hull box %.2f high, raised to y %.2f; ground %.2f below the raised start, "
                "the tracks fall %.2f; steepest slope under the tank %.2f degrees\n",
                high[1] - low[1], startY, startY - start.Height, lowestPoint - highestGround, steepest);
}
