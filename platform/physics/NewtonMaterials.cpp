// Material groups and pairs, the per-step pass over every contact point (friction, elasticity,
// softness, tangent frame, the pair's callbacks), and the contact calls those callbacks use.
#include "platform/physics/PhysicsObjects.h"

#include <algorithm>
#include <cmath>

namespace {

// The contact a material callback runs on (one at a time: callbacks run on one thread).
TContactContext* ActiveContact = nullptr;

// Returns the world only when the handle is valid and both group ids exist. Otherwise it reports
// the error itself and returns null, so callers just stop on null. The two ids are checked
// separately, so their order does not matter here.
TPhysicsWorld* CheckPairCall(const NewtonWorld* handle, int id0, int id1, const char* call) {
    TPhysicsWorld* world = CheckWorld(handle, call);
    if (world == nullptr)
        return nullptr;
    if (!world->Materials.ValidGroup(id0) || !world->Materials.ValidGroup(id1)) {
        PhysicsError(call, "material group pair (" + std::to_string(id0) + ", " + std::to_string(id1) +
                               ") does not exist; ignored");
        return nullptr;
    }
    return world;
}

// Accepts finite values of zero or more. NaN fails std::isfinite, and -0 passes because it
// compares equal to 0. For example, 0.5 is accepted, while -0.1 or infinity is reported and the
// setting stays as it was.
bool CheckCoefficient(float value, const char* call, const char* what) {
    if (std::isfinite(value) && value >= 0)
        return true;
    PhysicsError(call, std::string(what) + " " + std::to_string(value) +
                           " must be finite and not negative; ignored");
    return false;
}

// Runs one material callback with the contact published as the active one.
template <typename TCall> auto WithActiveContact(TContactContext& contact, TCall call) {
    // The outer active contact is saved and restored, not reset to null. Between these two lines
    // the callback is the only code that CheckMaterial lets through with this contact.
    TContactContext* previous = ActiveContact;
    ActiveContact = &contact;
    contact.Active = true;
    auto result = call();
    contact.Active = false;
    ActiveContact = previous;
    return result;
}

// The contact's frame and friction settings before the callback sees it.
void PreparePoint(TContactContext& contact, btManifoldPoint& point, btScalar dt) {
    // Called once per Bullet point before the process callback, so the context always describes
    // the current point. Later point queries and FinishPoint read what is written here.
    const TMaterialPair& pair = *contact.Pair;
    const btRigidBody& rigid0 = *contact.Body0->Rigid;
    const btRigidBody& rigid1 = *contact.Body1->Rigid;
    const btVector3& onA = point.getPositionWorldOnA();
    const btVector3& onB = point.getPositionWorldOnB();
    contact.Point = &point;
    contact.Separation = point.getDistance();
    contact.Normal = point.m_normalWorldOnB;
    // The reported position is the midpoint of the two witness points, one on each body.
    contact.Position = (onA + onB) * btScalar(0.5);
    // This is the velocity of body0 minus body1 at their contact points. Tangent speeds and the
    // approach speed below therefore carry that sign.
    contact.RelativeVelocity = rigid0.getVelocityInLocalPoint(onA - rigid0.getCenterOfMassPosition()) -
                               rigid1.getVelocityInLocalPoint(onB - rigid1.getCenterOfMassPosition());
    // The normal component is removed to leave the sliding part. For example, with normal (0,1,0)
    // and relative velocity (3,-2,0), sliding is (3,0,0) and its speed is 3. Tangent[0] becomes
    // (1,0,0) and Tangent[1] becomes (0,0,-1).
    const btVector3 sliding =
        contact.RelativeVelocity - contact.Normal * contact.Normal.dot(contact.RelativeVelocity);
    const btScalar slidingSpeed = sliding.length();
    if (slidingSpeed > TangentDirectionEpsilon) {
        contact.Tangent[0] = sliding / slidingSpeed;
        contact.Tangent[1] = contact.Normal.cross(contact.Tangent[0]);
    } else {
        // With no usable sliding direction, any pair perpendicular to the normal will do.
        // Tangent[1] is rebuilt as normal × Tangent[0] so both branches give the same handedness.
        btPlaneSpace1(contact.Normal, contact.Tangent[0], contact.Tangent[1]);
        contact.Tangent[1] = contact.Normal.cross(contact.Tangent[0]);
    }
    // Accelerations are reset per point, so a value set for one point never carries over to the
    // next.
    contact.Acceleration[0] = contact.Acceleration[1] = 0;
    contact.HasAcceleration[0] = contact.HasAcceleration[1] = false;

    // Kinetic friction applies only while the sliding speed exceeds the threshold. At or below it,
    // static friction is used.
    point.m_combinedFriction =
        slidingSpeed > SlidingSpeedThreshold ? pair.KineticFriction : pair.StaticFriction;
    point.m_combinedRestitution = pair.Elasticity;
    point.m_combinedRollingFriction = 0;
    point.m_combinedSpinningFriction = 0;
    // Softness is kept in [0, 1] by its setter, so ERP ranges from 0.8 (softness 0) down to 0.4
    // (softness 1). The flag makes Bullet use this per-point value.
    point.m_contactERP = btScalar(0.8) * (1 - btScalar(0.5) * pair.Softness);
    point.m_contactPointFlags |= BT_CONTACT_FLAG_HAS_CONTACT_ERP;

    // A speculative point (still apart) that a fast approach closes within this step: the
    // solver would only let the bodies meet and lose the bounce, so it counts as touching now.
    const btScalar approach = -contact.Normal.dot(contact.RelativeVelocity);
    // For example, an approach of 5 m/s with dt = 1/60 closes about 0.083 in the step. A point
    // 0.05 apart therefore gets distance 0 and bounces now.
    if (pair.Elasticity > 0 && approach > RestitutionThreshold && point.m_distance1 > 0 &&
        point.m_distance1 < approach * dt)
        point.m_distance1 = 0;
}

// Hands the tangents and their targets to Bullet's solver (every step: a replaced point
// loses its flags).
void FinishPoint(const TContactContext& contact, btManifoldPoint& point, btScalar dt) {
    // This runs after the process callback, so any rotated tangents or set accelerations are what
    // the solver receives. Bullet treats contact motion as a target relative tangent speed.
    // Without an acceleration the target is 0, which is ordinary friction. With one, the target is
    // the current tangent speed plus acceleration × dt. For example, speed 2 with acceleration 6
    // at dt = 1/60 gives 2.1.
    point.m_lateralFrictionDir1 = contact.Tangent[0];
    point.m_lateralFrictionDir2 = contact.Tangent[1];
    btScalar* motion[2] = {&point.m_contactMotion1, &point.m_contactMotion2};
    for (int i = 0; i < 2; ++i)
        *motion[i] = contact.HasAcceleration[i]
                         ? contact.RelativeVelocity.dot(contact.Tangent[i]) + contact.Acceleration[i] * dt
                         : btScalar(0);
    // This flag makes Bullet keep the directions written above instead of computing its own.
    point.m_contactPointFlags |= BT_CONTACT_FLAG_LATERAL_FRICTION_INITIALIZED;
}

} // namespace

