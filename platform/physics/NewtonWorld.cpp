// The physics world: Bullet's objects, one step (force callbacks, collision detection, material
// callbacks, joints, solver), pair filtering, and the world calls of Newton.h.
#include "platform/physics/PhysicsObjects.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

// ---- Handle checks and small helpers shared by the layer's units ----

namespace {

template <typename TObject> TObject* CheckHandle(const void* handle, THandleKind kind, const char* call) {
    if (handle == nullptr) {
        PhysicsError(call, std::string("null ") + HandleKindName(kind) + " handle; ignored");
        return nullptr;
    }
    void* object = LookUpHandle(handle, kind);
    if (object == nullptr)
        PhysicsError(call, std::string("released or foreign ") + HandleKindName(kind) + " handle; ignored");
    return static_cast<TObject*>(object);
}

} // namespace

TPhysicsWorld* CheckWorld(const NewtonWorld* world, const char* call) {
    return CheckHandle<TPhysicsWorld>(world, THandleKind::World, call);
}

TPhysicsBody* CheckBody(const NewtonBody* body, const char* call) {
    return CheckHandle<TPhysicsBody>(body, THandleKind::Body, call);
}

TPhysicsCollision* CheckCollision(const NewtonCollision* collision, const char* call) {
    return CheckHandle<TPhysicsCollision>(collision, THandleKind::Collision, call);
}

TPhysicsJoint* CheckJoint(const NewtonJoint* joint, const char* call) {
    return CheckHandle<TPhysicsJoint>(joint, THandleKind::Joint, call);
}

bool WorldAcceptsChanges(const TPhysicsWorld& world, const char* call, bool allowInForceCallbacks) {
    switch (world.Phase) {
    case TWorldPhase::Idle:
        return true;
    case TWorldPhase::ForceCallbacks:
        if (allowInForceCallbacks)
            return true;
        PhysicsError(call, "not allowed inside a force callback; ignored");
        return false;
    case TWorldPhase::Simulating:
        PhysicsError(call, "not allowed inside contact or joint callbacks; ignored");
        return false;
    case TWorldPhase::Destroying:
        PhysicsError(call, "not allowed while the world is being destroyed; ignored");
        return false;
    }
    return false;
}

bool IsFinite(const btVector3& v) {
    return std::isfinite(v.x()) && std::isfinite(v.y()) && std::isfinite(v.z());
}

std::string VectorText(const btVector3& v) {
    char text[96];
    std::snprintf(text, sizeof text, "(%g, %g, %g)", double(v.x()), double(v.y()), double(v.z()));
    return text;
}

std::string BodyName(const TPhysicsBody& body) {
    return "body #" + std::to_string(body.Index);
}

bool ReadVector(const float* source, btVector3& out, const char* call, const char* what) {
    if (source == nullptr) {
        PhysicsError(call, std::string("null ") + what + "; ignored");
        return false;
    }
    out.setValue(source[0], source[1], source[2]);
    if (!IsFinite(out)) {
        PhysicsError(call, std::string(what) + " " + VectorText(out) + " is not finite; ignored");
        return false;
    }
    return true;
}

bool ReadFiniteMatrix(const float* matrix, btTransform& out, const char* call) {
    if (matrix == nullptr) {
        PhysicsError(call, "null matrix; ignored");
        return false;
    }
    for (int i = 0; i < 16; ++i) {
        if (!std::isfinite(matrix[i])) {
            PhysicsError(call, "matrix element " + std::to_string(i) + " is not finite; ignored");
            return false;
        }
    }
    out.setFromOpenGLMatrix(matrix);
    return true;
}

void WriteVector(const btVector3& v, float* target) {
    if (target == nullptr)
        return;
    target[0] = v.x();
    target[1] = v.y();
    target[2] = v.z();
}

// ---- Bullet world with the layer's hooks ----

TBulletWorld::TBulletWorld(TPhysicsWorld* owner, btDispatcher* dispatcher, btBroadphaseInterface* broadphase,
                           btConstraintSolver* solver, btCollisionConfiguration* configuration)
    : btDiscreteDynamicsWorld(dispatcher, broadphase, solver, configuration), Owner(owner) {}

