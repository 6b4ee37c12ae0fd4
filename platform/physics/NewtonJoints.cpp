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
// The most an angular row turns the bodies toward each other in one step (radians): a far target
// is approached at up to this per step, so that an angle followed step by step (in (-pi, pi]
// per step) never jumps a turn.
constexpr btScalar MaxAngularCorrection = 0.5f;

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
        btScalar correction =
            MaxRowErrorReduction * (MinStiffnessShare + (1 - MinStiffnessShare) * stiffness) * row.Error;
        if (row.Angular)
            correction = std::clamp(correction, -MaxAngularCorrection, MaxAngularCorrection);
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

// ---- Warm starting ----

namespace {

// The solver rows of each joint lie together, in the order of the constraints, as many as
// getInfo1 asked for (SolvedRows).
template <typename TVisit> void ForEachJointRows(btConstraintArray& pool, TVisit visit) {
    for (int first = 0; first < pool.size();) {
        auto* joint =
            static_cast<TPhysicsJoint*>(static_cast<btTypedConstraint*>(pool[first].m_originalContactPoint));
        const int rows = std::max(int(joint->SolvedRows.size()), 1);
        visit(*joint, &pool[first], std::min(rows, pool.size() - first));
        first += rows;
    }
}

} // namespace

void TPhysicsSolver::convertJoints(btTypedConstraint** constraints, int numConstraints,
                                   const btContactSolverInfo& infoGlobal) {
    btSequentialImpulseConstraintSolver::convertJoints(constraints, numConstraints, infoGlobal);
    if (!(infoGlobal.m_solverMode & SOLVER_USE_WARMSTARTING))
        return;
    ForEachJointRows(m_tmpSolverNonContactConstraintPool,
                     [&](TPhysicsJoint& joint, btSolverConstraint* rows, int count) {
                         if (joint.WarmStep + 1 != Owner->StepCount || !(joint.WarmTimeStep > 0))
                             return;
                         // Steady loads need impulses in proportion to the step.
                         const btScalar scale = infoGlobal.m_timeStep / joint.WarmTimeStep;
                         for (int i = 0; i < count; ++i) {
                             btSolverConstraint& row = rows[i];
                             btSolverBody& a = m_tmpSolverBodyPool[row.m_solverBodyIdA];
                             btSolverBody& b = m_tmpSolverBodyPool[row.m_solverBodyIdB];
                             // The rows are orthonormal in the metric of the inverse masses
                             // (DecoupleRows), so J M^-1 of the last impulse is its share on
                             // this row.
                             const btScalar share =
                                 (row.m_contactNormal1 * a.internalGetInvMass()).dot(joint.WarmLinear0) +
                                 row.m_angularComponentA.dot(joint.WarmAngular0) +
                                 (row.m_contactNormal2 * b.internalGetInvMass()).dot(joint.WarmLinear1) +
                                 row.m_angularComponentB.dot(joint.WarmAngular1);
                             row.m_appliedImpulse = share * row.m_jacDiagABInv * scale;
                             a.internalApplyImpulse(row.m_contactNormal1 * a.internalGetInvMass(),
                                                    row.m_angularComponentA, row.m_appliedImpulse);
                             b.internalApplyImpulse(row.m_contactNormal2 * b.internalGetInvMass(),
                                                    row.m_angularComponentB, row.m_appliedImpulse);
                         }
                     });
}

