// Collisions: exact solid mass properties against analytic results, degenerate hulls, reference
// counting, tree collisions (one-sided faces, face normals on thin triangles) and polygon
// iteration.
#include "support/PhysicsTestWorld.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// One ConvexHullMass case: the hull's points and offset matrix, with the expected unit-mass
// principal inertia and centroid; Name becomes the test's suffix through the instantiation's name
// lambda.
struct TMassCase {
    const char* Name;
    std::vector<TVector3f> Points;
    TMatrix4f Offset;
    TVector3f Inertia, Centroid;
};

// Corner c takes plus or minus half of each side from bits 0, 1 and 2 of c, so the eight values
// cover every sign combination; e.g. c = 5 (bits 0 and 2) gives centre + (size.x/2, -size.y/2,
// size.z/2).
std::vector<TVector3f> BoxCorners(TVector3f size, TVector3f centre) {
    std::vector<TVector3f> corners;
    for (int c = 0; c < 8; ++c)
        corners.push_back({centre.x + (c & 1 ? 0.5f : -0.5f) * size.x,
                           centre.y + (c & 2 ? 0.5f : -0.5f) * size.y,
                           centre.z + (c & 4 ? 0.5f : -0.5f) * size.z});
    return corners;
}

// Unit-mass inertia of a right tetrahedron with legs a, b, c along the axes, about its
// centroid: 3/80 (b^2 + c^2) and so on.
TMassCase Tetrahedron(float a, float b, float c) {
    // For legs 3, 2, 5 this expects the centroid (0.75, 0.5, 1.25) and Ixx = 3/80 * (4 + 25) =
    // 1.0875.
    return {"RightTetrahedron",
            {{0, 0, 0}, {a, 0, 0}, {0, b, 0}, {0, 0, c}},
            MatrixIdentity(),
            {3.0f / 80.0f * (b * b + c * c), 3.0f / 80.0f * (a * a + c * c), 3.0f / 80.0f * (a * a + b * b)},
            {a / 4, b / 4, c / 4}};
}

class ConvexHullMass : public ::testing::TestWithParam<TMassCase> {};

TEST_P(ConvexHullMass, IsTheExactSolidResultForUnitMass) {
    const TMassCase& c = GetParam();
    TPhysicsTestWorld physics;
    // The stride of one TVector3f walks the vector's points in turn; the case's offset is passed
    // so that the turned box's expected values describe the rotated solid.
    NewtonCollision* hull = NewtonCreateConvexHull(physics.World, int(c.Points.size()), &c.Points[0].x,
                                                   sizeof(TVector3f), 0, c.Offset.data());
    TVector3f inertia, origin;
    NewtonConvexCollisionCalculateInertialMatrix(hull, &inertia.x, &origin.x);
    // The inertia tolerance is relative: for Box2x4x6, Ixx = 52/12 ≈ 4.33, so the allowed error is
    // about 4.3e-4; the centroid tolerance is absolute.
    EXPECT_NEAR(inertia.x, c.Inertia.x, 1e-4f * c.Inertia.x);
    EXPECT_NEAR(inertia.y, c.Inertia.y, 1e-4f * c.Inertia.y);
    EXPECT_NEAR(inertia.z, c.Inertia.z, 1e-4f * c.Inertia.z);
    EXPECT_NEAR(origin.x, c.Centroid.x, 1e-4f);
    EXPECT_NEAR(origin.y, c.Centroid.y, 1e-4f);
    EXPECT_NEAR(origin.z, c.Centroid.z, 1e-4f);
    // The hull was never handed to a body, so the test's own reference is released here.
    NewtonReleaseCollision(physics.World, hull);
}

// Takes the points by value, so the caller's corners stay unchanged; both added points lie
// strictly inside a 2 x 4 x 6 box centred at the origin, so the expected results equal the plain
// box's.
std::vector<TVector3f> WithInteriorPoints(std::vector<TVector3f> points) {
    points.push_back({0.1f, 0.2f, -0.3f}); // inside: must not count
    points.push_back({0.0f, 0.0f, 0.0f});
    return points;
}

