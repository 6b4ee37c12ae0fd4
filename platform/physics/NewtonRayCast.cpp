// Ray casts through the world: every hit goes to the program's filter, whose answer clips the
// rest of the ray.
#include "platform/physics/PhysicsObjects.h"

#include <algorithm>
#include <cmath>

namespace {

// The collision id a hit reports: a tree face's attribute, a compound child's or a hull's id.
int HitCollisionId(const TPhysicsCollision& collision, const btCollisionWorld::LocalShapeInfo* shapeInfo) {
    // Without shape info the index is -1, which falls through to the shape's own id.
    const int index = shapeInfo ? shapeInfo->m_triangleIndex : -1;
    switch (collision.Kind) {
    case TCollisionKind::Tree:
        // For a tree, the triangle index maps to its face, and the face maps to its attribute.
        // Out-of-range indices fall back to ShapeId.
        if (index >= 0 && index < collision.Tree.TriangleCount())
            return collision.Tree.FaceAttribute[size_t(collision.Tree.TriangleFace[size_t(index)])];
        break;
    case TCollisionKind::Compound:
        if (index >= 0 && index < int(collision.Children.size()))
            return collision.Children[size_t(index)]->ShapeId;
        break;
    default:
        break;
    }
    return collision.ShapeId;
}

// Collects ray hits for rayTest and lets the filter's answer set how far the ray still counts.
struct TRayFilterCallback final : btCollisionWorld::RayResultCallback {
    NewtonWorldRayFilterCallback Filter = nullptr;
    NewtonWorldRayPrefilterCallback Prefilter = nullptr;
    void* UserData = nullptr;

    // Runs per object before any exact test. Objects without a body are skipped. A prefilter
    // answer of 0 skips the body without calling Filter.
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        const auto* object = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        auto* body = static_cast<TPhysicsBody*>(object->getUserPointer());
        if (body == nullptr)
            return false;
        return Prefilter == nullptr || Prefilter(AsHandle(body), AsHandle(body->Collision), UserData) != 0;
    }

    btScalar addSingleResult(btCollisionWorld::LocalRayResult& result, bool normalInWorldSpace) override {
        const btCollisionObject* object = result.m_collisionObject;
        auto* body = static_cast<TPhysicsBody*>(object->getUserPointer());
        // A local normal is rotated into world space by the object's basis.
        btVector3 normal = normalInWorldSpace
                               ? result.m_hitNormalLocal
                               : object->getWorldTransform().getBasis() * result.m_hitNormalLocal;
        // The normal is normalized only when it is nonzero, which avoids dividing by zero.
        if (normal.length2() > 0)
            normal.normalize();
        const float normalValues[3] = {normal.x(), normal.y(), normal.z()};
        // The filter gets the hit fraction along the ray. Bullet skips later hits beyond
        // m_closestHitFraction. For example, an answer of 0.4 clips the ray to 40 %, 5 is clamped
        // to 1, and NaN leaves the ray unchanged.
        const float answer =
            Filter(AsHandle(body), normalValues, HitCollisionId(*body->Collision, result.m_localShapeInfo),
                   UserData, result.m_hitFraction);
        // The answer is the ray's new end; a nonsensical one leaves the ray as it was.
        if (std::isfinite(answer))
            m_closestHitFraction = std::clamp(btScalar(answer), btScalar(0), btScalar(1));
        // This records the object of the most recent hit reported to the filter.
        m_collisionObject = object;
        return m_closestHitFraction;
    }
};

} // namespace

void NewtonWorldRayCast(const NewtonWorld* handle, const float* p0, const float* p1,
                        NewtonWorldRayFilterCallback filter, void* userData,
                        NewtonWorldRayPrefilterCallback prefilter) {
    const char* call = "NewtonWorldRayCast";
    TPhysicsWorld* world = CheckWorld(handle, call);
    btVector3 from, to;
    if (world == nullptr || !ReadVector(p0, from, call, "start point") ||
        !ReadVector(p1, to, call, "end point"))
        return;
    if (filter == nullptr) {
        PhysicsError(call, "null filter callback; ignored");
        return;
    }
    // While the world is being destroyed, the call returns quietly without an error.
    if (world->Phase == TWorldPhase::Destroying)
        return;
    TRayFilterCallback callback;
    callback.Filter = filter;
    callback.Prefilter = prefilter;
    callback.UserData = userData;
    // Iterating makes NewtonDestroy refuse to run while the filters are being called.
    ++world->Iterating;
    world->Dynamics->rayTest(from, to, callback);
    --world->Iterating;
}
