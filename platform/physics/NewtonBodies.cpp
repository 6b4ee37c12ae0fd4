// Rigid bodies: creation, matrices, mass, centre of mass, sleep and freeze states, continuous
// collision, forces gathered in the force callback, velocities and boxes.
#include "platform/physics/PhysicsObjects.h"

#include <algorithm>
#include <cmath>

// Bullet's world transform sits at the centre of mass, so the body's own matrix is found by moving
// its origin back by the rotated CentreOfMass. Example: identity basis, centre-of-mass origin
// (0,1,0) and CentreOfMass (0,0.5,0) give a body origin of (0,0.5,0). A zero offset returns the
// stored transform as it is.
btTransform TPhysicsBody::BodyTransform() const {
    const btTransform& centre = Rigid->getWorldTransform();
    if (CentreOfMass.isZero())
        return centre;
    return btTransform(centre.getBasis(), centre.getOrigin() - centre.getBasis() * CentreOfMass);
}

// Inverse of BodyTransform: the basis is kept and the origin becomes origin + basis*CentreOfMass.
// With the same numbers, body origin (0,0.5,0) and offset (0,0.5,0) give a centre-of-mass origin
// of (0,1,0).
void TPhysicsBody::SetBodyTransform(const btTransform& bodyTransform) {
    btTransform centre = bodyTransform;
    if (!CentreOfMass.isZero())
        centre.setOrigin(bodyTransform(CentreOfMass));
    // Also resets the interpolation transform and the world-space inertia.
    Rigid->setCenterOfMassTransform(centre);
    // GoodTransform holds the centre-of-mass transform, the frame Rigid uses, not the body matrix.
    GoodTransform = centre;
}