// Unit-mass box moments are (b^2 + c^2)/12: with sides 2, 4, 6 that is Ixx = (16 + 36)/12, Iyy =
// (4 + 36)/12, Izz = (4 + 16)/12.
INSTANTIATE_TEST_SUITE_P(
    Cases, ConvexHullMass,
    ::testing::Values(
        // Bullet's own estimate for this box would be a bounding-box guess; the solid's is exact.
        TMassCase{"Box2x4x6",
                  BoxCorners({2, 4, 6}, {1, 2, 3}),
                  MatrixIdentity(),
                  {52.0f / 12, 40.0f / 12, 20.0f / 12},
                  {1, 2, 3}},
        TMassCase{"BoxWithInteriorPoints",
                  WithInteriorPoints(BoxCorners({2, 4, 6}, {0, 0, 0})),
                  MatrixIdentity(),
                  {52.0f / 12, 40.0f / 12, 20.0f / 12},
                  {0, 0, 0}},
        // Turned 45 degrees about z by the offset matrix: Ixx = Iyy = (52 + 40) / 24.
        TMassCase{"BoxTurnedByOffset",
                  BoxCorners({2, 4, 6}, {0, 0, 0}),
                  RotationMatrix({0, 0, 1}, float(M_PI) / 4),
                  {92.0f / 24, 92.0f / 24, 20.0f / 12},
                  {0, 0, 0}},
        Tetrahedron(3.0f, 2.0f, 5.0f)),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(CompoundMass, SumsItsChildrenWithTheirOffsets) {
    TPhysicsTestWorld physics;
    // A 2 x 1 x 1 block made of two unit cubes, and a 2 x 2 x 2 cube beside them: volumes 2 and 8.
    NewtonCollision* parts[3] = {physics.MakeBox({1, 1, 1}, {-0.5f, 0, 0}),
                                 physics.MakeBox({1, 1, 1}, {0.5f, 0, 0}),
                                 physics.MakeBox({2, 2, 2}, {3, 0, 0})};
    NewtonCollision* compound = NewtonCreateCompoundCollision(physics.World, 3, parts);
    TVector3f inertia, origin;
    NewtonConvexCollisionCalculateInertialMatrix(compound, &inertia.x, &origin.x);
    // Centroid: (2 * 0 + 8 * 3) / 10. Each part about its own centre, then shifted.
    const float cx = 2.4f;
    // Moments per unit density: the 2 x 1 x 1 block (mass 2) has 2(1 + 1)/12 about x and 2(4 +
    // 1)/12 about y and z; the 2 x 2 x 2 cube (mass 8) has 8(4 + 4)/12 about every axis.
    const float blockX = 2.0f * (1 + 1) / 12, blockYZ = 2.0f * (4 + 1) / 12;
    const float cubeAll = 8.0f * (4 + 4) / 12;
    // About x no parallel-axis term appears, because both centres lie on the x axis; dividing by
    // the total volume 10 gives the unit-mass value.
    const float ixx = (blockX + cubeAll) / 10;
    // Parallel-axis shifts: the block's centre is 2.4 from the centroid and the cube's is 0.6, so
    // iyy = (0.833 + 11.52 + 5.333 + 2.88) / 10 ≈ 2.057; izz is the same by symmetry.
    const float iyy = (blockYZ + 2.0f * cx * cx + cubeAll + 8.0f * (3 - cx) * (3 - cx)) / 10;
    EXPECT_NEAR(origin.x, cx, 1e-4f);
    EXPECT_NEAR(inertia.x, ixx, 1e-4f);
    EXPECT_NEAR(inertia.y, iyy, 1e-4f);
    EXPECT_NEAR(inertia.z, iyy, 1e-4f);
    // Each of the three parts and the compound gets its own release.
    for (NewtonCollision* part : parts)
        NewtonReleaseCollision(physics.World, part);
    NewtonReleaseCollision(physics.World, compound);
}

// A point set that spans no volume or holds non-finite coordinates.
struct TDegenerateCase {
    const char* Name;
    std::vector<TVector3f> Points;
};

class DegenerateHull : public ::testing::TestWithParam<TDegenerateCase> {};

// The creator is expected to report to stderr with a message naming NewtonCreateConvexHull, yet
// still return a usable non-null collision.
TEST_P(DegenerateHull, GivesAnEmptyCollisionThatTouchesNothing) {
    TPhysicsTestWorld physics;
    physics.AddFloor();
    const TDegenerateCase& c = GetParam();
    testing::internal::CaptureStderr();
    NewtonCollision* hull = NewtonCreateConvexHull(physics.World, int(c.Points.size()), &c.Points[0].x,
                                                   sizeof(TVector3f), 0, nullptr);
    const std::string message = testing::internal::GetCapturedStderr();
    EXPECT_NE(message.find("NewtonCreateConvexHull"), std::string::npos) << message;
    ASSERT_NE(hull, nullptr);
    // Seeded with 1, so a zero read afterwards must have been written by the call.
    TVector3f inertia{1, 1, 1}, origin{1, 1, 1};
    NewtonConvexCollisionCalculateInertialMatrix(hull, &inertia.x, &origin.x);
    EXPECT_EQ(inertia.x, 0.0f);
    EXPECT_EQ(inertia.z, 0.0f);
    // A body made from it falls through the floor.
    NewtonBody* body = physics.AddBody(hull, 1.0f, TranslationMatrix(0, 5, 0));
    // Sets mass and inertia to 1 by hand, so the body has something to fall with, whatever the
    // empty hull's inertia was.
    NewtonBodySetMassMatrix(body, 1, 1, 1, 1);
    physics.Step(100);
    // Starting at y 5, ending below -10 means it passed the floor rather than resting on it.
    EXPECT_LT(TPhysicsTestWorld::Position(body).y, -10.0f);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DegenerateHull,
    ::testing::Values(
        TDegenerateCase{"ThreePoints", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}},
        TDegenerateCase{"Coplanar", {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {1, 0, 1}, {0.5f, 0, 0.3f}}},
        TDegenerateCase{"Collinear", {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}, {3, 3, 3}}},
        TDegenerateCase{"AllTheSame", {{1, 2, 3}, {1, 2, 3}, {1, 2, 3}, {1, 2, 3}}},
        TDegenerateCase{"NotFinite", {{NAN, 0, 0}, {INFINITY, 0, 0}, {0, NAN, 0}, {0, 0, -INFINITY}}}),
    [](const auto& info) { return std::string(info.param.Name); });