// Returns -1 once MaxMaterialGroups exist, and the caller maps that to the default group.
// Otherwise Pairs grows until PairIndex(new, new) is a valid index, and the old count becomes the
// new id.
int TMaterialTable::CreateGroup() {
    if (Groups >= MaxMaterialGroups)
        return -1;
    Pairs.resize(PairIndex(Groups, Groups) + 1);
    return Groups++;
}

TContactContext* CheckMaterial(const NewtonMaterial* material, const char* call) {
    // A handle counts as valid only if it is the contact currently published by WithActiveContact.
    // Any other pointer, or a contact outside its callback, is refused before it is dereferenced.
    auto* contact = reinterpret_cast<TContactContext*>(const_cast<NewtonMaterial*>(material));
    if (material == nullptr || contact != ActiveContact || !contact->Active) {
        PhysicsError(call, "only allowed inside a contact callback, with its material; ignored");
        return nullptr;
    }
    return contact;
}

// Runs from solveConstraints, after collision detection and before solving. Callbacks therefore
// see this step's points, and removed points never reach the solver.
void TPhysicsWorld::ProcessContacts(btScalar dt) {
    // Every point with contact, grouped by pair of bodies in creation order (so callbacks run
    // in the same order in every run).
    std::vector<TContactEntry>& entries = ContactEntries;
    // The member vector is reused so its capacity survives across steps.
    entries.clear();
    const int manifoldCount = Dispatcher->getNumManifolds();
    for (int i = 0; i < manifoldCount; ++i) {
        btPersistentManifold* manifold = Dispatcher->getManifoldByIndexInternal(i);
        if (manifold->getNumContacts() == 0)
            continue;
        const btCollisionObject* object0 = manifold->getBody0();
        const btCollisionObject* object1 = manifold->getBody1();
        // Manifolds where both bodies are inactive are skipped, so sleeping pairs get no
        // callbacks.
        if (!object0->isActive() && !object1->isActive())
            continue;
        const auto* body0 = static_cast<const TPhysicsBody*>(object0->getUserPointer());
        const auto* body1 = static_cast<const TPhysicsBody*>(object1->getUserPointer());
        if (body0 == nullptr || body1 == nullptr)
            continue;
        entries.push_back({body0->Index, body1->Index, manifold});
    }
    // The key is the ordered pair (Index0, Index1). The stable sort keeps Bullet's manifold order
    // within one pair.
    std::stable_sort(entries.begin(), entries.end(), [](const TContactEntry& a, const TContactEntry& b) {
        return a.Index0 != b.Index0 ? a.Index0 < b.Index0 : a.Index1 < b.Index1;
    });

    // The same Contact object serves as both the material handle and the contact handle.
    NewtonMaterial* material = reinterpret_cast<NewtonMaterial*>(&Contact);
    const NewtonContact* contactHandle = reinterpret_cast<const NewtonContact*>(&Contact);
    // Each pass handles one run of manifolds that share the same pair of bodies.
    for (size_t first = 0; first < entries.size();) {
        size_t end = first + 1;
        while (end < entries.size() && entries[end].Index0 == entries[first].Index0 &&
               entries[end].Index1 == entries[first].Index1)
            ++end;
        // This relies on a body's Index being its position in Bodies.
        TPhysicsBody* body0 = Bodies[size_t(entries[first].Index0)].get();
        TPhysicsBody* body1 = Bodies[size_t(entries[first].Index1)].get();
        const TMaterialPair& pair = Materials.Pair(body0->MaterialGroup, body1->MaterialGroup);
        Contact.Pair = &pair;
        Contact.Body0 = body0;
        Contact.Body1 = body1;
        // Point is null during Begin, so calls that need a point are refused there.
        Contact.Point = nullptr;
        bool keep = true;
        // If Begin returns 0, every point of every manifold of this pair is dropped for the step.
        if (pair.Begin != nullptr)
            keep = WithActiveContact(
                       Contact, [&] { return pair.Begin(material, AsHandle(body0), AsHandle(body1)); }) != 0;

        for (size_t e = first; e < end; ++e) {
            btPersistentManifold* manifold = entries[e].Manifold;
            if (!keep) {
                manifold->clearManifold();
                continue;
            }
            // A manifold never holds more than MANIFOLD_CACHE_SIZE points, so this array cannot
            // overflow.
            int rejected[MANIFOLD_CACHE_SIZE];
            int rejectedCount = 0;
            for (int p = 0; p < manifold->getNumContacts(); ++p) {
                btManifoldPoint& point = manifold->getContactPoint(p);
                PreparePoint(Contact, point, dt);
                bool accepted = true;
                if (pair.Process != nullptr)
                    accepted = WithActiveContact(Contact,
                                                 [&] { return pair.Process(material, contactHandle); }) != 0;
                // Rejected points are finished too. They are removed only after the loop, so
                // indices stay valid while it runs.
                FinishPoint(Contact, point, dt);
                if (!accepted)
                    rejected[rejectedCount++] = p;
            }
            // Highest index first: removing a point moves the last one into its slot.
            for (int r = rejectedCount - 1; r >= 0; --r)
                manifold->removeContactPoint(rejected[r]);
        }
        // Point is cleared so calls that need a point are refused inside End.
        Contact.Point = nullptr;
        if (pair.End != nullptr)
            WithActiveContact(Contact, [&] {
                pair.End(material);
                return 0;
            });
        first = end;
    }
    // The context is cleared so no pointers from this pass remain once it ends.
    Contact.Pair = nullptr;
    Contact.Body0 = Contact.Body1 = nullptr;
}