void TBulletWorld::solveConstraints(btContactSolverInfo& info) {
    // Collision detection is done: material callbacks see this step's points, joints emit
    // this step's rows, then Bullet solves them together.
    Owner->ProcessContacts(info.m_timeStep);
    Owner->SubmitJoints(info.m_timeStep);
    btDiscreteDynamicsWorld::solveConstraints(info);
}

// Bullet's swept-sphere tests ask the pair filter, which then also honours the material
// pairs' continuous-collision flags.
void TBulletWorld::createPredictiveContacts(btScalar timeStep) {
    Owner->SweepActive = true;
    btDiscreteDynamicsWorld::createPredictiveContacts(timeStep);
    Owner->SweepActive = false;
}

void TBulletWorld::integrateTransforms(btScalar timeStep) {
    Owner->SweepActive = true;
    btDiscreteDynamicsWorld::integrateTransforms(timeStep);
    Owner->SweepActive = false;
}

bool TPairFilter::needBroadphaseCollision(btBroadphaseProxy* proxy0, btBroadphaseProxy* proxy1) const {
    const auto* object0 = static_cast<const btCollisionObject*>(proxy0->m_clientObject);
    const auto* object1 = static_cast<const btCollisionObject*>(proxy1->m_clientObject);
    const auto* body0 = static_cast<const TPhysicsBody*>(object0->getUserPointer());
    const auto* body1 = static_cast<const TPhysicsBody*>(object1->getUserPointer());
    if (body0 == nullptr || body1 == nullptr)
        return false;
    return Owner->PairCollides(*body0, *body1);
}

// ---- The world ----

TPhysicsWorld::TPhysicsWorld() {
    Configuration = std::make_unique<btDefaultCollisionConfiguration>();
    Dispatcher = std::make_unique<btCollisionDispatcher>(Configuration.get());
    TriangleAlgorithm = MakeTriangleAlgorithmCreateFunc(false);
    SwappedTriangleAlgorithm = MakeTriangleAlgorithmCreateFunc(true);
    Dispatcher->registerCollisionCreateFunc(CONVEX_HULL_SHAPE_PROXYTYPE, TRIANGLE_MESH_SHAPE_PROXYTYPE,
                                            TriangleAlgorithm.get());
    Dispatcher->registerCollisionCreateFunc(TRIANGLE_MESH_SHAPE_PROXYTYPE, CONVEX_HULL_SHAPE_PROXYTYPE,
                                            SwappedTriangleAlgorithm.get());
    Broadphase = std::make_unique<btDbvtBroadphase>();
    Filter = std::make_unique<TPairFilter>(this);
    Broadphase->getOverlappingPairCache()->setOverlapFilterCallback(Filter.get());
    Solver = std::make_unique<TPhysicsSolver>(this, SolverSettings);
    Dynamics = std::make_unique<TBulletWorld>(this, Dispatcher.get(), Broadphase.get(), Solver.get(),
                                              Configuration.get());
    Dynamics->setGravity(btVector3(0, 0, 0)); // every force comes from the force callbacks
    // Bullet recomputes the boxes of sleeping and static bodies every step unless told not to;
    // the layer updates a body's box itself whenever it moves one (NewtonBodySetMatrix, a new
    // centre of mass or shape).
    Dynamics->setForceUpdateAllAabbs(false);

    btContactSolverInfo& solver = Dynamics->getSolverInfo();
    // Friction solved right after each contact keeps joints tightest; the friction directions
    // are ours (set per point every step, see ProcessContacts). The iteration cap, convergence
    // threshold and warm-starting share come from SolverSettings at every step.
    solver.m_solverMode = SOLVER_USE_WARMSTARTING | SOLVER_SIMD | SOLVER_USE_2_FRICTION_DIRECTIONS |
                          SOLVER_ENABLE_FRICTION_DIRECTION_CACHING |
                          SOLVER_INTERLEAVE_CONTACT_AND_FRICTION_CONSTRAINTS;
    solver.m_splitImpulse = 1;
    solver.m_restitutionVelocityThreshold = RestitutionThreshold;

    btDispatcherInfo& dispatch = Dynamics->getDispatchInfo();
    dispatch.m_enableSatConvex = true; // face clipping for hull-hull contacts
    dispatch.m_useContinuous = true;
    // Sweeps ignore hits that close less than this along the normal within one step.
    dispatch.m_allowedCcdPenetration = 0.1f;
    Contact.World = this;
}

TPhysicsWorld::~TPhysicsWorld() = default;