// Ignores the vertices and face id and only increments the int that userData points to; the caller
// must pass an int*.
void CountPolygons(void* userData, int, const float*, int) {
    ++*static_cast<int*>(userData);
}

TEST(CollisionReferences, ABodyKeepsItsCollisionAfterTheProgramReleasesIt) {
    TPhysicsTestWorld physics;
    physics.AddFloor();
    NewtonCollision* parts[2] = {physics.MakeBox({2, 2, 2}, {-1, 0, 0}),
                                 physics.MakeBox({2, 2, 2}, {1, 0, 0})};
    NewtonCollision* compound = NewtonCreateCompoundCollision(physics.World, 2, parts);
    // Both parts are released right after the compound is built; the rest of the test relies on
    // the compound still holding them.
    NewtonReleaseCollision(physics.World, parts[0]);
    NewtonReleaseCollision(physics.World, parts[1]);
    NewtonBody* body = physics.AddBody(compound, 5.0f, TranslationMatrix(0, 3, 0)); // releases the compound

    // Releasing more often than created is refused, not a use after free.
    testing::internal::CaptureStderr();
    NewtonReleaseCollision(physics.World, compound);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("released more often"), std::string::npos);

    physics.Step(200);
    // The two 2-unit boxes side by side form a 4 x 2 x 2 block, and the expected y of 1 is half
    // its height.
    EXPECT_NEAR(TPhysicsTestWorld::Position(body).y, 1.0f, 0.05f);
    int polygons = 0;
    const TMatrix4f m = TPhysicsTestWorld::Matrix(body);
    NewtonCollisionForEachPolygonDo(NewtonBodyGetCollision(body), m.data(), CountPolygons, &polygons);
    // Twelve is six faces for each of the two child boxes: the compound reports each child's faces
    // separately, not a merged hull.
    EXPECT_EQ(polygons, 12);
}

struct TPolygon {
    std::vector<TVector3f> Vertices;
    int FaceId;
};

// Copies count xyz triples from the packed float array, three floats per vertex, together with the
// face id.
void CollectPolygon(void* userData, int count, const float* vertices, int faceId) {
    TPolygon polygon{{}, faceId};
    for (int i = 0; i < count; ++i)
        polygon.Vertices.push_back({vertices[3 * i], vertices[3 * i + 1], vertices[3 * i + 2]});
    static_cast<std::vector<TPolygon>*>(userData)->push_back(polygon);
}

// Fans the polygon from vertex 0 and sums the triangles' cross products; for a planar convex
// polygon every term points the same way, so the result is the right-hand-rule normal. With fewer
// than three vertices n stays zero before normalizing.
TVector3f PolygonNormal(const TPolygon& polygon) {
    TVector3f n{0, 0, 0};
    for (size_t i = 1; i + 1 < polygon.Vertices.size(); ++i)
        n = VectorAdd(n, VectorCross(VectorSubtract(polygon.Vertices[i], polygon.Vertices[0]),
                                     VectorSubtract(polygon.Vertices[i + 1], polygon.Vertices[0])));
    VectorNormalize(n);
    return n;
}