// ---- Material calls ----

int NewtonMaterialGetDefaultGroupID(const NewtonWorld* handle) {
    // The default group is always 0. The check only reports a bad handle.
    CheckWorld(handle, "NewtonMaterialGetDefaultGroupID");
    return 0;
}

int NewtonMaterialCreateGroupID(const NewtonWorld* handle) {
    TPhysicsWorld* world = CheckWorld(handle, "NewtonMaterialCreateGroupID");
    if (world == nullptr)
        return 0;
    const int id = world->Materials.CreateGroup();
    // When every group is in use, the error is reported and group 0 is returned instead of -1.
    if (id < 0) {
        PhysicsError("NewtonMaterialCreateGroupID",
                     "all " + std::to_string(MaxMaterialGroups) +
                         " material groups are in use; the default group is returned");
        return 0;
    }
    return id;
}

void NewtonMaterialSetDefaultFriction(const NewtonWorld* handle, int id0, int id1, float staticFriction,
                                      float kineticFriction) {
    const char* call = "NewtonMaterialSetDefaultFriction";
    TPhysicsWorld* world = CheckPairCall(handle, id0, id1, call);
    // Both frictions are checked before either is written, so a bad value changes neither.
    if (world == nullptr || !CheckCoefficient(staticFriction, call, "static friction") ||
        !CheckCoefficient(kineticFriction, call, "kinetic friction"))
        return;
    TMaterialPair& pair = world->Materials.Pair(id0, id1);
    pair.StaticFriction = staticFriction;
    pair.KineticFriction = kineticFriction;
}