namespace {

// True only if the box Bullet holds for the body lies within WorldMin..WorldMax on all three axes;
// touching the limits counts as inside. NewtonBodySetMatrix refreshes that box before it reaches
// this test.
bool InsideWorldBox(const TPhysicsBody& body) {
    btVector3 boxMin, boxMax;
    body.Rigid->getAabb(boxMin, boxMax);
    const TPhysicsWorld& world = *body.World;
    return boxMin.x() >= world.WorldMin.x() && boxMin.y() >= world.WorldMin.y() &&
           boxMin.z() >= world.WorldMin.z() && boxMax.x() <= world.WorldMax.x() &&
           boxMax.y() <= world.WorldMax.y() && boxMax.z() <= world.WorldMax.z();
}

// Lets a frozen body move again when it is back inside the world box.
void TryUnfreeze(TPhysicsBody& body) {
    // Every freeze reason, BadNumbers included, is lifted here once the box fits;
    // NewtonBodySetFreezeState screens out BadNumbers before calling.
    if (body.Frozen == TFreezeReason::None || !InsideWorldBox(body))
        return;
    // Frozen is cleared before UpdateActivation so the world picks the activation state from the
    // new value.
    body.Frozen = TFreezeReason::None;
    body.World->UpdateActivation(body);
}

// A matrix the layer can use: finite, with a right-handed basis that is not degenerate.
// Rigid matrices pass bit for bit; slightly skewed ones are made orthonormal.
bool ReadMatrix(const float* matrix, btTransform& out, const char* call) {
    if (!ReadFiniteMatrix(matrix, out, call))
        return false;
    const btMatrix3x3& basis = out.getBasis();
    const btScalar determinant = basis.determinant();
    // The negated comparison also rejects a NaN determinant. A mirrored basis, for example one
    // axis negated, has determinant -1 and fails, as does a nearly flat one at or below 1e-6.
    if (!(determinant > btScalar(1e-6))) {
        PhysicsError(call, "matrix rotation is degenerate or mirrored (determinant " +
                               std::to_string(determinant) + "); ignored");
        return false;
    }
    const btVector3 x = basis.getColumn(0), y = basis.getColumn(1), z = basis.getColumn(2);
    // The tolerance applies to squared lengths and pairwise dot products. A column of length
    // 1.00004 has length2 of about 1.00008, so it passes and the matrix is kept bit for bit.
    const btScalar tolerance = btScalar(1e-4);
    if (std::fabs(x.length2() - 1) > tolerance || std::fabs(y.length2() - 1) > tolerance ||
        std::fabs(z.length2() - 1) > tolerance || std::fabs(x.dot(y)) > tolerance ||
        std::fabs(y.dot(z)) > tolerance || std::fabs(z.dot(x)) > tolerance) {
        // The basis is rebuilt: x keeps its direction, z is made perpendicular to x and y, and y
        // is recomputed as z cross x, so the result is orthonormal and right-handed. The
        // determinant check above ensures x is not zero and x cross y is not zero.
        const btVector3 ux = x.normalized();
        const btVector3 uz = ux.cross(y).normalized();
        const btVector3 uy = uz.cross(ux);
        // setValue takes rows, so each row lists the x, y or z components of the new columns ux,
        // uy and uz.
        out.getBasis().setValue(ux.x(), uy.x(), uz.x(), ux.y(), uy.y(), uz.y(), ux.z(), uy.z(), uz.z());
    }
    return true;
}

// Force, torque: only inside the body's own force callback.
TPhysicsBody* CheckForceCall(const NewtonBody* handle, const char* call) {
    // Returns null both for a bad handle and for a call made outside the allowed phase, so callers
    // need only one null check.
    TPhysicsBody* body = CheckBody(handle, call);
    if (body == nullptr)
        return nullptr;
    // Both conditions must hold: the world must be running force callbacks, and ForceBody must be
    // this very body, so one body's callback cannot push another body.
    if (body->World->Phase != TWorldPhase::ForceCallbacks || body->World->ForceBody != body) {
        PhysicsError(call, "only allowed inside the body's own force callback; ignored");
        return nullptr;
    }
    return body;
}

// With replace the accumulator is overwritten; otherwise the value is added. torque selects Torque
// instead of Force. A non-finite value never reaches the accumulator: it freezes the body instead.
void AddToForce(const NewtonBody* handle, const float* vector, const char* call, bool torque, bool replace) {
    TPhysicsBody* body = CheckForceCall(handle, call);
    if (body == nullptr)
        return;
    if (vector == nullptr) {
        PhysicsError(call, "null vector; ignored");
        return;
    }
    const btVector3 value(vector[0], vector[1], vector[2]);
    if (!IsFinite(value)) {
        // The body is frozen with BadNumbers and its velocities are zeroed.
        // NewtonBodySetFreezeState refuses to lift this reason; NewtonBodySetMatrix does.
        body->Frozen = TFreezeReason::BadNumbers;
        body->Rigid->setLinearVelocity(btVector3(0, 0, 0));
        body->Rigid->setAngularVelocity(btVector3(0, 0, 0));
        body->World->UpdateActivation(*body);
        // Only the first bad value is reported for each body; later ones freeze it silently while
        // the flag stays set.
        if (!body->BadNumbersReported) {
            body->BadNumbersReported = true;
            PhysicsError(call, "the force callback of " + BodyName(*body) + " gave " +
                                   (torque ? "torque " : "force ") + VectorText(value) +
                                   "; the body is frozen until its matrix is set again");
        }
        return;
    }
    // Values accumulate within one callback. Example: SetForce (0,-10,0) followed by AddForce
    // (1,0,0) leaves Force at (1,-10,0).
    btVector3& target = torque ? body->Torque : body->Force;
    target = replace ? value : target + value;
}

} // namespace

// ---- Shapes of a body ----