TEST(CollisionPolygons, HullFacesAreCounterClockwiseFromOutsideInWorldSpace) {
    TPhysicsTestWorld physics;
    NewtonCollision* box = physics.MakeBox({2, 4, 6});
    std::vector<TPolygon> polygons;
    // The translation puts the box centre at (10, 20, 30), so the reported vertices are in world
    // space.
    const TMatrix4f m = TranslationMatrix(10, 20, 30);
    NewtonCollisionForEachPolygonDo(box, m.data(), CollectPolygon, &polygons);
    ASSERT_EQ(polygons.size(), 6u);
    for (const TPolygon& polygon : polygons) {
        ASSERT_EQ(polygon.Vertices.size(), 4u);
        TVector3f centre{0, 0, 0};
        // Averaging the four corners gives the face centre.
        for (const TVector3f& v : polygon.Vertices)
            centre = VectorAdd(centre, VectorScale(v, 0.25f));
        // Outward: from the box centre (10, 20, 30) toward the face.
        EXPECT_GT(VectorDot(PolygonNormal(polygon), VectorSubtract(centre, {10, 20, 30})), 0.9f);
    }
    NewtonReleaseCollision(physics.World, box);
}

TEST(CollisionPolygons, TreeFacesComeBackAsAddedWithTheirAttributes) {
    TPhysicsTestWorld physics;
    NewtonCollision* tree = NewtonCreateTreeCollision(physics.World, 0);
    NewtonTreeCollisionBeginBuild(tree);
    const TVector3f quad[4] = {{0, 0, 0}, {0, 0, 1}, {1, 0, 1}, {1, 0, 0}};
    const TVector3f triangle[3] = {{5, 0, 0}, {5, 0, 1}, {6, 1, 0}};
    NewtonTreeCollisionAddFace(tree, 4, &quad[0].x, sizeof(TVector3f), 7);
    NewtonTreeCollisionAddFace(tree, 3, &triangle[0].x, sizeof(TVector3f), 9);
    NewtonTreeCollisionEndBuild(tree, 1);
    std::vector<TPolygon> polygons;
    const TMatrix4f m = TranslationMatrix(0, 100, 0);
    NewtonCollisionForEachPolygonDo(tree, m.data(), CollectPolygon, &polygons);
    // Faces are expected back in the order they were added, each with its own id.
    ASSERT_EQ(polygons.size(), 2u);
    ASSERT_EQ(polygons[0].Vertices.size(), 4u);
    EXPECT_EQ(polygons[0].FaceId, 7);
    EXPECT_EQ(polygons[1].FaceId, 9);
    // Only the quad's vertices are checked: x and z unchanged and y moved from 0 to 100 by the
    // matrix, in the order given.
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(polygons[0].Vertices[size_t(i)].x, quad[i].x);
        EXPECT_EQ(polygons[0].Vertices[size_t(i)].y, 100.0f);
        EXPECT_EQ(polygons[0].Vertices[size_t(i)].z, quad[i].z);
    }
    NewtonReleaseCollision(physics.World, tree);
}

TEST(TreeCollision, WithoutFacesItIsValidAndTouchesNothing) {
    TPhysicsTestWorld physics;
    NewtonCollision* tree = NewtonCreateTreeCollision(physics.World, 0);
    NewtonTreeCollisionBeginBuild(tree);
    NewtonTreeCollisionEndBuild(tree, 0);
    // The tree becomes a static body, and the test's reference is released straight away.
    NewtonCreateBody(physics.World, tree);
    NewtonReleaseCollision(physics.World, tree);
    NewtonBody* box = physics.AddBody(physics.MakeBox({1, 1, 1}), 1.0f, TranslationMatrix(0, 1, 0));
    physics.Step(50);
    EXPECT_LT(TPhysicsTestWorld::Position(box).y, -5.0f);
}

