// A physics world for tests (see PhysicsTestWorld.h).
#include "support/PhysicsTestWorld.h"

#include <cmath>
#include <map>

namespace {

std::map<const NewtonBody*, std::function<void(const NewtonBody*)>>& ForceFunctions() {
    static std::map<const NewtonBody*, std::function<void(const NewtonBody*)>> functions;
    return functions;
}

void ForceFunctionCallback(const NewtonBody* body) {
    const auto found = ForceFunctions().find(body);
    if (found != ForceFunctions().end())
        found->second(body);
}

} // namespace

// The world box spans 10000 units on each axis, much larger than the default 400-unit height
// fields.
TPhysicsTestWorld::TPhysicsTestWorld() {
    World = NewtonCreate(nullptr, nullptr);
    NewtonSetSolverModel(World, 0);
    NewtonSetFrictionModel(World, 0);
    const float minPoint[3] = {-5000.0f, -5000.0f, -5000.0f};
    const float maxPoint[3] = {5000.0f, 5000.0f, 5000.0f};
    NewtonSetWorldSize(World, minPoint, maxPoint);
}

TPhysicsTestWorld::~TPhysicsTestWorld() {
    NewtonDestroy(World);
    // The map is shared by every world, so it is cleared here so that the next world starts with
    // no force functions.
    ForceFunctions().clear();
}

NewtonBody* TPhysicsTestWorld::AddHeightField(float halfSize, float cellSize,
                                              const std::function<float(float, float)>& height) {
    NewtonCollision* tree = NewtonCreateTreeCollision(World, 0);
    NewtonTreeCollisionBeginBuild(tree);
    // Cells per side. halfSize 200 and cellSize 10 give 40, so 1600 cells and 3200 triangles;
    // rounding stops a quotient such as 39.9999 from truncating to 39.
    const int cells = int(std::lround(2.0f * halfSize / cellSize));
    for (int gx = 0; gx < cells; ++gx) {
        for (int gz = 0; gz < cells; ++gz) {
            // Corners of cell (gx, gz). Each corner's y comes from height, so neighbouring cells
            // share exact edge heights.
            const float x0 = -halfSize + gx * cellSize, x1 = x0 + cellSize;
            const float z0 = -halfSize + gz * cellSize, z1 = z0 + cellSize;
            const TVector3f p00{x0, height(x0, z0), z0}, p10{x1, height(x1, z0), z0};
            const TVector3f p01{x0, height(x0, z1), z1}, p11{x1, height(x1, z1), z1};
            // Both triangles share the p01 to p10 diagonal. On a flat field (p01 - p00) x (p10 -
            // p00) = (0,0,c) x (c,0,0) = (0,c^2,0), which points +y, so the faces look up.
            const TVector3f first[3] = {p00, p01, p10};
            const TVector3f second[3] = {p10, p01, p11};
            // Each triangle gets its own face id: 2 * cell index, then + 1. With 40 cells, gx = 1
            // and gz = 2 give 84 and 85.
            NewtonTreeCollisionAddFace(tree, 3, &first[0].x, sizeof(TVector3f), 2 * (gx * cells + gz));
            NewtonTreeCollisionAddFace(tree, 3, &second[0].x, sizeof(TVector3f), 2 * (gx * cells + gz) + 1);
        }
    }
    NewtonTreeCollisionEndBuild(tree, 0);
    NewtonBody* body = NewtonCreateBody(World, tree);
    // The local reference is released once the body has been created with the collision.
    NewtonReleaseCollision(World, tree);
    return body;
}

NewtonBody* TPhysicsTestWorld::AddFloor(float y, float halfSize, float cellSize) {
    return AddHeightField(halfSize, cellSize, [y](float, float) { return y; });
}

NewtonBody* TPhysicsTestWorld::AddSlope(float degrees, float halfSize, float cellSize) {
    // Height gained per unit of x. For 30 degrees, tan is about 0.577, so the plane stands 57.7
    // units high at x = 100 at any z.
    const float rise = std::tan(degrees * float(M_PI) / 180.0f);
    return AddHeightField(halfSize, cellSize, [rise](float x, float) { return x * rise; });
}

NewtonCollision* TPhysicsTestWorld::MakeBox(TVector3f size, TVector3f centre) {
    std::vector<TVector3f> corners;
    // Bit 0 of corner chooses the x side, bit 1 the y side and bit 2 the z side. Size (2,4,6) at
    // the origin makes corner 5 (binary 101) the point (1,-2,3).
    for (int corner = 0; corner < 8; ++corner)
        corners.push_back({centre.x + (corner & 1 ? 0.5f : -0.5f) * size.x,
                           centre.y + (corner & 2 ? 0.5f : -0.5f) * size.y,
                           centre.z + (corner & 4 ? 0.5f : -0.5f) * size.z});
    return MakeHull(corners);
}

NewtonCollision* TPhysicsTestWorld::MakeHull(const std::vector<TVector3f>& points) {
    // Points are read with a stride of one TVector3f starting at the first x, with tolerance 0 and
    // no offset matrix.
    return NewtonCreateConvexHull(World, int(points.size()), &points[0].x, sizeof(TVector3f), 0, nullptr);
}

