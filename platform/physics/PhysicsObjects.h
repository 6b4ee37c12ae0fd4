// The objects behind the physics layer's handles (world, body, collision, joint, material
// pairs and the contact a callback sees), shared by the layer's units. Handles are these
// objects' addresses cast to the opaque types of Newton.h.
#pragma once

#include "platform/physics/HullGeometry.h"
#include "platform/physics/Newton.h"
#include "platform/physics/PhysicsDiagnostics.h"
#include "platform/physics/PhysicsSolver.h"

#include <btBulletDynamicsCommon.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

struct TPhysicsWorld;
struct TPhysicsBody;
struct TPhysicsJoint;

// Scale-dependent thresholds, for a world with gravity 98 units/s^2 and a 10-unit terrain grid.
constexpr btScalar ContactThreshold = 0.2f; // points up to this far apart count as contacts
constexpr btScalar SlidingSpeedThreshold =
    0.1f; // relative tangent speed above which kinetic friction applies
constexpr btScalar TangentDirectionEpsilon =
    1e-3f; // sliding speed below which tangent 0 is a fixed perpendicular
constexpr btScalar RestitutionThreshold = 2.5f; // impact speed below which contacts do not bounce
constexpr btScalar DefaultDamping = 0.1f;       // linear and angular, fraction of velocity lost per second
constexpr int MaxMaterialGroups = 256;
constexpr int MaxSubsteps = 8;

// ---- Collisions ----

enum class TCollisionKind { Empty, ConvexHull, Compound, Tree };

// A tree collision's faces: the triangles, in the order they were added and not welded; a face
// of n vertices became a fan of n - 2 consecutive triangles.
struct TTreeGeometry {
    // Three corners of three floats per triangle, gathered face by face while building; Bullet's
    // mesh interface reads them in place once the build ends (a btTriangleMesh would copy every
    // corner again, three floats at a time).
    std::vector<float> Corners;
    std::vector<int> CornerIndices; // 0, 1, 2, ...: every triangle has corners of its own
    std::unique_ptr<btTriangleIndexVertexArray> Mesh;
    std::unique_ptr<btOptimizedBvh> Search; // the shape's search tree over Mesh; the shape does not own it
    std::vector<int> FaceFirstTriangle;     // per face; the face's triangles run to the next face's first
    std::vector<int> FaceAttribute;         // per face
    std::vector<int> TriangleFace;          // per triangle
    int SkippedFaces = 0;
    bool Building = false;
    btVector3 BoxMin{0, 0, 0}, BoxMax{0, 0, 0};

    int FaceCount() const { return int(FaceAttribute.size()); }
    int TriangleCount() const { return int(TriangleFace.size()); }
    btVector3 Corner(int triangle, int corner) const {
        const float* p = &Corners[size_t(9 * triangle + 3 * corner)];
        return btVector3(p[0], p[1], p[2]);
    }
};

struct TPhysicsCollision {
    TPhysicsCollision() = default;
    ~TPhysicsCollision(); // gives its handle back
    TPhysicsCollision(const TPhysicsCollision&) = delete;
    TPhysicsCollision& operator=(const TPhysicsCollision&) = delete;

    const void* Handle = nullptr; // null for the layer's own copies (see TPhysicsBody)
    TPhysicsWorld* World = nullptr;
    TCollisionKind Kind = TCollisionKind::Empty;
    int RefCount = 1;          // all holders: the program, bodies, compounds
    int ProgramReferences = 1; // the program's share, given back by NewtonReleaseCollision
    int ShapeId = 0;
    // The Bullet shape; its user pointer leads back here.
    std::unique_ptr<btCollisionShape> Shape;
    THullGeometry Hull;                       // ConvexHull
    std::vector<TPhysicsCollision*> Children; // Compound: each holds one reference
    TTreeGeometry Tree;                       // Tree
    TMassIntegrals Mass;                      // ConvexHull, Compound: about the collision's origin

    bool IsConvexHull() const { return Kind == TCollisionKind::ConvexHull; }
};

// ---- Bodies ----

enum class TFreezeReason { None, OutsideWorld, BadNumbers };

struct TPhysicsBody {
    TPhysicsBody() = default;
    // Takes the rigid body out of Bullet's world (Bullet needs that before it goes) and gives
    // the handle back. The collision's reference stays the caller's to give back.
    ~TPhysicsBody();
    TPhysicsBody(const TPhysicsBody&) = delete;
    TPhysicsBody& operator=(const TPhysicsBody&) = delete;