void NewtonMaterialSetDefaultElasticity(const NewtonWorld* handle, int id0, int id1, float elasticity) {
    const char* call = "NewtonMaterialSetDefaultElasticity";
    TPhysicsWorld* world = CheckPairCall(handle, id0, id1, call);
    if (world != nullptr && CheckCoefficient(elasticity, call, "elasticity"))
        world->Materials.Pair(id0, id1).Elasticity = elasticity;
}

void NewtonMaterialSetDefaultSoftness(const NewtonWorld* handle, int id0, int id1, float softness) {
    const char* call = "NewtonMaterialSetDefaultSoftness";
    TPhysicsWorld* world = CheckPairCall(handle, id0, id1, call);
    if (world != nullptr && CheckCoefficient(softness, call, "softness"))
        world->Materials.Pair(id0, id1).Softness = std::min(softness, 1.0f);
}

void NewtonMaterialSetDefaultCollidable(const NewtonWorld* handle, int id0, int id1, int state) {
    TPhysicsWorld* world = CheckPairCall(handle, id0, id1, "NewtonMaterialSetDefaultCollidable");
    if (world == nullptr)
        return;
    TMaterialPair& pair = world->Materials.Pair(id0, id1);
    // Only a real change sets RefilterPending. The next step then rebuilds every broadphase pair
    // through PairCollides.
    if (pair.Collidable != (state != 0)) {
        pair.Collidable = state != 0;
        world->RefilterPending = true;
    }
}

void NewtonMaterialSetContinuousCollisionMode(const NewtonWorld* handle, int id0, int id1, int state) {
    TPhysicsWorld* world = CheckPairCall(handle, id0, id1, "NewtonMaterialSetContinuousCollisionMode");
    if (world != nullptr)
        world->Materials.Pair(id0, id1).Continuous = state != 0;
}

void NewtonMaterialSetCollisionCallback(const NewtonWorld* handle, int id0, int id1, void* userData,
                                        NewtonContactBegin begin, NewtonContactProcess process,
                                        NewtonContactEnd end) {
    TPhysicsWorld* world = CheckPairCall(handle, id0, id1, "NewtonMaterialSetCollisionCallback");
    if (world == nullptr)
        return;
    // The user data and all three callbacks are replaced together. A null callback turns that
    // stage off and leaves its default behaviour: keep the pair, or accept the point.
    TMaterialPair& pair = world->Materials.Pair(id0, id1);
    pair.UserData = userData;
    pair.Begin = begin;
    pair.Process = process;
    pair.End = end;
}

void* NewtonMaterialGetMaterialPairUserData(const NewtonMaterial* material) {
    TContactContext* contact = CheckMaterial(material, "NewtonMaterialGetMaterialPairUserData");
    return contact ? contact->Pair->UserData : nullptr;
}