TPhysicsCollision::~TPhysicsCollision() {
    if (Handle != nullptr)
        UnregisterHandle(Handle);
}

TPhysicsBody::~TPhysicsBody() {
    if (World != nullptr && Rigid != nullptr)
        World->Dynamics->removeRigidBody(Rigid.get());
    UnregisterHandle(Handle);
}

bool TPhysicsWorld::PairCollides(const TPhysicsBody& a, const TPhysicsBody& b) const {
    if (!a.IsDynamic() && !b.IsDynamic())
        return false;
    // Bodies linked by a user joint.
    if (!a.Rigid->checkCollideWith(b.Rigid.get()) || !b.Rigid->checkCollideWith(a.Rigid.get()))
        return false;
    const TMaterialPair& pair = Materials.Pair(a.MaterialGroup, b.MaterialGroup);
    if (!pair.Collidable)
        return false;
    return !SweepActive || pair.Continuous;
}

void TPhysicsWorld::UpdateActivation(TPhysicsBody& body) {
    btRigidBody& rigid = *body.Rigid;
    if (!body.IsDynamic())
        rigid.forceActivationState(ISLAND_SLEEPING);
    else if (body.Frozen != TFreezeReason::None)
        rigid.forceActivationState(DISABLE_SIMULATION);
    else if (!body.AutoSleep)
        rigid.forceActivationState(DISABLE_DEACTIVATION);
    else if (rigid.getActivationState() == DISABLE_DEACTIVATION ||
             rigid.getActivationState() == DISABLE_SIMULATION)
        rigid.forceActivationState(ACTIVE_TAG);
}

void TPhysicsWorld::Refilter() {
    RefilterPending = false;
    // Re-adding builds the pairs anew through the pair filter, and sorts the bodies into
    // Bullet's static and dynamic lists. Creation order keeps the simulation deterministic.
    for (auto& body : Bodies)
        Dynamics->removeRigidBody(body->Rigid.get());
    for (auto& body : Bodies) {
        Dynamics->addRigidBody(body->Rigid.get(), -1, -1);
        UpdateActivation(*body);
    }
}

void TPhysicsWorld::ReleaseCollision(TPhysicsCollision* collision) {
    for (TPhysicsCollision* child : collision->Children)
        if (--child->RefCount == 0)
            ReleaseCollision(child);
    collision->Children.clear();
    const auto found = std::find_if(Collisions.begin(), Collisions.end(),
                                    [collision](const auto& owned) { return owned.get() == collision; });
    if (found != Collisions.end())
        Collisions.erase(found);
}

void TPhysicsWorld::RemoveJoint(TPhysicsJoint* joint) {
    RefilterPending = true; // the two bodies may touch again
    const auto found = std::find_if(Joints.begin(), Joints.end(),
                                    [joint](const auto& owned) { return owned.get() == joint; });
    if (found != Joints.end())
        Joints.erase(found);
}

namespace {

void Freeze(TPhysicsWorld& world, TPhysicsBody& body, TFreezeReason reason) {
    body.Frozen = reason;
    body.Rigid->setLinearVelocity(btVector3(0, 0, 0));
    body.Rigid->setAngularVelocity(btVector3(0, 0, 0));
    world.UpdateActivation(body);
}

bool TransformIsFinite(const btTransform& transform) {
    const btMatrix3x3& basis = transform.getBasis();
    return IsFinite(transform.getOrigin()) && IsFinite(basis[0]) && IsFinite(basis[1]) && IsFinite(basis[2]);
}

} // namespace