NewtonBody* TPhysicsTestWorld::AddBody(NewtonCollision* collision, float mass, const TMatrix4f& matrix) {
    NewtonBody* body = NewtonCreateBody(World, collision);
    float inertia[3], origin[3];
    // The inertia comes back for unit mass, so the next line scales each principal value by mass.
    NewtonConvexCollisionCalculateInertialMatrix(collision, inertia, origin);
    NewtonBodySetMassMatrix(body, mass, mass * inertia[0], mass * inertia[1], mass * inertia[2]);
    NewtonBodySetMatrix(body, matrix.data());
    // With auto-sleep off, a body at rest is still integrated every step, so small drifts stay
    // visible to tests.
    NewtonBodySetAutoSleep(body, 0);
    // Gravity is the default force; SetForceFunction replaces this callback for one body.
    NewtonBodySetForceAndTorqueCallback(body, ApplyGravity);
    NewtonReleaseCollision(World, collision);
    return body;
}

void TPhysicsTestWorld::SetForceFunction(const NewtonBody* body,
                                         std::function<void(const NewtonBody*)> function) {
    // Assigning replaces any earlier function for the same body, so each body has at most one.
    ForceFunctions()[body] = std::move(function);
    NewtonBodySetForceAndTorqueCallback(body, ForceFunctionCallback);
}

void TPhysicsTestWorld::ApplyGravity(const NewtonBody* body) {
    float mass, ixx, iyy, izz;
    NewtonBodyGetMassMatrix(body, &mass, &ixx, &iyy, &izz);
    // Weight along -y scales with the body's own mass: mass 10 gives a force of (0, -980, 0).
    const float force[3] = {0.0f, -Gravity * mass, 0.0f};
    NewtonBodySetForce(body, force);
}

void TPhysicsTestWorld::Step(int count) {
    // Each update advances a fixed 0.012 s, so Step(250) simulates 3 seconds.
    for (int i = 0; i < count; ++i)
        NewtonUpdate(World, StepSeconds);
}

TMatrix4f TPhysicsTestWorld::Matrix(const NewtonBody* body) {
    TMatrix4f m;
    NewtonBodyGetMatrix(body, m.data());
    return m;
}

TVector3f TPhysicsTestWorld::Position(const NewtonBody* body) {
    const TMatrix4f m = Matrix(body);
    // With row vectors the translation is the last row, elements 12 to 14.
    return {m[12], m[13], m[14]};
}

TVector3f TPhysicsTestWorld::Velocity(const NewtonBody* body) {
    TVector3f v;
    NewtonBodyGetVelocity(body, &v.x);
    return v;
}

TVector3f TPhysicsTestWorld::Omega(const NewtonBody* body) {
    TVector3f w;
    NewtonBodyGetOmega(body, &w.x);
    return w;
}

std::vector<TVector3f> TrackLoop(float side) {
    std::vector<TVector3f> points;
    // Two rails at 7.5 and 12.5 units to the side (side -1 gives -7.5 and -12.5), each with six
    // profile points, 12 points in all.
    for (float x : {side * 7.5f, side * 12.5f}) {
        for (TVector3f p : {TVector3f{0, -1, -9}, TVector3f{0, -1, 9}, TVector3f{0, 1, -13},
                            TVector3f{0, 1, 13}, TVector3f{0, 3, -11}, TVector3f{0, 3, 11}}) {
            // Only x is set per rail. The profile keeps ground points at y -1, z +-9, end points
            // at y 1, z +-13, and top points at y 3, z +-11.
            p.x = x;
            points.push_back(p);
        }
    }
    return points;
}

TMatrix4f TranslationMatrix(float x, float y, float z) {
    TMatrix4f m = MatrixIdentity();
    MatrixSetTranslation(m, {x, y, z});
    return m;
}

TMatrix4f RotationMatrix(TVector3f axis, float angle, TVector3f translation) {
    // Rodrigues' formula; with row vectors, row i is the image of basis vector i.
    const float c = std::cos(angle), s = std::sin(angle), t = 1.0f - c;
    const float x = axis.x, y = axis.y, z = axis.z;
    // Check with axis (0,0,1) and angle pi/2: c = 0, s = 1, t = 1, so row 0 is (0,1,0) and x maps
    // to y, a right-handed quarter turn.
    TMatrix4f m = {t * x * x + c,     t * x * y + s * z, t * x * z - s * y, 0.0f,
                   t * x * y - s * z, t * y * y + c,     t * y * z + s * x, 0.0f,
                   t * x * z + s * y, t * y * z - s * x, t * z * z + c,     0.0f,
                   translation.x,     translation.y,     translation.z,     1.0f};
    return m;
}

TVector3f MatrixAxis(const TMatrix4f& m, int row) {
    // Row r sits at elements 4r to 4r + 2; row 3 would give the translation.
    return {m[4 * row], m[4 * row + 1], m[4 * row + 2]};
}
