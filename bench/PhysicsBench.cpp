// The physics step of the demo's scene: a 256 x 256 heightmap terrain as a tree collision and a
// tank (four-hull compound hull, two hinged tracks, a turret joint) driven by the track contact
// rule, timed over 2,400 steps of 0.012 s. The same scene is then built with plain Bullet calls
// and stock settings (one convex-versus-mesh manifold, 10 iterations, Bullet's hinges) and
// timed the same way in the same run. Plain Bullet drives the tracks with its own conveyor hook
// (a contact-added callback setting each point's friction direction and target motion), which
// needs two solver-mode bits beyond the stock ones: friction-direction caching and two
// friction directions.
//
// Last line: physics-step: layer=<median ms> plain=<median ms> ratio=<layer/plain>
//
//   bench_physics [--cold MB]   before each step, writes one byte of every 64 in a buffer of
//                               MB megabytes, as a frame's drawing does with its framebuffer
//                               and the driver's scene blocks: the step then starts with
//                               caches that hold none of its data
#include "physics/JointTankTurrent.h"
#include "physics/NewtonCustomJoints.h"
#include "platform/physics/Newton.h"

#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

// 256 vertices per side give 255 × 255 cells of two triangles each, 130,050 triangles, spanning
// 255 × 10 = 2,550 units from x = -1280 to 1270 and the same along z.
constexpr int GridSize = 256;
constexpr float GridSpacing = 10.0f;
// 2,400 steps of 0.012 s simulate 28.8 s.
constexpr float Step = 0.012f;
constexpr int Steps = 2400;

// --cold: the buffer written over before each step (empty: steps run with warm caches).
std::vector<unsigned char> ColdBuffer;

// The byte written changes on every call and wraps from 255 back to 0, so each pass stores a new
// value rather than the one already there. With an empty buffer the loop does nothing.
void MakeCachesCold() {
    static unsigned char round = 0;
    ++round;
    for (size_t i = 0; i < ColdBuffer.size(); i += 64) // one write per cache line
        ColdBuffer[i] = round;
}

// ---- The scene, shared by both builds ----

// Heights like the demo's heightmap: levels 0..255 scaled by 0.75 and lowered by 150, with
// rolling hills, a long ramp and flat parts.
float Height(int gx, int gz) {
    // Starts from a level on the 0..255 scale and converts it to a height only at the end. For
    // example, level 110.6 floors to 110 and gives 110 × 0.75 - 150 = -67.5; the full range is
    // -150 to 41.25.
    const float x = float(gx), z = float(gz);
    float level =
        110.0f + 45.0f * std::sin(x * 0.05f) * std::cos(z * 0.043f) + 18.0f * std::sin(x * 0.13f + z * 0.07f);
    // Only grid columns 141..199 get the ramp. Its floor is 60 at gz = 100 and rises 1.5 per cell,
    // reaching the clamp at 255 when gz = 230.
    if (gx > 140 && gx < 200)
        level = std::max(level, 60.0f + 1.5f * float(gz - 100)); // a ramp along z
    level = std::clamp(level, 0.0f, 255.0f);
    return std::floor(level) * 0.75f - 150.0f;
}

// Triangles of the terrain, three vertices each, counter-clockwise seen from above.
std::vector<btVector3> TerrainTriangles() {
    std::vector<btVector3> triangles;
    // Shifting by 128 cells puts grid vertex (128, 128) at world x = 0, z = 0.
    const float half = GridSize / 2.0f;
    auto vertex = [&](int gx, int gz) {
        return btVector3((float(gx) - half) * GridSpacing, Height(gx, gz), (float(gz) - half) * GridSpacing);
    };
    // Loops stop one short of the edge because each cell also uses the vertex at +1 in both
    // directions. That gives 255 × 255 × 6 = 390,150 vertices.
    for (int gx = 0; gx + 1 < GridSize; ++gx) {
        for (int gz = 0; gz + 1 < GridSize; ++gz) {
            const btVector3 p00 = vertex(gx, gz), p10 = vertex(gx + 1, gz), p01 = vertex(gx, gz + 1),
                            p11 = vertex(gx + 1, gz + 1);
            // Two triangles per cell share the diagonal p01–p10: (p00, p01, p10) and (p10, p01,
            // p11).
            for (const btVector3& v : {p00, p01, p10, p10, p01, p11})
                triangles.push_back(v);
        }
    }
    return triangles;
}