void TPhysicsWorld::Step(btScalar dt) {
    ++StepCount;
    Phase = TWorldPhase::ForceCallbacks;
    const size_t bodyCount = Bodies.size();
    for (size_t i = 0; i < bodyCount; ++i) {
        TPhysicsBody& body = *Bodies[i];
        if (!body.IsDynamic() || body.Frozen != TFreezeReason::None)
            continue;
        body.Force.setZero();
        body.Torque.setZero();
        if (body.ForceCallback != nullptr) {
            ForceBody = &body;
            body.ForceCallback(AsHandle(&body));
            ForceBody = nullptr;
        }
        if (body.Frozen != TFreezeReason::None || !body.IsDynamic())
            continue;
        btRigidBody& rigid = *body.Rigid;
        rigid.clearForces();
        rigid.applyCentralForce(body.Force);
        rigid.applyTorque(body.Torque);
        // A sleeping body wakes up when the program pushes it differently.
        const btScalar change =
            (body.Force - body.AppliedForce).length2() + (body.Torque - body.AppliedTorque).length2();
        const btScalar scale = body.Force.length2() + body.Torque.length2() + 1;
        if (!rigid.isActive() && change > btScalar(1e-6) * scale && !body.SleepsUnderNextForce)
            rigid.activate(true);
        body.SleepsUnderNextForce = false;
        // Woken by a push or a collision, a body with auto-sleep off stays awake for good.
        if (!body.AutoSleep && rigid.getActivationState() == ACTIVE_TAG)
            rigid.forceActivationState(DISABLE_DEACTIVATION);
        body.AppliedForce = body.Force;
        body.AppliedTorque = body.Torque;
    }

    Phase = TWorldPhase::Simulating;
    if (RefilterPending)
        Refilter();
    btContactSolverInfo& solver = Dynamics->getSolverInfo();
    solver.m_numIterations = SolverModel == 0   ? SolverSettings.MaxIterations
                             : SolverModel == 1 ? 15
                                                : std::min(SolverModel, 200);
    solver.m_leastSquaresResidualThreshold = SolverSettings.ConvergedResidual;
    solver.m_warmstartingFactor = SolverSettings.WarmStartingFactor;
    Dynamics->stepSimulation(dt, 0, dt);

    // No non-finite number may spread: a body that got one goes back to where it was and is
    // frozen. Bodies that left the world box are frozen where they are.
    for (auto& pointer : Bodies) {
        TPhysicsBody& body = *pointer;
        if (!body.IsDynamic())
            continue;
        btRigidBody& rigid = *body.Rigid;
        if (body.Frozen != TFreezeReason::None) {
            rigid.setLinearVelocity(btVector3(0, 0, 0));
            rigid.setAngularVelocity(btVector3(0, 0, 0));
            continue;
        }
        // Asleep after the step means not moved by it: Bullet puts islands to sleep before it
        // solves and integrates, and moves only active bodies. Skipping the props at rest keeps
        // their memory out of every step.
        if (!rigid.isActive())
            continue;
        if (!TransformIsFinite(rigid.getWorldTransform()) || !IsFinite(rigid.getLinearVelocity()) ||
            !IsFinite(rigid.getAngularVelocity())) {
            rigid.setCenterOfMassTransform(body.GoodTransform);
            Freeze(*this, body, TFreezeReason::BadNumbers);
            if (!body.BadNumbersReported) {
                body.BadNumbersReported = true;
                PhysicsError("NewtonUpdate",
                             BodyName(body) + " got non-finite numbers in the step; it is frozen at its last "
                                              "position until its matrix is set again");
            }
            continue;
        }
        body.GoodTransform = rigid.getWorldTransform();
        btVector3 boxMin, boxMax;
        rigid.getAabb(boxMin, boxMax);
        if (boxMin.x() < WorldMin.x() || boxMin.y() < WorldMin.y() || boxMin.z() < WorldMin.z() ||
            boxMax.x() > WorldMax.x() || boxMax.y() > WorldMax.y() || boxMax.z() > WorldMax.z())
            Freeze(*this, body, TFreezeReason::OutsideWorld);
    }
    Phase = TWorldPhase::Idle;
}

// ---- World calls ----

NewtonWorld* NewtonCreate(NewtonAllocMemory allocator, NewtonFreeMemory deallocator) {
    if (allocator != nullptr || deallocator != nullptr)
        PhysicsError("NewtonCreate", "custom allocators are not supported; the process allocator is used");
    auto* world = new TPhysicsWorld();
    world->Handle = RegisterHandle(world, THandleKind::World);
    return AsHandle(world);
}

void NewtonDestroy(const NewtonWorld* handle) {
    TPhysicsWorld* world = CheckWorld(handle, "NewtonDestroy");
    if (world == nullptr || !WorldAcceptsChanges(*world, "NewtonDestroy", false))
        return;
    if (world->Iterating > 0) {
        PhysicsError("NewtonDestroy", "not allowed inside body, ray or polygon callbacks; ignored");
        return;
    }
    world->Phase = TWorldPhase::Destroying;
    // Destructor callbacks first, while every body and joint still exists: they may free the
    // program's objects that wrap the joints.
    for (size_t i = 0; i < world->Joints.size(); ++i) {
        TPhysicsJoint* joint = world->Joints[i].get();
        joint->Destroying = true;
        if (joint->Destructor != nullptr)
            joint->Destructor(AsHandle(joint));
    }
    UnregisterHandle(world->Handle);
    delete world;
}