void UpdateContinuousCollision(TPhysicsBody& body) {
    // Continuous collision is set from the Continuous flag, the hull geometry and CentreOfMass. It
    // must be rerun whenever any of these changes, which NewtonBodySetCentreOfMass and
    // NewtonBodySetContinuousCollisionMode do.
    btRigidBody& rigid = *body.Rigid;
    const TPhysicsCollision& collision = *body.Collision;
    // A zero motion threshold turns Bullet's sweep off for bodies without the flag and for shapes
    // that are not hulls.
    if (!body.Continuous || !collision.IsConvexHull()) {
        // Bullet sweeps convex shapes only; compounds rely on the speculative contacts.
        rigid.setCcdMotionThreshold(0);
        rigid.setCcdSweptSphereRadius(0);
        return;
    }
    // Bullet centres the swept sphere on the centre of mass. Half the distance to the nearest
    // face plane keeps it inside a hull around its centre, and clear of the ground under a
    // body whose centre of mass lies above its hull (a track below the common origin).
    const THullGeometry& hull = collision.Hull;
    // With planes stored as Normal·p = Distance, each term is the distance from the centre of mass
    // to one face plane; the absolute value covers a centre lying outside the hull. Example: a
    // cube of half size 1 around the origin with its centre at (0,0,0.5) has its nearest plane at
    // 0.5, giving a radius of 0.25.
    btScalar nearest = BT_LARGE_FLOAT;
    for (const THullFace& face : hull.Faces)
        nearest = std::min(nearest, btFabs(face.Normal.dot(body.CentreOfMass) - face.Distance));
    const btVector3 extent = hull.BoxMax - hull.BoxMin;
    const btScalar smallest = std::min({extent.x(), extent.y(), extent.z()});
    btScalar radius = btScalar(0.5) * nearest;
    // Near a face plane the half distance collapses towards zero, so a quarter of the smallest box
    // extent is used instead. Example: extents of 2 give a limit of 0.002 and a fallback radius of
    // 0.5.
    if (radius < btScalar(1e-3) * smallest)
        radius = btScalar(0.25) * smallest; // centre of mass on a face plane
    rigid.setCcdSweptSphereRadius(radius);
    // With the threshold equal to the radius, Bullet sweeps only when a step moves the body
    // farther than the sphere itself.
    rigid.setCcdMotionThreshold(radius);
}

// Builds a copy whose geometry is measured from the centre of mass, every point p becoming p -
// offset, so Rigid's centre-of-mass frame can carry it. Kind, ShapeId and World are copied. The
// caller owns the result, and its Shape points back at it.
std::unique_ptr<TPhysicsCollision> MakeShiftedCollision(const TPhysicsCollision& collision,
                                                        const btVector3& offset) {
    auto shifted = std::make_unique<TPhysicsCollision>();
    shifted->World = collision.World;
    shifted->Kind = collision.Kind;
    shifted->ShapeId = collision.ShapeId;
    switch (collision.Kind) {
    case TCollisionKind::ConvexHull: {
        shifted->Hull = collision.Hull;
        THullGeometry& hull = shifted->Hull;
        for (btVector3& v : hull.Vertices)
            v -= offset;
        for (THullFace& face : hull.Faces)
            face.Distance -= face.Normal.dot(offset);
        hull.Centroid -= offset;
        hull.BoxMin -= offset;
        hull.BoxMax -= offset;
        auto shape = std::make_unique<btConvexHullShape>();
        for (const btVector3& v : hull.Vertices)
            shape->addPoint(v, false);
        shape->recalcLocalAabb();
        shape->initializePolyhedralFeatures();
        shifted->Shape = std::move(shape);
        break;
    }
    case TCollisionKind::Compound: {
        auto shape = std::make_unique<btCompoundShape>();
        for (const TPhysicsCollision* child : collision.Children)
            shape->addChildShape(btTransform(btMatrix3x3::getIdentity(), -offset), child->Shape.get());
        shifted->Shape = std::move(shape);
        break;
    }
    default:
        // Any other kind, Tree included, gets an empty shape; NewtonBodySetCentreOfMass returns
        // before this for trees.
        shifted->Shape = std::make_unique<btEmptyShape>();
        break;
    }
    shifted->Shape->setUserPointer(shifted.get());
    return shifted;
}

// ---- Body calls ----