namespace {

// Point is non-null only while a process callback runs, so this check refuses calls made in Begin
// or End.
TContactContext* CheckPointCall(const NewtonMaterial* material, const char* call) {
    TContactContext* contact = CheckMaterial(material, call);
    if (contact != nullptr && contact->Point == nullptr) {
        PhysicsError(call, "only allowed in a process callback (there is no point in begin or end); ignored");
        return nullptr;
    }
    return contact;
}

bool CheckTangentIndex(int index, const char* call) {
    if (index == 0 || index == 1)
        return true;
    PhysicsError(call, "tangent index " + std::to_string(index) + " is not 0 or 1; ignored");
    return false;
}

} // namespace

void NewtonMaterialGetContactPositionAndNormal(const NewtonMaterial* material, float* position,
                                               float* normal) {
    TContactContext* contact = CheckPointCall(material, "NewtonMaterialGetContactPositionAndNormal");
    // On a refused call, zero vectors are written. WriteVector skips null output pointers.
    WriteVector(contact ? contact->Position : btVector3(0, 0, 0), position);
    WriteVector(contact ? contact->Normal : btVector3(0, 0, 0), normal);
}

void NewtonMaterialGetContactTangentDirections(const NewtonMaterial* material, float* tangent0,
                                               float* tangent1) {
    TContactContext* contact = CheckPointCall(material, "NewtonMaterialGetContactTangentDirections");
    WriteVector(contact ? contact->Tangent[0] : btVector3(0, 0, 0), tangent0);
    WriteVector(contact ? contact->Tangent[1] : btVector3(0, 0, 0), tangent1);
}

float NewtonMaterialGetContactTangentSpeed(const NewtonMaterial* material, int index) {
    const char* call = "NewtonMaterialGetContactTangentSpeed";
    TContactContext* contact = CheckPointCall(material, call);
    if (contact == nullptr || !CheckTangentIndex(index, call))
        return 0;
    // This is the relative velocity (body0 minus body1) projected on the chosen tangent.
    return contact->RelativeVelocity.dot(contact->Tangent[index]);
}

float NewtonMaterialGetContactSeparation(const NewtonMaterial* material) {
    TContactContext* contact = CheckPointCall(material, "NewtonMaterialGetContactSeparation");
    // This is Bullet's distance, which is negative when the bodies overlap.
    return contact ? contact->Separation : 0;
}

void NewtonMaterialContactRotateTangentDirections(const NewtonMaterial* material, const float* direction) {
    const char* call = "NewtonMaterialContactRotateTangentDirections";
    TContactContext* contact = CheckPointCall(material, call);
    btVector3 d;
    if (contact == nullptr || !ReadVector(direction, d, call, "direction"))
        return;
    // The direction is projected into the contact plane.
    const btVector3 inPlane = d - contact->Normal * contact->Normal.dot(d);
    const btScalar length = inPlane.length();
    // The threshold scales with |d|. The max guards a zero d, and NaN also fails the test. For
    // example, d = (0,1,0) against normal (0,1,0) leaves length 0, so the tangents stay as they
    // were.
    if (!(length > btScalar(1e-6) * std::max(d.length(), btScalar(1e-30))))
        return; // along the normal: no direction in the contact plane, the tangents stay
    contact->Tangent[0] = inPlane / length;
    // Accelerations already set keep their index and follow the new tangents, because FinishPoint
    // reads them only after the callback.
    contact->Tangent[1] = contact->Normal.cross(contact->Tangent[0]);
}

void NewtonMaterialSetContactTangentAcceleration(const NewtonMaterial* material, float acceleration,
                                                 int index) {
    const char* call = "NewtonMaterialSetContactTangentAcceleration";
    TContactContext* contact = CheckPointCall(material, call);
    if (contact == nullptr || !CheckTangentIndex(index, call))
        return;
    if (!std::isfinite(acceleration)) {
        PhysicsError(call, "acceleration " + std::to_string(acceleration) + " is not finite; ignored");
        return;
    }
    contact->Acceleration[index] = acceleration;
    // HasAcceleration applies only to the current point, since PreparePoint clears it for the next
    // one.
    contact->HasAcceleration[index] = true;
}