// Body space of the tank, the common origin 1 unit above the tracks' ground run.
std::vector<std::vector<btVector3>> HullParts() {
    // Bits 0, 1 and 2 of the corner index pick high or low on x, y and z. For example, c = 5 gives
    // (high.x, low.y, high.z).
    auto box = [](btVector3 low, btVector3 high) {
        std::vector<btVector3> points;
        for (int c = 0; c < 8; ++c)
            points.emplace_back(c & 1 ? high.x() : low.x(), c & 2 ? high.y() : low.y(),
                                c & 4 ? high.z() : low.z());
        return points;
    };
    std::vector<std::vector<btVector3>> parts;
    parts.push_back(box({-7, 0, -17}, {7, 3, 17}));   // lower hull
    parts.push_back(box({-11, 3, -15}, {11, 5, 14})); // deck over the tracks
    // Six points make a wedge. It runs from the lower hull's front face at z = -17 to a narrower
    // edge at z = -21, y = 2.
    parts.push_back(
        {{-7, 0, -17}, {7, 0, -17}, {-7, 3, -17}, {7, 3, -17}, {-6, 2, -21}, {6, 2, -21}}); // glacis
    parts.push_back(box({-9, 3, 14}, {9, 6, 18}));                                          // engine deck
    return parts;
}

// Two planes at x = side × 7.5 and side × 12.5 each carry the same six-point side profile, giving
// 12 points. The bottom run sits at y = -1, which matches the origin comment above. Side -1 builds
// the left track at negative x.
std::vector<btVector3> TrackLoop(float side) {
    std::vector<btVector3> points;
    for (float x : {side * 7.5f, side * 12.5f})
        for (const btVector3& p : {btVector3(0, -1, -9), btVector3(0, -1, 9), btVector3(0, 1, -13),
                                   btVector3(0, 1, 13), btVector3(0, 3, -11), btVector3(0, 3, 11)})
            points.emplace_back(x, p.y(), p.z());
    return points;
}

// A box from (-6, 5, -7) to (6, 9, 6), plus two points at z = -20, so the hull stretches forward
// into a thin barrel.
std::vector<btVector3> TurretShape() {
    std::vector<btVector3> points;
    for (int c = 0; c < 8; ++c)
        points.emplace_back(c & 1 ? 6.0f : -6.0f, c & 2 ? 9.0f : 5.0f, c & 4 ? 6.0f : -7.0f);
    points.emplace_back(0.0f, 7.0f, -20.0f); // gun
    points.emplace_back(0.5f, 7.5f, -20.0f);
    return points;
}

// Track commands over time: forward, a pivot turn, forward again, then the holding brake. The
// course stays within about 900 units of the middle of the 2,550-unit terrain.
constexpr int ForwardEnd = 600, TurnEnd = 1100, SecondForwardEnd = 1600;

// Writes both commands through references; the contact callbacks read them during the next step.
// Steps 0..599 (7.2 s) drive forward, 600..1099 (6 s) pivot with opposite commands, 1100..1599 (6
// s) drive forward, and the last 800 steps (9.6 s) command 0.
void Commands(int step, float& left, float& right) {
    if (step < ForwardEnd) {
        left = right = 19.2f;
    } else if (step < TurnEnd) {
        left = 19.2f;
        right = -19.2f;
    } else if (step < SecondForwardEnd) {
        left = right = 19.2f;
    } else {
        left = right = 0.0f;
    }
}

