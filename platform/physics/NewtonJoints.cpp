// User joints: rows emitted by a submit callback once per step and solved by Bullet's solver
// together with the contacts; stiffness, user data and destructor callbacks.
#include "platform/physics/PhysicsObjects.h"

#include <algorithm>
#include <cmath>

namespace {

// Maximum error reduction per step, and how much of it a stiffness of 0 still keeps.
constexpr btScalar MaxRowErrorReduction = 0.8f;
constexpr btScalar MinStiffnessShare = 0.1f;
constexpr int MaxUserJointRows = 6;

btScalar ClampStiffness(btScalar stiffness) { return std::clamp(stiffness, btScalar(0), btScalar(1)); }

// Row calls: only inside the joint's own submit callback.
TPhysicsJoint* CheckRowCall(const NewtonJoint* handle, const char* call) {
    TPhysicsJoint* joint = CheckJoint(handle, call);
    if (joint == nullptr)
        return nullptr;
    if (joint->World->SubmittingJoint != joint) {
        PhysicsError(call, "only allowed inside the joint's own submit callback; ignored");
        return nullptr;
    }
    return joint;
}

bool RoomForRow(TPhysicsJoint& joint, const char* call) {
    if (int(joint.Rows.size()) < joint.MaxRows)
        return true;
    if (!joint.TooManyRowsReported) {
        joint.TooManyRowsReported = true;
        PhysicsError(call, "the joint asked for more than its " + std::to_string(joint.MaxRows) +
                               " rows in one step; extra rows ignored");
    }
    return false;
}

void ReportBadRow(TPhysicsJoint& joint, const char* call) {
    if (!joint.BadRowReported) {
        joint.BadRowReported = true;
        PhysicsError(call, "a row with a non-finite value or a zero direction; the row is ignored");
    }
}

bool ReadRowVector(const float* source, btVector3& out) {
    if (source == nullptr)
        return false;
    out.setValue(source[0], source[1], source[2]);
    return IsFinite(out);
}

} // namespace

TPhysicsJoint::TPhysicsJoint(TPhysicsWorld* world, btRigidBody& child, btRigidBody* parent, int maxRows)
    // A type Bullet's debug drawing and serialisation pass over.
    : btTypedConstraint(MAX_CONSTRAINT_TYPE, child, parent ? *parent : btTypedConstraint::getFixedBody()),
      World(world), MaxRows(maxRows) {}

void TPhysicsJoint::getInfo1(btConstraintInfo1* info) {
    info->m_numConstraintRows = int(Rows.size());
    info->nub = 0;
}

void TPhysicsJoint::getInfo2(btConstraintInfo2* info) {
    for (size_t i = 0; i < Rows.size(); ++i) {
        const TJointRow& row = Rows[i];
        const size_t s = i * size_t(info->rowskip);
        for (int k = 0; k < 3; ++k) {
            info->m_J1linearAxis[s + k] = row.Linear0[k];
            info->m_J1angularAxis[s + k] = row.Angular0[k];
            info->m_J2linearAxis[s + k] = row.Linear1[k];
            info->m_J2angularAxis[s + k] = row.Angular1[k];
        }
        // The solver makes J v equal to this: the share of the error removed in this step.
        const btScalar stiffness = ClampStiffness(row.Stiffness * Stiffness);
        const btScalar erp = MaxRowErrorReduction * (MinStiffnessShare + (1 - MinStiffnessShare) * stiffness);
        info->m_constraintError[s] = erp * info->fps * row.Error;
    }
}

void TPhysicsWorld::SubmitJoints(btScalar dt) {
    // By index: joints cannot be created or destroyed while the world steps.
    for (size_t i = 0; i < Joints.size(); ++i) {
        TPhysicsJoint* joint = Joints[i].get();
        joint->Rows.clear();
        if (joint->Submit == nullptr)
            continue;
        SubmittingJoint = joint;
        joint->Submit(AsHandle(joint), dt);
        SubmittingJoint = nullptr;
    }
}

// ---- Joint calls ----

NewtonJoint* NewtonConstraintCreateUserJoint(const NewtonWorld* worldHandle, int maxDOF,
                                             NewtonUserBilateralCallBack submit, NewtonUserBilateralGetInfoCallBack,
                                             const NewtonBody* childHandle, const NewtonBody* parentHandle) {
    const char* call = "NewtonConstraintCreateUserJoint";
    TPhysicsWorld* world = CheckWorld(worldHandle, call);
    TPhysicsBody* child = world ? CheckBody(childHandle, call) : nullptr;
    if (world == nullptr || child == nullptr || !WorldAcceptsChanges(*world, call, false))
        return nullptr;
    TPhysicsBody* parent = nullptr;
    if (parentHandle != nullptr) {
        parent = CheckBody(parentHandle, call);
        if (parent == nullptr)
            return nullptr;
    }
    if (child->World != world || (parent != nullptr && parent->World != world)) {
        PhysicsError(call, "a body belongs to another world; no joint created");
        return nullptr;
    }
    if (parent == child) {
        PhysicsError(call, "child and parent are the same body; no joint created");
        return nullptr;
    }
    if (maxDOF < 1 || maxDOF > MaxUserJointRows) {
        PhysicsError(call, "maxDOF " + std::to_string(maxDOF) + " is outside 1..6; no joint created");
        return nullptr;
    }
    auto joint = std::make_unique<TPhysicsJoint>(world, *child->Rigid, parent ? parent->Rigid.get() : nullptr, maxDOF);
    joint->Child = child;
    joint->Parent = parent;
    joint->Submit = submit;
    // Bodies joined by a user joint never touch each other.
    world->Dynamics->addConstraint(joint.get(), true);
    world->RefilterPending = true;
    RegisterHandle(joint.get(), THandleKind::Joint);
    world->Joints.push_back(std::move(joint));
    return AsHandle(world->Joints.back().get());
}