NewtonBody* NewtonCreateBody(const NewtonWorld* worldHandle, const NewtonCollision* collisionHandle) {
    // The body starts with zero mass and no velocity, so Bullet treats it as static until
    // NewtonBodySetMassMatrix gives it mass. Its Index is its place in Bodies.
    const char* call = "NewtonCreateBody";
    TPhysicsWorld* world = CheckWorld(worldHandle, call);
    TPhysicsCollision* collision = world ? CheckCollision(collisionHandle, call) : nullptr;
    if (world == nullptr || collision == nullptr || !WorldAcceptsChanges(*world, call, false))
        return nullptr;
    if (collision->World != world) {
        PhysicsError(call, "the collision belongs to another world; no body created");
        return nullptr;
    }
    // This is only a warning; the body is still created.
    if (collision->Kind == TCollisionKind::Tree && collision->Tree.Building)
        PhysicsError(call,
                     "the tree collision is still being built; the body touches nothing until EndBuild");

    auto body = std::make_unique<TPhysicsBody>();
    body->World = world;
    body->Index = int(world->Bodies.size());
    body->Collision = collision;
    // NewtonDestroyBody undoes this count and releases the collision when it reaches zero.
    ++collision->RefCount;
    btRigidBody::btRigidBodyConstructionInfo info(0, nullptr, collision->Shape.get(), btVector3(0, 0, 0));
    info.m_linearDamping = DefaultDamping;
    info.m_angularDamping = DefaultDamping;
    body->Rigid = std::make_unique<btRigidBody>(info);
    body->Rigid->setUserPointer(body.get());
    // Bullet's world gravity is not applied to this body.
    body->Rigid->setFlags(body->Rigid->getFlags() | BT_DISABLE_WORLD_GRAVITY);
    // -1 for both group and mask sets every filter bit, so Bullet's own masks let every pair
    // through.
    world->Dynamics->addRigidBody(body->Rigid.get(), -1, -1);
    world->UpdateActivation(*body);
    body->Handle = RegisterHandle(body.get(), THandleKind::Body);
    world->Bodies.push_back(std::move(body));
    return AsHandle(world->Bodies.back().get());
}

void NewtonBodySetMatrix(const NewtonBody* handle, const float* matrix) {
    const char* call = "NewtonBodySetMatrix";
    TPhysicsBody* body = CheckBody(handle, call);
    btTransform transform;
    if (body == nullptr || !WorldAcceptsChanges(*body->World, call, true) ||
        !ReadMatrix(matrix, transform, call))
        return;
    body->SetBodyTransform(transform);
    // The box is refreshed here so the world-box test in TryUnfreeze sees the new position.
    body->World->Dynamics->updateSingleAabb(body->Rigid.get());
    if (body->IsDynamic()) {
        if (body->Frozen != TFreezeReason::None) {
            // Numbers are sane again; the world box decides.
            body->Frozen = TFreezeReason::OutsideWorld;
            TryUnfreeze(*body);
        }
        if (body->Frozen == TFreezeReason::None)
            body->Rigid->activate(true);
    }
}

void NewtonBodyGetMatrix(const NewtonBody* handle, float* matrix) {
    TPhysicsBody* body = CheckBody(handle, "NewtonBodyGetMatrix");
    if (body == nullptr || matrix == nullptr)
        return;
    // Reports the body matrix, not the centre-of-mass transform, as 16 floats in OpenGL column
    // order.
    body->BodyTransform().getOpenGLMatrix(matrix);
}

void NewtonBodySetMassMatrix(const NewtonBody* handle, float mass, float Ixx, float Iyy, float Izz) {
    const char* call = "NewtonBodySetMassMatrix";
    TPhysicsBody* body = CheckBody(handle, call);
    if (body == nullptr || !WorldAcceptsChanges(*body->World, call, true))
        return;
    // All four values are checked before anything changes, so a rejected call leaves mass and
    // inertia as they were. Zero is accepted.
    const float values[4] = {mass, Ixx, Iyy, Izz};
    for (float value : values) {
        if (!std::isfinite(value) || value < 0) {
            PhysicsError(call, "mass and inertia must be finite and not negative (mass " +
                                   std::to_string(mass) + ", inertia " +
                                   VectorText(btVector3(Ixx, Iyy, Izz)) + "); ignored");
            return;
        }
    }
    if (mass > 0 && body->Collision->Kind == TCollisionKind::Tree) {
        PhysicsError(call, "a body with a tree collision is always static; mass ignored");
        return;
    }
    const bool wasDynamic = body->IsDynamic();
    body->Mass = mass;
    body->Inertia.setValue(Ixx, Iyy, Izz);
    // Bullet receives the real mass and inertia only when IsDynamic holds; otherwise it gets zeros
    // while Mass and Inertia still keep the given values.
    if (body->IsDynamic())
        body->Rigid->setMassProps(mass, body->Inertia);
    else
        body->Rigid->setMassProps(0, btVector3(0, 0, 0));
    // The world-space inverse inertia is recomputed from the new local values and the current
    // rotation.
    body->Rigid->updateInertiaTensor();
    // Refiltering and activation are redone only when the body changes between static and dynamic.
    if (wasDynamic != body->IsDynamic()) {
        body->World->RefilterPending = true;
        body->World->UpdateActivation(*body);
    }
}