// Takes the values by copy so sorting leaves the caller's vector untouched. For an even count it
// returns the upper of the two middle values: index 1200 of 2,400.
double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double Milliseconds(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// The height is taken at the grid vertex under world (0, 0), not at the start's own x and z, which
// are 5 units off it.
btVector3 StartPosition() {
    return btVector3(5.0f, Height(128, 128) + 8.0f, 5.0f);
}

// ---- The scene on our layer, with the program's callbacks ----

struct TLayerTrack {
    NewtonBody* Body = nullptr;
    // The track's command, used directly as tangent acceleration; 0 means holding brake.
    float Speed = 0;
    // Tangent speed of the last contact seen by LayerTrackContact for this track.
    float MeasuredSpeed = 0;
    // Back pointer so the contact callback can reach the hull matrix and the shared contact count.
    struct TLayerTank* Tank = nullptr;
};

struct TLayerTank {
    NewtonBody* Hull = nullptr;
    NewtonBody* Turret = nullptr;
    TLayerTrack Tracks[2];
    // Incremented by every LayerTrackContact call, from both tracks.
    int Contacts = 0;
};

void LayerGravity(const NewtonBody* body) {
    float mass, ixx, iyy, izz;
    NewtonBodyGetMassMatrix(body, &mass, &ixx, &iyy, &izz);
    // Only track bodies are given user data in RunLayer, so tracks fall at -45 and hull, turret
    // and terrain at -98, the same values the plain build passes to setGravity.
    const float g = NewtonBodyGetUserData(body) != nullptr ? -45.0f : -98.0f;
    const float force[3] = {0, mass * g, 0};
    NewtonBodySetForce(body, force);
}

// The tank's track rule: tangent 0 along the hull's z (its opposite when the normal points
// up), the command as tangent acceleration, a holding brake at command 0, no drive at 90.
int LayerTrackContact(const NewtonMaterial* material, const NewtonContact*) {
    // The pair user data is the &track registered for this track's own group against ground, so
    // each track's callback sees only its own state.
    auto* track = static_cast<TLayerTrack*>(NewtonMaterialGetMaterialPairUserData(material));
    ++track->Tank->Contacts;
    float acceleration = track->Speed;
    float position[3], normal[3];
    NewtonMaterialGetContactPositionAndNormal(material, position, normal);
    float hull[16];
    // Newton's matrix holds the axes as rows, with the position in elements 12..14. Elements 8..10
    // are the hull's z axis, the same axis Bullet's build reads with getColumn(2).
    NewtonBodyGetMatrix(track->Tank->Hull, hull);
    const float sign = normal[1] > 0 ? -1.0f : 1.0f;
    const float direction[3] = {sign * hull[8], sign * hull[9], sign * hull[10]};
    // Read before the tangents are rotated, so the 90 cutoff uses the speed along Newton's
    // original first tangent. The brake below reads the speed again after rotation.
    track->MeasuredSpeed = NewtonMaterialGetContactTangentSpeed(material, 0);
    NewtonMaterialContactRotateTangentDirections(material, direction);
    if (track->Speed == 0)
        acceleration -= 4.0f * NewtonMaterialGetContactTangentSpeed(material, 0);
    // At 90 or more no tangent acceleration is set at all, so neither drive nor brake applies.
    if (std::fabs(track->MeasuredSpeed) < 90.0f)
        NewtonMaterialSetContactTangentAcceleration(material, acceleration, 0);
    return 1;
}

NewtonCollision* LayerHull(NewtonWorld* world, const std::vector<btVector3>& points) {
    std::vector<float> flat;
    for (const btVector3& p : points)
        flat.insert(flat.end(), {p.x(), p.y(), p.z()});
    // Stride 12 bytes = three floats per point, matching the flat x, y, z layout built above.
    return NewtonCreateConvexHull(world, int(points.size()), flat.data(), 12, 0, nullptr);
}

// Inertia is computed per unit mass from the shape and scaled by mass. The collision's reference
// is released here, so callers pass a freshly created collision and must not use it afterwards.
NewtonBody* LayerBody(NewtonWorld* world, NewtonCollision* collision, float mass, const float* matrix) {
    NewtonBody* body = NewtonCreateBody(world, collision);
    float inertia[3], origin[3];
    NewtonConvexCollisionCalculateInertialMatrix(collision, inertia, origin);
    NewtonBodySetMassMatrix(body, mass, mass * inertia[0], mass * inertia[1], mass * inertia[2]);
    NewtonBodySetMatrix(body, matrix);
    // Sleep is off so every timed step simulates every body.
    NewtonBodySetAutoSleep(body, 0);
    NewtonBodySetForceAndTorqueCallback(body, LayerGravity);
    NewtonReleaseCollision(world, collision);
    return body;
}

struct TRunResult {
    double MedianMs = 0;
    // Horizontal distance from the start after the first forward phase.
    float DistanceAfterForward = 0;
    float SpeedAfterForward = 0;
    // Heading change over the pivot phase, wrapped by std::remainder into -180..180 degrees.
    float TurnDegrees = 0;
    // Full 3-D speed, including vertical, at the end of the braking phase.
    float FinalSpeed = 0;
};

float Heading(const float* m) {
    // 0 degrees when the hull's z axis points along world +z, 90 when it points along +x.
    return std::atan2(m[8], m[10]) * 180.0f / float(M_PI);
}

TRunResult RunLayer(const std::vector<btVector3>& terrain) {
    NewtonWorld* world = NewtonCreate(nullptr, nullptr);
    // World size ±5000 encloses the 2,550-unit terrain and the tank's course with room to spare.
    NewtonSetMinimumFrameRate(world, 60.0f);
    const float worldMin[3] = {-5000, -5000, -5000}, worldMax[3] = {5000, 5000, 5000};
    NewtonSetWorldSize(world, worldMin, worldMax);
    NewtonSetSolverModel(world, 0);
    NewtonSetFrictionModel(world, 0);

    // The timed build covers only the tree collision, not the triangle generation done in main.
    const auto buildStart = std::chrono::steady_clock::now();
    NewtonCollision* tree = NewtonCreateTreeCollision(world, 0);
    NewtonTreeCollisionBeginBuild(tree);
    for (size_t i = 0; i < terrain.size(); i += 3) {
        const float face[9] = {terrain[i].x(),     terrain[i].y(),     terrain[i].z(),
                               terrain[i + 1].x(), terrain[i + 1].y(), terrain[i + 1].z(),
                               terrain[i + 2].x(), terrain[i + 2].y(), terrain[i + 2].z()};
        NewtonTreeCollisionAddFace(tree, 3, face, 12, 0);
    }
    NewtonTreeCollisionEndBuild(tree, 0);
    // The terrain body gets no mass, so it stays static. It keeps the default material group,
    // which is "ground" below.
    NewtonCreateBody(world, tree);
    NewtonReleaseCollision(world, tree);
    std::printf("layer: terrain of %zu triangles built in %.0f ms\n", terrain.size() / 3,
                Milliseconds(std::chrono::steady_clock::now() - buildStart));

    const int ground = NewtonMaterialGetDefaultGroupID(world);
    const int tankGroup = NewtonMaterialCreateGroupID(world);
    const btVector3 p = StartPosition();
    // Identity rotation; the translation goes in elements 12..14, the row layout Newton's matrices
    // use.
    const float start[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, p.x(), p.y(), p.z(), 1};

    TLayerTank tank;
    std::vector<NewtonCollision*> parts;
    for (const auto& part : HullParts())
        parts.push_back(LayerHull(world, part));
    // The parts' references are released once the compound holds them.
    NewtonCollision* compound = NewtonCreateCompoundCollision(world, int(parts.size()), parts.data());
    for (NewtonCollision* part : parts)
        NewtonReleaseCollision(world, part);
    // Hull, turret and tracks all start at the same matrix, because their shapes are already laid
    // out in the shared body space.
    tank.Hull = LayerBody(world, compound, 25.0f, start);
    NewtonBodySetMaterialGroupID(tank.Hull, tankGroup);
    tank.Turret = LayerBody(world, LayerHull(world, TurretShape()), 15.0f, start);
    NewtonBodySetMaterialGroupID(tank.Turret, tankGroup);
    auto* turretJoint = new TJointTankTurrent({p.x(), p.y(), p.z()}, {0, 1, 0}, tank.Turret, tank.Hull);
    std::vector<TNewtonCustomJointHinge*> hinges;
    int trackGroups[2];
    // i = 0 builds the left track (side -1), i = 1 the right; Commands fills them in that order.
    for (int i = 0; i < 2; ++i) {
        TLayerTrack& track = tank.Tracks[i];
        track.Tank = &tank;
        track.Body = LayerBody(world, LayerHull(world, TrackLoop(i == 0 ? -1.0f : 1.0f)), 25.0f, start);
        NewtonBodySetContinuousCollisionMode(track.Body, 1);
        NewtonBodySetUserData(track.Body, &track);
        // A group per track lets each (track, ground) pair carry its own user data and callback.
        const int group = trackGroups[i] = NewtonMaterialCreateGroupID(world);
        NewtonBodySetMaterialGroupID(track.Body, group);
        NewtonMaterialSetDefaultFriction(world, group, ground, 4.0f, 6.0f);
        NewtonMaterialSetContinuousCollisionMode(world, group, ground, 1);
        NewtonMaterialSetCollisionCallback(world, group, ground, &track, nullptr, LayerTrackContact, nullptr);
        // Tracks never collide with hull or turret. The line after the loop also stops the two
        // tracks colliding with each other.
        NewtonMaterialSetDefaultCollidable(world, group, tankGroup, 0);
        NewtonMaterialSetDefaultSoftness(world, group, ground, 1.0f);
        NewtonMaterialSetDefaultElasticity(world, group, ground, 0.1f);
        auto* hinge = new TNewtonCustomJointHinge({p.x(), p.y(), p.z()}, {1, 0, 0}, tank.Hull, track.Body);
        // The plain build sets the same limit as ±25 degrees converted to radians.
        hinge->SetLimits(-25, 25);
        hinge->EnableLimits(true);
        hinges.push_back(hinge);
    }
    NewtonMaterialSetDefaultCollidable(world, trackGroups[0], trackGroups[1], 0);

    TRunResult result;
    std::vector<double> times;
    float startMatrix[16], matrix[16];
    NewtonBodyGetMatrix(tank.Hull, startMatrix);
    float headingBefore = 0;
    for (int step = 0; step < Steps; ++step) {
        // Commands must be written before NewtonUpdate, because the contact callbacks read them
        // inside the step.
        Commands(step, tank.Tracks[0].Speed, tank.Tracks[1].Speed);
        // Swings the turret target between ±0.5 with a period of about 628 steps.
        turretJoint->TargetAngle = 0.5f * std::sin(step * 0.01f);
        // The cache pass runs before t0, so only NewtonUpdate is timed.
        MakeCachesCold();
        const auto t0 = std::chrono::steady_clock::now();
        NewtonUpdate(world, Step);
        times.push_back(Milliseconds(std::chrono::steady_clock::now() - t0));
        NewtonBodyGetMatrix(tank.Hull, matrix);
        // After step 599 the tank has driven forward for 600 steps, 7.2 s. This heading is the
        // reference for the turn.
        if (step == ForwardEnd - 1) {
            float v[3];
            NewtonBodyGetVelocity(tank.Hull, v);
            result.SpeedAfterForward = std::sqrt(v[0] * v[0] + v[2] * v[2]);
            result.DistanceAfterForward =
                std::hypot(matrix[12] - startMatrix[12], matrix[14] - startMatrix[14]);
            headingBefore = Heading(matrix);
        }
        // After step 1099, 500 pivot steps later. A raw difference of 350 degrees wraps to -10.
        if (step == TurnEnd - 1)
            result.TurnDegrees = std::remainder(Heading(matrix) - headingBefore, 360.0f);
    }
    float v[3];
    NewtonBodyGetVelocity(tank.Hull, v);
    result.FinalSpeed = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    result.MedianMs = Median(times);
    std::printf("layer: %d contact callbacks in %d steps\n", tank.Contacts, Steps);
    // The hinges are deleted before the world is destroyed.
    for (TNewtonCustomJointHinge* hinge : hinges)
        delete hinge;
    NewtonDestroy(world); // frees the turret joint through its destructor callback
    return result;
}

// ---- The same scene with plain Bullet ----

struct TPlainScene {
    // Members are built in declaration order, so Configuration, Dispatcher, Broadphase and Solver
    // exist before World takes their addresses. Shapes, bodies and constraints are declared later
    // and so are destroyed before World.
    btDefaultCollisionConfiguration Configuration;
    btCollisionDispatcher Dispatcher{&Configuration};
    btDbvtBroadphase Broadphase;
    btSequentialImpulseConstraintSolver Solver;
    btDiscreteDynamicsWorld World{&Dispatcher, &Broadphase, &Solver, &Configuration};
    std::vector<std::unique_ptr<btCollisionShape>> Shapes;
    std::vector<std::unique_ptr<btRigidBody>> Bodies;
    std::vector<std::unique_ptr<btTypedConstraint>> Constraints;
    std::unique_ptr<btTriangleMesh> Mesh;
    btRigidBody* Hull = nullptr;
    btRigidBody* Tracks[2] = {nullptr, nullptr};
    // Per-track commands, read by PlainTrackContact during stepSimulation.
    float Commands[2] = {0, 0};
    int Contacts = 0;

    // Constraints are removed first because they refer to bodies. Both are detached from World
    // before the vectors owning them are destroyed.
    ~TPlainScene() {
        for (auto& constraint : Constraints)
            World.removeConstraint(constraint.get());
        for (auto& body : Bodies)
            World.removeRigidBody(body.get());
    }

    // Mass 0 makes a static body with zero inertia. Gravity is set after addRigidBody because that
    // call gives the body the world's gravity.
    btRigidBody* AddBody(btCollisionShape* shape, float mass, const btTransform& transform,
                         const btVector3& gravity) {
        btVector3 inertia(0, 0, 0);
        if (mass > 0)
            shape->calculateLocalInertia(mass, inertia);
        btRigidBody::btRigidBodyConstructionInfo info(mass, nullptr, shape, inertia);
        info.m_startWorldTransform = transform;
        Bodies.push_back(std::make_unique<btRigidBody>(info));
        btRigidBody* body = Bodies.back().get();
        World.addRigidBody(body);
        body->setGravity(gravity);
        if (mass > 0)
            body->setActivationState(DISABLE_DEACTIVATION);
        return body;
    }

    // Points are added without per-point AABB updates, with one recalculation at the end. The
    // scene owns the shape, and the returned pointer stays valid as long as the scene does.
    btConvexHullShape* Hull3(const std::vector<btVector3>& points) {
        auto shape = std::make_unique<btConvexHullShape>();
        for (const btVector3& p : points)
            shape->addPoint(p, false);
        shape->recalcLocalAabb();
        auto* raw = shape.get();
        Shapes.push_back(std::move(shape));
        return raw;
    }
};

// The callback has no user-data argument, so it reaches the scene through this pointer. RunPlain
// sets it before stepping and clears it afterwards.
TPlainScene* PlainScene = nullptr; // Bullet's contact-added callback is process-wide

// The track rule through Bullet's conveyor hook, for every point Bullet adds or refreshes.
bool PlainTrackContact(btManifoldPoint& point, const btCollisionObjectWrapper* wrap0, int, int,
                       const btCollisionObjectWrapper* wrap1, int, int) {
    TPlainScene& scene = *PlainScene;
    int track = -1;
    bool trackIsA = true;
    // Finds which wrapper is a track and whether it is object A. Contacts without a track are left
    // untouched.
    for (int i = 0; i < 2; ++i) {
        if (wrap0->getCollisionObject() == scene.Tracks[i])
            track = i;
        if (wrap1->getCollisionObject() == scene.Tracks[i]) {
            track = i;
            trackIsA = false;
        }
    }
    if (track < 0)
        return false;
    ++scene.Contacts;
    const btVector3 z = scene.Hull->getWorldTransform().getBasis().getColumn(2);
    const btVector3& n = point.m_normalWorldOnB;
    // Flipped when the track is B, so the direction is the track's forward motion relative to the
    // ground in the A-minus-B velocity below.
    btVector3 direction = trackIsA ? -z : z; // the track's point forward relative to the ground
    // Projects onto the contact plane and normalizes. For example, z = (0, 0, 1) with n = (0, 0.6,
    // 0.8) gives (0, -0.48, 0.36), normalized to (0, -0.8, 0.6).
    direction = (direction - n * n.dot(direction)).normalized();
    const btRigidBody* a = btRigidBody::upcast(wrap0->getCollisionObject());
    const btRigidBody* b = btRigidBody::upcast(wrap1->getCollisionObject());
    // Velocity of A's point minus B's point; its component along direction is the track's slip
    // speed.
    const btVector3 relative =
        a->getVelocityInLocalPoint(point.m_positionWorldOnA - a->getCenterOfMassPosition()) -
        b->getVelocityInLocalPoint(point.m_positionWorldOnB - b->getCenterOfMassPosition());
    const float speed = relative.dot(direction);
    float acceleration = scene.Commands[track];
    if (acceleration == 0)
        acceleration = -4.0f * speed;
    point.m_lateralFrictionDir1 = direction;
    point.m_lateralFrictionDir2 = n.cross(direction);
    // Target motion one step ahead. At speed 0 with command 19.2 it is 19.2 × 0.012 = 0.2304; at
    // 90 or more the target is the current speed, so nothing changes.
    point.m_contactMotion1 = std::fabs(speed) < 90.0f ? speed + acceleration * Step : speed;
    point.m_contactMotion2 = 0;
    // The flag makes the solver keep the directions written here instead of computing its own.
    point.m_contactPointFlags |= BT_CONTACT_FLAG_LATERAL_FRICTION_INITIALIZED;
    return true;
}

TRunResult RunPlain(const std::vector<btVector3>& terrain) {
    auto scene = std::make_unique<TPlainScene>();
    const auto buildStart = std::chrono::steady_clock::now();
    scene->Mesh = std::make_unique<btTriangleMesh>();
    for (size_t i = 0; i < terrain.size(); i += 3)
        scene->Mesh->addTriangle(terrain[i], terrain[i + 1], terrain[i + 2], false);
    // The mesh is kept in scene->Mesh because the shape refers to it rather than owning it.
    scene->Shapes.push_back(std::make_unique<btBvhTriangleMeshShape>(scene->Mesh.get(), true));
    scene->AddBody(scene->Shapes.back().get(), 0, btTransform::getIdentity(), btVector3(0, 0, 0));
    std::printf("plain: terrain built in %.0f ms\n",
                Milliseconds(std::chrono::steady_clock::now() - buildStart));

    const btTransform start(btMatrix3x3::getIdentity(), StartPosition());
    auto compound = std::make_unique<btCompoundShape>();
    for (const auto& part : HullParts())
        compound->addChildShape(btTransform::getIdentity(), scene->Hull3(part));
    btCollisionShape* hullShape = compound.get();
    scene->Shapes.push_back(std::move(compound));
    scene->Hull = scene->AddBody(hullShape, 25.0f, start, btVector3(0, -98, 0));
    btRigidBody* turret = scene->AddBody(scene->Hull3(TurretShape()), 15.0f, start, btVector3(0, -98, 0));
    // The pivot sits at both bodies' origins, which coincide because both start at the same
    // transform; the axis is y.
    auto turretHinge =
        std::make_unique<btHingeConstraint>(*scene->Hull, *turret, btVector3(0, 0, 0), btVector3(0, 0, 0),
                                            btVector3(0, 1, 0), btVector3(0, 1, 0));
    // Motor with target velocity 0 and maximum impulse 100 holds the turret against turning.
    turretHinge->enableAngularMotor(true, 0.0f, 100.0f);
    scene->World.addConstraint(turretHinge.get(), true);
    scene->Constraints.push_back(std::move(turretHinge));
    for (int i = 0; i < 2; ++i) {
        scene->Tracks[i] = scene->AddBody(scene->Hull3(TrackLoop(i == 0 ? -1.0f : 1.0f)), 25.0f, start,
                                          btVector3(0, -45, 0));
        scene->Tracks[i]->setFriction(4.0f);
        // Only contacts involving a flagged body call gContactAddedCallback, which is why the hook
        // sees tracks here.
        scene->Tracks[i]->setCollisionFlags(scene->Tracks[i]->getCollisionFlags() |
                                            btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK);
        auto hinge =
            std::make_unique<btHingeConstraint>(*scene->Hull, *scene->Tracks[i], btVector3(0, 0, 0),
                                                btVector3(0, 0, 0), btVector3(1, 0, 0), btVector3(1, 0, 0));
        // ±25 degrees is about ±0.436 radians.
        hinge->setLimit(-25.0f * float(M_PI) / 180.0f, 25.0f * float(M_PI) / 180.0f);
        scene->World.addConstraint(hinge.get(), true);
        scene->Constraints.push_back(std::move(hinge));
    }
    scene->World.getSolverInfo().m_solverMode |=
        SOLVER_ENABLE_FRICTION_DIRECTION_CACHING | SOLVER_USE_2_FRICTION_DIRECTIONS;
    PlainScene = scene.get();
    gContactAddedCallback = PlainTrackContact;

    TRunResult result;
    std::vector<double> times;
    const btVector3 origin = scene->Hull->getWorldTransform().getOrigin();
    float headingBefore = 0;
    auto heading = [&] {
        const btVector3 z = scene->Hull->getWorldTransform().getBasis().getColumn(2);
        return std::atan2(z.x(), z.z()) * 180.0f / float(M_PI);
    };
    for (int step = 0; step < Steps; ++step) {
        Commands(step, scene->Commands[0], scene->Commands[1]);
        MakeCachesCold();
        const auto t0 = std::chrono::steady_clock::now();
        // maxSubSteps 0 makes Bullet step exactly once by Step, matching one NewtonUpdate per
        // iteration.
        scene->World.stepSimulation(Step, 0);
        times.push_back(Milliseconds(std::chrono::steady_clock::now() - t0));
        if (step == ForwardEnd - 1) {
            const btVector3 v = scene->Hull->getLinearVelocity();
            result.SpeedAfterForward = std::hypot(v.x(), v.z());
            const btVector3 moved = scene->Hull->getWorldTransform().getOrigin() - origin;
            result.DistanceAfterForward = std::hypot(moved.x(), moved.z());
            headingBefore = heading();
        }
        if (step == TurnEnd - 1)
            result.TurnDegrees = std::remainder(heading() - headingBefore, 360.0f);
    }
    result.FinalSpeed = scene->Hull->getLinearVelocity().length();
    result.MedianMs = Median(times);
    std::printf("plain: %d contact callbacks in %d steps\n", scene->Contacts, Steps);
    // Cleared before the scene is freed at return, so no later world can call into a destroyed
    // scene.
    gContactAddedCallback = nullptr;
    PlainScene = nullptr;
    return result;
}

void Print(const char* name, const TRunResult& r) {
    // The printed durations follow from the phase constants: 7.2 s forward, 6.0 s turn, 9.6 s
    // braking.
    std::printf("%s: median step %.4f ms; after %.1f s forward %.0f units at %.1f units/s; pivot turn %.0f "
                "degrees in "
                "%.1f s; %.2f units/s after %.1f s of holding brake\n",
                name, r.MedianMs, ForwardEnd * Step, r.DistanceAfterForward, r.SpeedAfterForward,
                r.TurnDegrees, (TurnEnd - ForwardEnd) * Step, r.FinalSpeed,
                (Steps - SecondForwardEnd) * Step);
}

} // namespace