    const void* Handle = nullptr;
    TPhysicsWorld* World = nullptr;
    int Index = 0; // creation order
    TPhysicsCollision* Collision = nullptr;
    // With a centre of mass off the origin, Bullet's shape is a copy shifted by -centre
    // (Bullet bodies turn about their transform's origin).
    std::unique_ptr<TPhysicsCollision> ShiftedCollision;
    std::unique_ptr<btRigidBody> Rigid;

    void* UserData = nullptr;
    NewtonApplyForceAndTorque ForceCallback = nullptr;
    int MaterialGroup = 0;
    btScalar Mass = 0;
    btVector3 Inertia{0, 0, 0};
    btVector3 CentreOfMass{0, 0, 0};
    bool AutoSleep = true;
    bool Continuous = false;
    TFreezeReason Frozen = TFreezeReason::None;
    bool BadNumbersReported = false;

    // Gathered by the force callback in this step.
    btVector3 Force{0, 0, 0}, Torque{0, 0, 0};
    // Applied in the previous step (a sleeping body wakes when they change).
    btVector3 AppliedForce{0, 0, 0}, AppliedTorque{0, 0, 0};
    // Put to sleep by the program since its last force callback: the next force it gets is
    // taken as what it rests under, not as a push.
    bool SleepsUnderNextForce = false;
    // Where the body was after the last step that moved it, or where the program last put it
    // (Bullet's transform): restored when a step gives it non-finite numbers. A body that rests
    // (asleep or frozen) is not moved by a step, so for it this stays its place.
    btTransform GoodTransform = btTransform::getIdentity();

    bool IsDynamic() const { return Mass > 0 && Collision->Kind != TCollisionKind::Tree; }
    // Body matrix <-> Bullet transform (which sits at the centre of mass).
    btTransform BodyTransform() const;
    void SetBodyTransform(const btTransform& bodyTransform);
};

// ---- Materials ----

struct TMaterialPair {
    btScalar StaticFriction = 0.9f;
    btScalar KineticFriction = 0.5f;
    btScalar Elasticity = 0.4f;
    btScalar Softness = 0.1f;
    bool Collidable = true;
    bool Continuous = true;
    void* UserData = nullptr;
    NewtonContactBegin Begin = nullptr;
    NewtonContactProcess Process = nullptr;
    NewtonContactEnd End = nullptr;
};

// The settings of every unordered pair of groups, stored as a triangle.
class TMaterialTable {
public:
    TMaterialTable() : Pairs(1) {}
    int GroupCount() const { return Groups; }
    int CreateGroup(); // -1 when full
    bool ValidGroup(int id) const { return id >= 0 && id < Groups; }
    TMaterialPair& Pair(int a, int b) { return Pairs[PairIndex(a, b)]; }
    const TMaterialPair& Pair(int a, int b) const { return Pairs[PairIndex(a, b)]; }

private:
    static size_t PairIndex(int a, int b) {
        if (a > b)
            std::swap(a, b);
        return size_t(b) * size_t(b + 1) / 2 + size_t(a);
    }
    int Groups = 1;
    std::vector<TMaterialPair> Pairs;
};

// The contact point a material callback works on. Its address is the NewtonMaterial handle
// (and the NewtonContact handle) while a callback runs.
struct TContactContext {
    TPhysicsWorld* World = nullptr;
    const TMaterialPair* Pair = nullptr;
    TPhysicsBody* Body0 = nullptr;
    TPhysicsBody* Body1 = nullptr;
    btManifoldPoint* Point = nullptr; // null in begin and end callbacks
    btVector3 Normal{0, 0, 0};        // from body 1 toward body 0
    btVector3 Position{0, 0, 0};
    btScalar Separation = 0;             // how far apart the surfaces are, before the solver's changes
    btVector3 RelativeVelocity{0, 0, 0}; // of body 0 relative to body 1 at the point
    btVector3 Tangent[2];
    btScalar Acceleration[2] = {0, 0};
    bool HasAcceleration[2] = {false, false};
    bool Active = false; // inside a material callback
};

// A manifold with points, keyed by its bodies' creation indices.
struct TContactEntry {
    int Index0, Index1;
    btPersistentManifold* Manifold;
};

// ---- Joints ----

struct TJointRow {
    btVector3 Linear0, Angular0, Linear1, Angular1; // the Jacobian of body 0 and body 1
    btScalar Error = 0;                             // position (or angle) error to remove
    // After DecoupleRows: the share of Error the solver removes by moving the bodies (split
    // impulse, no velocity left behind) rather than by a velocity target.
    btScalar PositionError = 0;
    btScalar Stiffness = 0.9f;
    bool Angular = false;
};