void NewtonBodyGetMassMatrix(const NewtonBody* handle, float* mass, float* Ixx, float* Iyy, float* Izz) {
    TPhysicsBody* body = CheckBody(handle, "NewtonBodyGetMassMatrix");
    // An invalid or static body reports zeros, even when Mass holds a stored value. Any output
    // pointer may be null.
    const bool dynamic = body != nullptr && body->IsDynamic();
    if (mass != nullptr)
        *mass = dynamic ? body->Mass : 0;
    if (Ixx != nullptr)
        *Ixx = dynamic ? body->Inertia.x() : 0;
    if (Iyy != nullptr)
        *Iyy = dynamic ? body->Inertia.y() : 0;
    if (Izz != nullptr)
        *Izz = dynamic ? body->Inertia.z() : 0;
}

void NewtonBodySetCentreOfMass(const NewtonBody* handle, const float* centre) {
    const char* call = "NewtonBodySetCentreOfMass";
    TPhysicsBody* body = CheckBody(handle, call);
    btVector3 value;
    if (body == nullptr || !WorldAcceptsChanges(*body->World, call, true) ||
        !ReadVector(centre, value, call, "centre of mass"))
        return;
    if (body->Collision->Kind == TCollisionKind::Tree)
        return; // always static: the centre of mass plays no part
    // The body matrix is read before CentreOfMass changes, because BodyTransform depends on it. It
    // is applied again below, so the body stays in place while its centre moves.
    const btTransform matrix = body->BodyTransform();
    body->CentreOfMass = value;
    if (value.isZero()) {
        // A zero offset returns to the shared shape and drops the copy.
        body->ShiftedCollision.reset();
        body->Rigid->setCollisionShape(body->Collision->Shape.get());
    } else {
        std::unique_ptr<TPhysicsCollision> shifted = MakeShiftedCollision(*body->Collision, value);
        body->Rigid->setCollisionShape(shifted->Shape.get());
        body->ShiftedCollision = std::move(shifted); // after Bullet stopped using the old copy
    }
    body->SetBodyTransform(matrix);
    body->World->Dynamics->updateSingleAabb(body->Rigid.get());
    body->World->RefilterPending = true; // pair algorithms hold on to the old shape
    // The swept sphere radius depends on CentreOfMass, so it is recomputed.
    UpdateContinuousCollision(*body);
}

void NewtonBodySetMaterialGroupID(const NewtonBody* handle, int groupId) {
    const char* call = "NewtonBodySetMaterialGroupID";
    TPhysicsBody* body = CheckBody(handle, call);
    if (body == nullptr || !WorldAcceptsChanges(*body->World, call, true))
        return;
    if (!body->World->Materials.ValidGroup(groupId)) {
        PhysicsError(call, "material group " + std::to_string(groupId) + " does not exist; ignored");
        return;
    }
    // Refiltering is requested only when the group really changes.
    if (body->MaterialGroup != groupId) {
        body->MaterialGroup = groupId;
        body->World->RefilterPending = true;
    }
}

int NewtonBodyGetMaterialGroupID(const NewtonBody* handle) {
    TPhysicsBody* body = CheckBody(handle, "NewtonBodyGetMaterialGroupID");
    return body ? body->MaterialGroup : 0;
}

void NewtonBodySetAutoSleep(const NewtonBody* handle, int state) {
    TPhysicsBody* body = CheckBody(handle, "NewtonBodySetAutoSleep");
    if (body == nullptr)
        return;
    // Any nonzero state enables auto sleep. Unlike the setters that move the body, this call does
    // not check WorldAcceptsChanges.
    body->AutoSleep = state != 0;
    body->World->UpdateActivation(*body);
}