void NewtonJointSetStiffness(const NewtonJoint* handle, float stiffness) {
    const char* call = "NewtonJointSetStiffness";
    TPhysicsJoint* joint = CheckJoint(handle, call);
    if (joint == nullptr)
        return;
    if (!std::isfinite(stiffness)) {
        PhysicsError(call, "stiffness is not finite; ignored");
        return;
    }
    joint->Stiffness = ClampStiffness(stiffness);
}

float NewtonJointGetStiffness(const NewtonJoint* handle) {
    TPhysicsJoint* joint = CheckJoint(handle, "NewtonJointGetStiffness");
    return joint ? joint->Stiffness : 0;
}

void NewtonJointSetUserData(const NewtonJoint* handle, void* userData) {
    if (TPhysicsJoint* joint = CheckJoint(handle, "NewtonJointSetUserData"))
        joint->UserData = userData;
}

void* NewtonJointGetUserData(const NewtonJoint* handle) {
    TPhysicsJoint* joint = CheckJoint(handle, "NewtonJointGetUserData");
    return joint ? joint->UserData : nullptr;
}

void NewtonJointSetDestructor(const NewtonJoint* handle, NewtonConstraintDestructor destructor) {
    if (TPhysicsJoint* joint = CheckJoint(handle, "NewtonJointSetDestructor"))
        joint->Destructor = destructor;
}

void NewtonDestroyJoint(const NewtonWorld* worldHandle, const NewtonJoint* handle) {
    const char* call = "NewtonDestroyJoint";
    TPhysicsWorld* world = CheckWorld(worldHandle, call);
    TPhysicsJoint* joint = world ? CheckJoint(handle, call) : nullptr;
    if (world == nullptr || joint == nullptr)
        return;
    if (joint->World != world) {
        PhysicsError(call, "the joint belongs to another world; ignored");
        return;
    }
    if (joint->Destroying) {
        if (world->Phase != TWorldPhase::Destroying)
            PhysicsError(call, "the joint is already being destroyed; ignored");
        return;
    }
    if (!WorldAcceptsChanges(*world, call, false))
        return;
    joint->Destroying = true;
    if (joint->Destructor != nullptr)
        joint->Destructor(AsHandle(joint));
    world->RemoveJoint(joint);
}

void NewtonUserJointAddLinearRow(const NewtonJoint* handle, const float* pivot0, const float* pivot1, const float* dir) {
    const char* call = "NewtonUserJointAddLinearRow";
    TPhysicsJoint* joint = CheckRowCall(handle, call);
    if (joint == nullptr || !RoomForRow(*joint, call))
        return;
    btVector3 p0, p1, d;
    if (!ReadRowVector(pivot0, p0) || !ReadRowVector(pivot1, p1) || !ReadRowVector(dir, d) ||
        !(d.length2() > btScalar(1e-24))) {
        ReportBadRow(*joint, call);
        return;
    }
    d.normalize();
    // J v = d . (velocity of p0 on body 0 - velocity of p1 on body 1); the error (p1 - p0) . d
    // makes the solver close the gap.
    TJointRow row;
    row.Linear0 = d;
    row.Angular0 = (p0 - joint->getRigidBodyA().getCenterOfMassPosition()).cross(d);
    if (joint->Parent != nullptr) {
        row.Linear1 = -d;
        row.Angular1 = -(p1 - joint->getRigidBodyB().getCenterOfMassPosition()).cross(d);
    } else {
        row.Linear1.setZero();
        row.Angular1.setZero();
    }
    row.Error = (p1 - p0).dot(d);
    joint->Rows.push_back(row);
}

void NewtonUserJointAddAngularRow(const NewtonJoint* handle, float relativeAngleError, const float* pin) {
    const char* call = "NewtonUserJointAddAngularRow";
    TPhysicsJoint* joint = CheckRowCall(handle, call);
    if (joint == nullptr || !RoomForRow(*joint, call))
        return;
    btVector3 d;
    if (!std::isfinite(relativeAngleError) || !ReadRowVector(pin, d) || !(d.length2() > btScalar(1e-24))) {
        ReportBadRow(*joint, call);
        return;
    }
    d.normalize();
    // J v = (omega0 - omega1) . d, driven to +error x erp / dt.
    TJointRow row;
    row.Linear0.setZero();
    row.Linear1.setZero();
    row.Angular0 = d;
    row.Angular1 = joint->Parent != nullptr ? -d : btVector3(0, 0, 0);
    row.Error = relativeAngleError;
    joint->Rows.push_back(row);
}

void NewtonUserJointSetRowStiffness(const NewtonJoint* handle, float stiffness) {
    const char* call = "NewtonUserJointSetRowStiffness";
    TPhysicsJoint* joint = CheckRowCall(handle, call);
    if (joint == nullptr || joint->Rows.empty())
        return;
    if (!std::isfinite(stiffness)) {
        ReportBadRow(*joint, call);
        return;
    }
    joint->Rows.back().Stiffness = ClampStiffness(stiffness);
}