// A user joint: its rows are emitted by the submit callback before the solver, and handed to
// Bullet's solver through getInfo1/getInfo2.
class TPhysicsJoint final : public btTypedConstraint {
public:
    TPhysicsJoint(TPhysicsWorld* world, btRigidBody& child, btRigidBody* parent, int maxRows);
    // Takes the constraint out of Bullet's world and gives the handle back (the destructor
    // callback is the caller's to run first).
    ~TPhysicsJoint() override;

    void getInfo1(btConstraintInfo1* info) override;
    void getInfo2(btConstraintInfo2* info) override;
    void setParam(int, btScalar, int) override {}
    btScalar getParam(int, int) const override { return 0; }
    void DecoupleRows();

    const void* Handle = nullptr;
    TPhysicsWorld* World;
    TPhysicsBody* Child = nullptr;
    TPhysicsBody* Parent = nullptr; // null: the world
    int MaxRows;
    NewtonUserBilateralCallBack Submit = nullptr;
    NewtonConstraintDestructor Destructor = nullptr;
    void* UserData = nullptr;
    btScalar Stiffness = 0.9f;
    std::vector<TJointRow> Rows;       // as the submit callback emitted them
    std::vector<TJointRow> SolvedRows; // decoupled, Error = target velocity (see DecoupleRows)
    // The joint's whole impulse on its two bodies in step WarmStep (world space, linear and
    // angular for body 0, then body 1), which starts the next step's rows (warm starting, as
    // Bullet does for contacts but not for joints). Kept as an impulse, not per row: the
    // decoupled rows are a new basis every step, and their number changes when a limit row
    // comes or goes.
    btVector3 WarmLinear0{0, 0, 0}, WarmAngular0{0, 0, 0}, WarmLinear1{0, 0, 0}, WarmAngular1{0, 0, 0};
    std::uint64_t WarmStep = 0;
    btScalar WarmTimeStep = 0;
    bool TooManyRowsReported = false;
    bool BadRowReported = false;
    bool Destroying = false;
};

// ---- World ----

enum class TWorldPhase { Idle, ForceCallbacks, Simulating, Destroying };

// Bullet's world with the layer's hooks: material callbacks and joint submission between
// collision detection and the solver, and material-pair filtering of the continuous sweep.
class TBulletWorld final : public btDiscreteDynamicsWorld {
public:
    TBulletWorld(TPhysicsWorld* owner, btDispatcher* dispatcher, btBroadphaseInterface* broadphase,
                 btConstraintSolver* solver, btCollisionConfiguration* configuration);
    void solveConstraints(btContactSolverInfo& info) override;

protected:
    void createPredictiveContacts(btScalar timeStep) override;
    void integrateTransforms(btScalar timeStep) override;

private:
    TPhysicsWorld* Owner;
};

// Decides which pairs of bodies may touch: material pairs, joints, static pairs.
struct TPairFilter final : btOverlapFilterCallback {
    explicit TPairFilter(TPhysicsWorld* owner) : Owner(owner) {}
    bool needBroadphaseCollision(btBroadphaseProxy* proxy0, btBroadphaseProxy* proxy1) const override;
    TPhysicsWorld* Owner;
};

struct TPhysicsWorld {
    TPhysicsWorld();
    ~TPhysicsWorld();

    const void* Handle = nullptr;
    // Members go in the reverse of this order: what a member uses is declared before it. Bullet's
    // objects first (the dispatcher holds the collision algorithms' create functions, the
    // broadphase the pair filter, Bullet's world all of them), then the layer's collisions,
    // bodies and joints, which take themselves out of Bullet's world as they go (joints before
    // the bodies they hold, bodies before the collisions they use).
    std::unique_ptr<btDefaultCollisionConfiguration> Configuration;
    std::unique_ptr<btCollisionAlgorithmCreateFunc> TriangleAlgorithm, SwappedTriangleAlgorithm;
    std::unique_ptr<btCollisionDispatcher> Dispatcher;
    std::unique_ptr<TPairFilter> Filter;
    std::unique_ptr<btDbvtBroadphase> Broadphase;
    TSolverSettings SolverSettings; // read at every step
    int SolverModel = 0;            // NewtonSetSolverModel: 0 SolverSettings.MaxIterations, 1 15, n n
    std::unique_ptr<TPhysicsSolver> Solver;
    std::unique_ptr<TBulletWorld> Dynamics;

    std::vector<std::unique_ptr<TPhysicsCollision>> Collisions;
    std::vector<std::unique_ptr<TPhysicsBody>> Bodies;  // creation order
    std::vector<std::unique_ptr<TPhysicsJoint>> Joints; // creation order
    TMaterialTable Materials;
    void* UserData = nullptr; // NewtonWorldSetUserData
    TContactContext Contact;
    std::vector<TContactEntry> ContactEntries; // scratch of ProcessContacts