void NewtonBodySetFreezeState(const NewtonBody* handle, int state) {
    TPhysicsBody* body = CheckBody(handle, "NewtonBodySetFreezeState");
    // Static bodies ignore this call.
    if (body == nullptr || !body->IsDynamic())
        return;
    btRigidBody& rigid = *body->Rigid;
    // Freezing puts the body to sleep with zero velocity and sets Frozen to nothing; a body
    // already frozen for a reason is left as it is.
    if (state != 0) {
        if (body->Frozen != TFreezeReason::None)
            return;
        rigid.setLinearVelocity(btVector3(0, 0, 0));
        rigid.setAngularVelocity(btVector3(0, 0, 0));
        rigid.forceActivationState(ISLAND_SLEEPING);
        body->SleepsUnderNextForce = true;
        return;
    }
    if (body->Frozen == TFreezeReason::BadNumbers)
        return; // only a new matrix clears that
    // For a body that is not frozen this returns at once; a frozen one is released only inside the
    // world box, and only then is it woken.
    TryUnfreeze(*body);
    if (body->Frozen == TFreezeReason::None) {
        body->World->UpdateActivation(*body);
        rigid.activate(true);
    }
}

void NewtonBodySetContinuousCollisionMode(const NewtonBody* handle, unsigned state) {
    TPhysicsBody* body = CheckBody(handle, "NewtonBodySetContinuousCollisionMode");
    if (body == nullptr)
        return;
    // Any nonzero state turns continuous collision on.
    body->Continuous = state != 0;
    UpdateContinuousCollision(*body);
}

void NewtonBodySetUserData(const NewtonBody* handle, void* userData) {
    if (TPhysicsBody* body = CheckBody(handle, "NewtonBodySetUserData"))
        body->UserData = userData;
}

void* NewtonBodyGetUserData(const NewtonBody* handle) {
    TPhysicsBody* body = CheckBody(handle, "NewtonBodyGetUserData");
    return body ? body->UserData : nullptr;
}

void NewtonBodySetForceAndTorqueCallback(const NewtonBody* handle, NewtonApplyForceAndTorque callback) {
    if (TPhysicsBody* body = CheckBody(handle, "NewtonBodySetForceAndTorqueCallback"))
        body->ForceCallback = callback;
}

void NewtonBodySetForce(const NewtonBody* body, const float* force) {
    // The three force calls differ only in the accumulator chosen and in whether they replace or
    // add.
    AddToForce(body, force, "NewtonBodySetForce", false, true);
}

void NewtonBodyAddForce(const NewtonBody* body, const float* force) {
    AddToForce(body, force, "NewtonBodyAddForce", false, false);
}

void NewtonBodyAddTorque(const NewtonBody* body, const float* torque) {
    AddToForce(body, torque, "NewtonBodyAddTorque", true, false);
}

void NewtonBodyGetVelocity(const NewtonBody* handle, float* velocity) {
    TPhysicsBody* body = CheckBody(handle, "NewtonBodyGetVelocity");
    // An invalid body writes a zero vector.
    WriteVector(body ? body->Rigid->getLinearVelocity() : btVector3(0, 0, 0), velocity);
}

void NewtonBodyGetOmega(const NewtonBody* handle, float* omega) {
    TPhysicsBody* body = CheckBody(handle, "NewtonBodyGetOmega");
    WriteVector(body ? body->Rigid->getAngularVelocity() : btVector3(0, 0, 0), omega);
}

void NewtonBodySetVelocity(const NewtonBody* handle, const float* velocity) {
    const char* call = "NewtonBodySetVelocity";
    TPhysicsBody* body = CheckBody(handle, call);
    btVector3 value;
    // The call is silently ignored for static or frozen bodies. A valid velocity wakes a sleeping
    // body.
    if (body == nullptr || !WorldAcceptsChanges(*body->World, call, true) ||
        !ReadVector(velocity, value, call, "velocity") || !body->IsDynamic() ||
        body->Frozen != TFreezeReason::None)
        return;
    body->Rigid->setLinearVelocity(value);
    body->Rigid->activate(true);
}

void NewtonBodySetOmega(const NewtonBody* handle, const float* omega) {
    const char* call = "NewtonBodySetOmega";
    TPhysicsBody* body = CheckBody(handle, call);
    btVector3 value;
    if (body == nullptr || !WorldAcceptsChanges(*body->World, call, true) ||
        !ReadVector(omega, value, call, "angular velocity") || !body->IsDynamic() ||
        body->Frozen != TFreezeReason::None)
        return;
    body->Rigid->setAngularVelocity(value);
    body->Rigid->activate(true);
}

