// User joints: rows emitted by a submit callback once per step, decoupled, and handed to the
// layer's solver (PhysicsSolver.h) together with the contacts; stiffness, user data and
// destructor callbacks.
#include "platform/physics/PhysicsObjects.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int MaxUserJointRows = 6;

btScalar ClampStiffness(btScalar stiffness) {
    return std::clamp(stiffness, btScalar(0), btScalar(1));
}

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

TPhysicsJoint::~TPhysicsJoint() {
    World->Dynamics->removeConstraint(this);
    UnregisterHandle(Handle);
}

void TPhysicsJoint::getInfo1(btConstraintInfo1* info) {
    DecoupleRows();
    info->m_numConstraintRows = int(SolvedRows.size());
    info->nub = 0;
}

// Rewrites the rows so that they do not push on each other through the bodies' masses:
// Gram-Schmidt in the metric of the inverse mass matrix (J M^-1 J^T becomes the identity).
// All user rows are equalities, so any invertible mix of them has the same solution; Bullet's
// Gauss-Seidel then solves the joint in one sweep instead of creeping toward it (a body whose
// rotational inertia is small against m r^2 otherwise drifts off its pivot). Rows that repeat
// others are dropped.
void TPhysicsJoint::DecoupleRows() {
    SolvedRows.clear();
    const btRigidBody& a = getRigidBodyA();
    const btRigidBody& b = getRigidBodyB();
    const btScalar fps = btScalar(1) / std::max(World->Dynamics->getSolverInfo().m_timeStep, btScalar(1e-6));
    const TSolverSettings& settings = World->SolverSettings;
    auto inverseMassTimes = [&](const TJointRow& row) {
        TJointRow result = row;
        result.Linear0 = row.Linear0 * a.getInvMass();
        result.Angular0 = a.getInvInertiaTensorWorld() * row.Angular0;
        result.Linear1 = row.Linear1 * b.getInvMass();
        result.Angular1 = b.getInvInertiaTensorWorld() * row.Angular1;
        return result;
    };
    auto dot = [](const TJointRow& x, const TJointRow& y) {
        return x.Linear0.dot(y.Linear0) + x.Angular0.dot(y.Angular0) + x.Linear1.dot(y.Linear1) +
               x.Angular1.dot(y.Angular1);
    };
    auto subtract = [](TJointRow& x, const TJointRow& y, btScalar f) {
        x.Linear0 -= y.Linear0 * f;
        x.Angular0 -= y.Angular0 * f;
        x.Linear1 -= y.Linear1 * f;
        x.Angular1 -= y.Angular1 * f;
        x.Error -= y.Error * f;
        x.PositionError -= y.PositionError * f;
    };
    std::vector<TJointRow> weighted; // M^-1 times each solved row
    for (const TJointRow& row : Rows) {
        // The target velocity of the row: the share of its error removed in this step.
        TJointRow solved = row;
        const btScalar stiffness = ClampStiffness(row.Stiffness * Stiffness);
        btScalar correction = settings.JointErrorReduction *
                              (settings.MinStiffnessShare + (1 - settings.MinStiffnessShare) * stiffness) *
                              row.Error;
        if (row.Angular)
            correction =
                std::clamp(correction, -settings.MaxAngularCorrection, settings.MaxAngularCorrection);
        // A linear row's error is removed by moving the bodies (see TPhysicsSolver): a velocity
        // target would leave its correction behind as motion, which the contacts of a resting
        // body then carry on as creep. An angular row keeps the velocity target its drive needs.
        solved.Error = row.Angular ? correction * fps : 0;
        solved.PositionError = row.Angular ? 0 : correction * fps;
        const btScalar original = dot(solved, inverseMassTimes(solved));
        for (size_t j = 0; j < SolvedRows.size(); ++j)
            subtract(solved, SolvedRows[j], dot(solved, weighted[j]));
        const btScalar norm2 = dot(solved, inverseMassTimes(solved));
        if (!(norm2 > btScalar(1e-8) * original) || !(norm2 > 0))
            continue; // depends on the rows before it (or moves no body)
        const btScalar scale = btScalar(1) / btSqrt(norm2);
        solved.Linear0 *= scale;
        solved.Angular0 *= scale;
        solved.Linear1 *= scale;
        solved.Angular1 *= scale;
        solved.Error *= scale;
        solved.PositionError *= scale;
        SolvedRows.push_back(solved);
        weighted.push_back(inverseMassTimes(solved));
    }
}

void TPhysicsJoint::getInfo2(btConstraintInfo2* info) {
    for (size_t i = 0; i < SolvedRows.size(); ++i) {
        const TJointRow& row = SolvedRows[i];
        const size_t s = i * size_t(info->rowskip);
        for (int k = 0; k < 3; ++k) {
            info->m_J1linearAxis[s + k] = row.Linear0[k];
            info->m_J1angularAxis[s + k] = row.Angular0[k];
            info->m_J2linearAxis[s + k] = row.Linear1[k];
            info->m_J2angularAxis[s + k] = row.Angular1[k];
        }
        // The solver makes J v equal to this.
        info->m_constraintError[s] = row.Error;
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
                                             NewtonUserBilateralCallBack submit,
                                             NewtonUserBilateralGetInfoCallBack,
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
    auto joint =
        std::make_unique<TPhysicsJoint>(world, *child->Rigid, parent ? parent->Rigid.get() : nullptr, maxDOF);
    joint->Child = child;
    joint->Parent = parent;
    joint->Submit = submit;
    // Bodies joined by a user joint never touch each other.
    world->Dynamics->addConstraint(joint.get(), true);
    world->RefilterPending = true;
    joint->Handle = RegisterHandle(joint.get(), THandleKind::Joint);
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

void NewtonUserJointAddLinearRow(const NewtonJoint* handle, const float* pivot0, const float* pivot1,
                                 const float* dir) {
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
    row.Angular = true;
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