void NewtonWorldSetUserData(const NewtonWorld* handle, void* userData) {
    if (TPhysicsWorld* world = CheckWorld(handle, "NewtonWorldSetUserData"))
        world->UserData = userData;
}

void* NewtonWorldGetUserData(const NewtonWorld* handle) {
    TPhysicsWorld* world = CheckWorld(handle, "NewtonWorldGetUserData");
    return world ? world->UserData : nullptr;
}

void NewtonSetMinimumFrameRate(const NewtonWorld* handle, float frameRate) {
    TPhysicsWorld* world = CheckWorld(handle, "NewtonSetMinimumFrameRate");
    if (world == nullptr)
        return;
    if (!(frameRate > 0) || !std::isfinite(frameRate)) {
        PhysicsError("NewtonSetMinimumFrameRate",
                     "frame rate " + std::to_string(frameRate) + " is not positive; ignored");
        return;
    }
    world->MinimumFrameRate = frameRate;
}

void NewtonSetWorldSize(const NewtonWorld* handle, const float* minPoint, const float* maxPoint) {
    TPhysicsWorld* world = CheckWorld(handle, "NewtonSetWorldSize");
    btVector3 a, b;
    if (world == nullptr || !ReadVector(minPoint, a, "NewtonSetWorldSize", "minimum point") ||
        !ReadVector(maxPoint, b, "NewtonSetWorldSize", "maximum point"))
        return;
    world->WorldMin = a;
    world->WorldMin.setMin(b);
    world->WorldMax = a;
    world->WorldMax.setMax(b);
}

void NewtonSetSolverModel(const NewtonWorld* handle, int model) {
    TPhysicsWorld* world = CheckWorld(handle, "NewtonSetSolverModel");
    if (world == nullptr)
        return;
    if (model < 0) {
        PhysicsError("NewtonSetSolverModel", "model " + std::to_string(model) + " is negative; ignored");
        return;
    }
    world->SolverModel = model; // applied at every step
}

void NewtonSetFrictionModel(const NewtonWorld* handle, int model) {
    TPhysicsWorld* world = CheckWorld(handle, "NewtonSetFrictionModel");
    if (world == nullptr)
        return;
    int& mode = world->Dynamics->getSolverInfo().m_solverMode;
    if (model == 0)
        mode |= SOLVER_INTERLEAVE_CONTACT_AND_FRICTION_CONSTRAINTS;
    else
        mode &= ~SOLVER_INTERLEAVE_CONTACT_AND_FRICTION_CONSTRAINTS;
}

void NewtonUpdate(const NewtonWorld* handle, float timestep) {
    TPhysicsWorld* world = CheckWorld(handle, "NewtonUpdate");
    if (world == nullptr || !WorldAcceptsChanges(*world, "NewtonUpdate", false))
        return;
    if (!(timestep > 0) || !std::isfinite(timestep))
        return;
    // The solver never steps longer than 1/MinimumFrameRate; 1e-4 absorbs rounding, so that
    // an update of exactly 1/60 s at 60 frames per second stays one step.
    int steps = std::max(1, int(std::ceil(double(timestep) * world->MinimumFrameRate - 1e-4)));
    btScalar dt = timestep / btScalar(steps);
    if (steps > MaxSubsteps) {
        steps = MaxSubsteps;
        dt = btScalar(1) / world->MinimumFrameRate;
    }
    for (int i = 0; i < steps; ++i)
        world->Step(dt);
}

void NewtonWorldForEachBodyDo(const NewtonWorld* handle, NewtonBodyIterator callback) {
    TPhysicsWorld* world = CheckWorld(handle, "NewtonWorldForEachBodyDo");
    if (world == nullptr || callback == nullptr)
        return;
    // By index: a callback may create bodies (they are visited too).
    ++world->Iterating;
    for (size_t i = 0; i < world->Bodies.size(); ++i)
        callback(AsHandle(world->Bodies[i].get()));
    --world->Iterating;
}