void NewtonBodyGetAABB(const NewtonBody* handle, float* minPoint, float* maxPoint) {
    TPhysicsBody* body = CheckBody(handle, "NewtonBodyGetAABB");
    btVector3 boxMin(0, 0, 0), boxMax(0, 0, 0);
    if (body != nullptr)
        CollisionBox(*body->Collision, body->BodyTransform(), boxMin, boxMax);
    WriteVector(boxMin, minPoint);
    WriteVector(boxMax, maxPoint);
}

NewtonCollision* NewtonBodyGetCollision(const NewtonBody* handle) {
    TPhysicsBody* body = CheckBody(handle, "NewtonBodyGetCollision");
    return body ? AsHandle(body->Collision) : nullptr;
}

NewtonWorld* NewtonBodyGetWorld(const NewtonBody* handle) {
    TPhysicsBody* body = CheckBody(handle, "NewtonBodyGetWorld");
    return body ? AsHandle(body->World) : nullptr;
}

// ---- Removing bodies, sleep state, impulses ----

void NewtonDestroyBody(const NewtonWorld* worldHandle, const NewtonBody* handle) {
    // The joints that hold the body are destroyed first, then the body, then possibly its
    // collision. This is refused during callbacks that iterate over the world.
    const char* call = "NewtonDestroyBody";
    TPhysicsWorld* world = CheckWorld(worldHandle, call);
    TPhysicsBody* body = world ? CheckBody(handle, call) : nullptr;
    if (world == nullptr || body == nullptr || !WorldAcceptsChanges(*world, call, false))
        return;
    if (body->World != world) {
        PhysicsError(call, "the body belongs to another world; ignored");
        return;
    }
    if (world->Iterating > 0) {
        PhysicsError(call, "not allowed inside body, ray or polygon callbacks; ignored");
        return;
    }
    // The joints that hold it first, as NewtonDestroyJoint would destroy them. A destructor
    // callback may destroy other joints, so the list is searched anew after each.
    for (;;) {
        const auto holding =
            std::find_if(world->Joints.begin(), world->Joints.end(), [body](const auto& joint) {
                return !joint->Destroying && (joint->Child == body || joint->Parent == body);
            });
        if (holding == world->Joints.end())
            break;
        TPhysicsJoint* joint = holding->get();
        // Destroying is marked before the destructor runs, so the repeated search skips this joint
        // if the callback destroys joints too.
        joint->Destroying = true;
        if (joint->Destructor != nullptr)
            joint->Destructor(AsHandle(joint));
        world->RemoveJoint(joint);
    }
    // The body takes itself out of Bullet's world as it goes, which drops its pairs and their
    // contact points.
    TPhysicsCollision* collision = body->Collision;
    const auto found = std::find_if(world->Bodies.begin(), world->Bodies.end(),
                                    [body](const auto& owned) { return owned.get() == body; });
    world->Bodies.erase(found);
    // Contacts are sorted by creation index, which must stay the body's place in the list.
    for (std::size_t i = 0; i < world->Bodies.size(); ++i)
        world->Bodies[i]->Index = int(i);
    // The collision is released when its last user goes.
    if (--collision->RefCount == 0)
        world->ReleaseCollision(collision);
}

int NewtonBodyGetSleepState(const NewtonBody* handle) {
    TPhysicsBody* body = CheckBody(handle, "NewtonBodyGetSleepState");
    // Invalid, static and frozen bodies all report 1, asleep.
    if (body == nullptr || !body->IsDynamic() || body->Frozen != TFreezeReason::None)
        return 1;
    return body->Rigid->isActive() ? 0 : 1;
}

void NewtonBodyAddImpulse(const NewtonBody* handle, const float* impulse, const float* point) {
    const char* call = "NewtonBodyAddImpulse";
    TPhysicsBody* body = CheckBody(handle, call);
    btVector3 value, at;
    if (body == nullptr || !WorldAcceptsChanges(*body->World, call, true) ||
        !ReadVector(impulse, value, call, "impulse") || !ReadVector(point, at, call, "point") ||
        !body->IsDynamic() || body->Frozen != TFreezeReason::None)
        return;
    btRigidBody& rigid = *body->Rigid;
    // Bullet's transform sits at the centre of mass, so the lever is measured from there.
    rigid.applyImpulse(value, at - rigid.getCenterOfMassPosition());
    rigid.activate(true);
}