TEST(TreeCollision, FacesAreOneSided) {
    TPhysicsTestWorld physics;
    // Seen from above these run clockwise: their front faces down.
    NewtonCollision* tree = NewtonCreateTreeCollision(physics.World, 0);
    NewtonTreeCollisionBeginBuild(tree);
    // The winding makes (p1 - p0) x (p2 - p0) = (100, 0, 0) x (100, 0, 100) = (0, -10000, 0), so
    // the front faces down.
    const TVector3f face[4] = {{-50, 0, -50}, {50, 0, -50}, {50, 0, 50}, {-50, 0, 50}};
    NewtonTreeCollisionAddFace(tree, 4, &face[0].x, sizeof(TVector3f), 0);
    NewtonTreeCollisionEndBuild(tree, 0);
    NewtonCreateBody(physics.World, tree);
    NewtonReleaseCollision(physics.World, tree);
    const int ground = NewtonMaterialGetDefaultGroupID(physics.World);
    // Elasticity 0 stops the upward box at the face instead of bouncing it back.
    NewtonMaterialSetDefaultElasticity(physics.World, ground, ground, 0.0f);
    NewtonBody* fromAbove = physics.AddBody(physics.MakeBox({2, 2, 2}), 1.0f, TranslationMatrix(0, 3, 0));
    NewtonBody* fromBelow = physics.AddBody(physics.MakeBox({2, 2, 2}), 1.0f, TranslationMatrix(10, -3, 0));
    // Without a force callback, fromBelow feels no gravity and keeps rising at 30 until the face
    // stops it.
    NewtonBodySetForceAndTorqueCallback(fromBelow, nullptr);
    const float up[3] = {0, 30, 0};
    NewtonBodySetVelocity(fromBelow, up);
    physics.Step(60);
    EXPECT_LT(TPhysicsTestWorld::Position(fromAbove).y, -5.0f); // fell through the back
    // Stopped by the front (without gravity, it may drift off the face slowly).
    EXPECT_LT(TPhysicsTestWorld::Position(fromBelow).y, -0.99f);
    // A 2-unit box whose top touches the face at y 0 has its centre near -1; -1.3 bounds how far
    // it may drift back.
    EXPECT_GT(TPhysicsTestWorld::Position(fromBelow).y, -1.3f);
}

// Shared by RecordNormal and the test below; it is cleared before stepping so that only that
// test's contacts count.
std::vector<TVector3f> SeenNormals;
// Returns 1 to keep every contact while recording its normal.
int RecordNormal(const NewtonMaterial* material, const NewtonContact*) {
    float position[3], normal[3];
    NewtonMaterialGetContactPositionAndNormal(material, position, normal);
    SeenNormals.push_back({normal[0], normal[1], normal[2]});
    return 1;
}

TEST(TreeCollision, AHullOnLongThinTrianglesGetsTheirFaceNormal) {
    TPhysicsTestWorld physics;
    // Slivers 200 long and 0.5 wide, sloping 5 degrees along x.
    const float rise = std::tan(5.0f * float(M_PI) / 180.0f);
    NewtonCollision* tree = NewtonCreateTreeCollision(physics.World, 0);
    NewtonTreeCollisionBeginBuild(tree);
    // 80 strips, each 0.5 wide, cover z from -20 to 20.
    for (int i = -40; i < 40; ++i) {
        const float z0 = i * 0.5f, z1 = z0 + 0.5f;
        const TVector3f a{-100, -100 * rise, z0}, b{100, 100 * rise, z0}, c{-100, -100 * rise, z1},
            d{100, 100 * rise, z1};
        // Both triangles wind so that (c - a) x (b - a) = (-100 rise, 100, 0): upward and tilted
        // against the slope, the same direction as the face vector checked below.
        const TVector3f first[3] = {a, c, b}, second[3] = {b, c, d};
        NewtonTreeCollisionAddFace(tree, 3, &first[0].x, sizeof(TVector3f), 0);
        NewtonTreeCollisionAddFace(tree, 3, &second[0].x, sizeof(TVector3f), 0);
    }
    NewtonTreeCollisionEndBuild(tree, 0);
    NewtonCreateBody(physics.World, tree);
    NewtonReleaseCollision(physics.World, tree);
    const int ground = NewtonMaterialGetDefaultGroupID(physics.World);
    NewtonMaterialSetCollisionCallback(physics.World, ground, ground, nullptr, nullptr, RecordNormal,
                                       nullptr);
    NewtonBody* hull =
        physics.AddBody(physics.MakeBox({4, 3, 20}), 25.0f, RotationMatrix({0, 1, 0}, 0.4f, {0, 3, 0.2f}));
    // Most of the slide runs along the slivers' length; the z part carries the hull across their
    // shared edges.
    const float slide[3] = {30, 0, 5};
    NewtonBodySetVelocity(hull, slide);
    SeenNormals.clear();
    physics.Step(150);
    // More than 100 contacts makes sure the check below rests on many samples.
    ASSERT_GT(SeenNormals.size(), 100u);
    // (-rise, 1, 0) normalized: the slope's face normal.
    const TVector3f face = {-rise / std::sqrt(1 + rise * rise), 1 / std::sqrt(1 + rise * rise), 0};
    float worst = 1.0f;
    // The absolute value ignores which way the reported normal points; 0.9999 allows about 0.8
    // degrees.
    for (const TVector3f& n : SeenNormals)
        worst = std::min(worst, std::fabs(VectorDot(n, face)));
    EXPECT_GT(worst, 0.9999f);
}

} // namespace