void TPhysicsSolver::solveGroupCacheFriendlySplitImpulseIterations(btCollisionObject**, int,
                                                                   btPersistentManifold**, int,
                                                                   btTypedConstraint**, int,
                                                                   const btContactSolverInfo& infoGlobal,
                                                                   btIDebugDraw*) {
    SolveContactPushes(infoGlobal);
    // The joints' position errors: pseudo-velocities of their own, so that they move the bodies
    // fully (Bullet scales the turn of its contacts' split impulses down) and leave no velocity.
    JointPush.assign(size_t(m_tmpSolverBodyPool.size()), TPseudoVelocity{});
    bool any = false;
    ForEachJointRows(
        m_tmpSolverNonContactConstraintPool, [&](TPhysicsJoint& joint, btSolverConstraint* rows, int count) {
            for (int i = 0; i < count; ++i) {
                rows[i].m_rhsPenetration = joint.SolvedRows[size_t(i)].PositionError * rows[i].m_jacDiagABInv;
                any = any || rows[i].m_rhsPenetration != 0;
            }
        });
    if (!any)
        return;
    for (int iteration = 0; iteration < infoGlobal.m_numIterations; ++iteration) {
        btScalar residual = 0;
        for (int j = 0; j < m_tmpSolverNonContactConstraintPool.size(); ++j) {
            const btSolverConstraint& row = m_tmpSolverNonContactConstraintPool[j];
            if (row.m_rhsPenetration == 0)
                continue;
            TPseudoVelocity& a = JointPush[size_t(row.m_solverBodyIdA)];
            TPseudoVelocity& b = JointPush[size_t(row.m_solverBodyIdB)];
            const btScalar velocity = row.m_contactNormal1.dot(a.Push) +
                                      row.m_relpos1CrossNormal.dot(a.Turn) +
                                      row.m_contactNormal2.dot(b.Push) + row.m_relpos2CrossNormal.dot(b.Turn);
            const btScalar delta = row.m_rhsPenetration - velocity * row.m_jacDiagABInv;
            const btSolverBody& bodyA = m_tmpSolverBodyPool[row.m_solverBodyIdA];
            const btSolverBody& bodyB = m_tmpSolverBodyPool[row.m_solverBodyIdB];
            a.Push += row.m_contactNormal1 * bodyA.m_invMass * delta;
            a.Turn += row.m_angularComponentA * delta;
            b.Push += row.m_contactNormal2 * bodyB.m_invMass * delta;
            b.Turn += row.m_angularComponentB * delta;
            if (row.m_jacDiagABInv != 0)
                residual += (delta / row.m_jacDiagABInv) * (delta / row.m_jacDiagABInv);
        }
        // Each joint's rows are decoupled, so this converges within a few sweeps; only joints
        // that share a body need more than one.
        if (residual <= infoGlobal.m_leastSquaresResidualThreshold)
            break;
    }
}

btScalar TPhysicsSolver::solveGroupCacheFriendlyFinish(btCollisionObject** bodies, int numBodies,
                                                       const btContactSolverInfo& infoGlobal) {
    ForEachJointRows(m_tmpSolverNonContactConstraintPool,
                     [&](TPhysicsJoint& joint, btSolverConstraint* rows, int count) {
                         joint.WarmLinear0.setZero();
                         joint.WarmAngular0.setZero();
                         joint.WarmLinear1.setZero();
                         joint.WarmAngular1.setZero();
                         for (int i = 0; i < count; ++i) {
                             const btSolverConstraint& row = rows[i];
                             joint.WarmLinear0 += row.m_contactNormal1 * row.m_appliedImpulse;
                             joint.WarmAngular0 += row.m_relpos1CrossNormal * row.m_appliedImpulse;
                             joint.WarmLinear1 += row.m_contactNormal2 * row.m_appliedImpulse;
                             joint.WarmAngular1 += row.m_relpos2CrossNormal * row.m_appliedImpulse;
                         }
                         joint.WarmStep = Owner->StepCount;
                         joint.WarmTimeStep = infoGlobal.m_timeStep;
                     });
    std::vector<std::pair<btRigidBody*, TPseudoVelocity>> moves;
    for (size_t i = 0; i < JointPush.size() && i < size_t(m_tmpSolverBodyPool.size()); ++i)
        if (m_tmpSolverBodyPool[int(i)].m_originalBody != nullptr &&
            (!JointPush[i].Push.isZero() || !JointPush[i].Turn.isZero()))
            moves.push_back({m_tmpSolverBodyPool[int(i)].m_originalBody, JointPush[i]});
    JointPush.clear();
    const btScalar result =
        btSequentialImpulseConstraintSolver::solveGroupCacheFriendlyFinish(bodies, numBodies, infoGlobal);
    for (const auto& [body, move] : moves) {
        btTransform moved;
        btTransformUtil::integrateTransform(body->getWorldTransform(), move.Push, move.Turn,
                                            infoGlobal.m_timeStep, moved);
        body->setWorldTransform(moved);
    }
    return result;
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