int main(int argc, char** argv) {
    // Accepts exactly "--cold N" with N from 1 to 4096. A non-number parses to 0 and is rejected,
    // and any other argument count exits with status 2.
    if (argc == 3 && std::string(argv[1]) == "--cold" && std::atoi(argv[2]) > 0 && std::atoi(argv[2]) <= 4096) {
        // N MB shifted by 20 gives bytes: 64 MB is 67,108,864 bytes, or 1,048,576 writes per step.
        ColdBuffer.assign(size_t(std::atoi(argv[2])) << 20, 0);
        std::printf("each step after writing over %s MB\n", argv[2]);
    } else if (argc != 1) {
        std::fprintf(stderr, "usage: bench_physics [--cold MB], MB from 1 to 4096\n");
        return 2;
    }
    // Built once and shared, so both runs collide with identical triangles.
    const std::vector<btVector3> terrain = TerrainTriangles();
    const TRunResult layer = RunLayer(terrain);
    Print("layer", layer);
    const TRunResult plain = RunPlain(terrain);
    Print("plain", plain);
    // A ratio above 1 means the layer's median step is slower than plain Bullet's.
    std::printf("physics-step: layer=%.4f plain=%.4f ratio=%.2f\n", layer.MedianMs, plain.MedianMs,
                layer.MedianMs / plain.MedianMs);
    return 0;
}