    TWorldPhase Phase = TWorldPhase::Idle;
    std::uint64_t StepCount = 0;              // steps taken (sub-steps of a long update count singly)
    TPhysicsBody* ForceBody = nullptr;        // whose force callback runs
    TPhysicsJoint* SubmittingJoint = nullptr; // whose submit callback runs
    bool SweepActive = false;                 // inside Bullet's continuous sweeps
    bool RefilterPending = false;             // pairs must be rebuilt before the next step
    int Iterating = 0; // inside ForEachBodyDo, a ray cast or a polygon iteration: the world must stay
    btScalar MinimumFrameRate = 60;
    btVector3 WorldMin{-10000, -10000, -10000}, WorldMax{10000, 10000, 10000};

    // One step of dt (NewtonUpdate splits longer updates).
    void Step(btScalar dt);
    // Runs the material callbacks of this step and prepares every contact point's friction.
    void ProcessContacts(btScalar dt);
    // Runs every joint's submit callback.
    void SubmitJoints(btScalar dt);
    // Rebuilds Bullet's pairs so that changed groups, masses, pair settings and joints take
    // effect (re-adds every body, in creation order).
    void Refilter();
    bool PairCollides(const TPhysicsBody& a, const TPhysicsBody& b) const;
    // Applies the activation state the body's settings ask for.
    void UpdateActivation(TPhysicsBody& body);
    // Frees a collision whose last reference went away (children are released in turn).
    void ReleaseCollision(TPhysicsCollision* collision);
    void RemoveJoint(TPhysicsJoint* joint);
};

// ---- Handle conversions and checks ----
// The Check... functions report a null, released or foreign handle (naming the call) and
// return null for it.

template <typename THandle> THandle* HandleOf(const void* handle) {
    return static_cast<THandle*>(const_cast<void*>(handle));
}
inline NewtonWorld* AsHandle(const TPhysicsWorld* world) {
    return HandleOf<NewtonWorld>(world->Handle);
}
inline NewtonBody* AsHandle(const TPhysicsBody* body) {
    return HandleOf<NewtonBody>(body->Handle);
}
inline NewtonCollision* AsHandle(const TPhysicsCollision* collision) {
    return HandleOf<NewtonCollision>(collision->Handle);
}
inline NewtonJoint* AsHandle(const TPhysicsJoint* joint) {
    return HandleOf<NewtonJoint>(joint->Handle);
}

TPhysicsWorld* CheckWorld(const NewtonWorld* world, const char* call);
TPhysicsBody* CheckBody(const NewtonBody* body, const char* call);
TPhysicsCollision* CheckCollision(const NewtonCollision* collision, const char* call);
TPhysicsJoint* CheckJoint(const NewtonJoint* joint, const char* call);
// The world's contact while a material callback runs, else null (reported).
TContactContext* CheckMaterial(const NewtonMaterial* material, const char* call);

// Refuses (with a message) calls that change the world's structure while the world is
// stepping or being destroyed. allowInForceCallbacks: body setters may run in force callbacks.
bool WorldAcceptsChanges(const TPhysicsWorld& world, const char* call, bool allowInForceCallbacks);

// Reads 16 floats of the program's matrix layout; false (reported) for a null pointer or a
// non-finite element.
bool ReadFiniteMatrix(const float* matrix, btTransform& out, const char* call);
// Reads three floats; false (reported) for a null pointer or a non-finite value.
bool ReadVector(const float* source, btVector3& out, const char* call, const char* what);
void WriteVector(const btVector3& v, float* target);
bool IsFinite(const btVector3& v);
std::string VectorText(const btVector3& v);
std::string BodyName(const TPhysicsBody& body); // "body #3"

// Shapes.
void UpdateContinuousCollision(TPhysicsBody& body);
// Bullet shape of the collision shifted by -offset (for a centre of mass off the origin).
std::unique_ptr<TPhysicsCollision> MakeShiftedCollision(const TPhysicsCollision& collision,
                                                        const btVector3& offset);
// The collision's exact box under the transform.
void CollisionBox(const TPhysicsCollision& collision, const btTransform& transform, btVector3& boxMin,
                  btVector3& boxMax);

// The per-triangle algorithm's create functions (TriangleContactAlgorithm.cpp).
std::unique_ptr<btCollisionAlgorithmCreateFunc> MakeTriangleAlgorithmCreateFunc(bool swapped);
