// The layer's solver (PhysicsSolver.h). Contacts on bodies linked by user joints are solved
// with the response of the whole linked group: a contact on a tank's track moves the hull, the
// other track and the turret as the joints require at once, instead of moving the track alone
// and waiting for the joint rows to pass the change on over many iterations.
//
// For a group of bodies linked by joints, with J the joints' rows (all equalities) and M^-1 the
// bodies' inverse masses, an impulse f changes the velocities by W f with
//     W = M^-1 - M^-1 J^T (J M^-1 J^T)^-1 J M^-1,
// the mobility of the bodies under the joints (J W = 0: the impulse leaves every joint row's
// velocity as it was). Each contact and friction row on such a body gets its effective mass from
// W and a response (the velocity change of every body of the group per unit impulse), computed
// once per step. The joint rows keep solving their own errors and drift with M^-1; the two kinds
// of rows then no longer undo each other's work, and Gauss-Seidel converges about as fast as for
// a single body on its contacts. As no contact moves a joint row, the joint rows are solved to
// convergence once, before the contacts, and then left out of the iterations.
//
// The user joints' rows are warm-started from the joint's whole impulse of the step before, and
// their position errors are removed by moving the bodies (pseudo-velocities), not by velocity
// targets. Started from zero, the joints of a resting chain of bodies never converge within the
// iterations, and a velocity target leaves its correction behind as motion; either leaks into
// the contacts as a steady creep. The layer never asks Bullet to randomise the order of rows.
#include "platform/physics/PhysicsSolver.h"

#include "platform/physics/PhysicsObjects.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace {

int FindRoot(std::vector<int>& parent, int i) {
    while (parent[size_t(i)] != i) {
        parent[size_t(i)] = parent[size_t(parent[size_t(i)])];
        i = parent[size_t(i)];
    }
    return i;
}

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

// Each joint row on at most two bodies of a group: its Jacobian (linear, angular) and M^-1 times
// it, per side.
struct TSparseRow {
    int Body[2] = {-1, -1};
    double J[2][6] = {}, Y[2][6] = {};
};

struct TPhysicsSolver::TScratch {
    std::vector<int> Parent, GroupOfRoot;
    std::vector<char> Linked;
    std::vector<TSparseRow> Rows;
    std::vector<double> Factor, Z;
};

TPhysicsSolver::TPhysicsSolver(TPhysicsWorld* owner, const TSolverSettings& settings)
    : Owner(owner), Settings(settings), Scratch(std::make_unique<TScratch>()) {}

TPhysicsSolver::~TPhysicsSolver() = default;

bool TPhysicsSolver::IsMobile(int solverBody) const {
    const btSolverBody& body = m_tmpSolverBodyPool[solverBody];
    return body.m_originalBody != nullptr && body.m_originalBody->getInvMass() > 0;
}

const TPhysicsSolver::TMobilityBlock* TPhysicsSolver::Mobility(const btCollisionObject* on,
                                                               const btCollisionObject* by) const {
    for (const TGroup& group : Groups) {
        if (group.Bodies.empty())
            continue;
        const auto k = std::find(group.Originals.begin(), group.Originals.end(), on);
        const auto s = std::find(group.Originals.begin(), group.Originals.end(), by);
        if (k == group.Originals.end() || s == group.Originals.end() ||
            !group.Touched[size_t(s - group.Originals.begin())])
            continue;
        return &group.Blocks[size_t(k - group.Originals.begin()) * group.Bodies.size() +
                             size_t(s - group.Originals.begin())];
    }
    return nullptr;
}

btScalar TPhysicsSolver::solveGroupCacheFriendlySetup(btCollisionObject** bodies, int numBodies,
                                                      btPersistentManifold** manifoldPtr, int numManifolds,
                                                      btTypedConstraint** constraints, int numConstraints,
                                                      const btContactSolverInfo& infoGlobal,
                                                      btIDebugDraw* debugDrawer) {
    Report = TStepReport{};
    const btScalar result = btSequentialImpulseConstraintSolver::solveGroupCacheFriendlySetup(
        bodies, numBodies, manifoldPtr, numManifolds, constraints, numConstraints, infoGlobal, debugDrawer);
    BuildArticulatedResponses(infoGlobal);
    return result;
}

void TPhysicsSolver::BuildArticulatedResponses(const btContactSolverInfo& infoGlobal) {
    const int bodyCount = m_tmpSolverBodyPool.size();
    Responses.clear();
    ContactPair.clear();
    PairLoads.clear();
    PairTotals.clear();
    ContactResponses.assign(size_t(m_tmpSolverContactConstraintPool.size()), TRowResponse{});
    FrictionResponses.assign(size_t(m_tmpSolverContactFrictionConstraintPool.size()), TRowResponse{});
    BodyGroup.assign(size_t(bodyCount), -1);
    LocalIndex.assign(size_t(bodyCount), -1);
    Groups.clear();
    JointRowSettles.assign(size_t(m_tmpSolverNonContactConstraintPool.size()), 0);
    SettledJointRows.clear();
    if (m_tmpSolverNonContactConstraintPool.size() == 0 || m_tmpSolverContactConstraintPool.size() == 0 ||
        Settings.StockContacts)
        return;

    // Groups: the mobile bodies linked by joint rows.
    std::vector<int>& parent = Scratch->Parent;
    parent.resize(size_t(bodyCount));
    std::iota(parent.begin(), parent.end(), 0);
    std::vector<char>& linked = Scratch->Linked;
    linked.assign(size_t(bodyCount), 0);
    for (int j = 0; j < m_tmpSolverNonContactConstraintPool.size(); ++j) {
        const btSolverConstraint& row = m_tmpSolverNonContactConstraintPool[j];
        const int a = row.m_solverBodyIdA, b = row.m_solverBodyIdB;
        const bool mobileA = IsMobile(a), mobileB = IsMobile(b);
        if (mobileA)
            linked[size_t(a)] = 1;
        if (mobileB)
            linked[size_t(b)] = 1;
        if (mobileA && mobileB)
            parent[size_t(FindRoot(parent, a))] = FindRoot(parent, b);
    }
    std::vector<int>& groupOfRoot = Scratch->GroupOfRoot;
    groupOfRoot.assign(size_t(bodyCount), -1);
    for (int i = 0; i < bodyCount; ++i) {
        if (!linked[size_t(i)])
            continue;
        const int root = FindRoot(parent, i);
        if (groupOfRoot[size_t(root)] < 0) {
            groupOfRoot[size_t(root)] = int(Groups.size());
            Groups.emplace_back();
        }
        TGroup& group = Groups[size_t(groupOfRoot[size_t(root)])];
        BodyGroup[size_t(i)] = groupOfRoot[size_t(root)];
        LocalIndex[size_t(i)] = int(group.Bodies.size());
        group.Bodies.push_back(i);
        group.Originals.push_back(m_tmpSolverBodyPool[i].m_originalBody);
    }
    for (int j = 0; j < m_tmpSolverNonContactConstraintPool.size(); ++j) {
        const btSolverConstraint& row = m_tmpSolverNonContactConstraintPool[j];
        const int a = row.m_solverBodyIdA, b = row.m_solverBodyIdB;
        const int g = BodyGroup[size_t(a)] >= 0 ? BodyGroup[size_t(a)] : BodyGroup[size_t(b)];
        if (g >= 0)
            Groups[size_t(g)].Rows.push_back(j);
    }
    // W is needed only for the bodies that contacts act on (every contact has its friction rows
    // on the same two bodies).
    for (int c = 0; c < m_tmpSolverContactConstraintPool.size(); ++c) {
        const btSolverConstraint& row = m_tmpSolverContactConstraintPool[c];
        for (const int body : {row.m_solverBodyIdA, row.m_solverBodyIdB}) {
            const int g = BodyGroup[size_t(body)];
            if (g < 0)
                continue;
            TGroup& group = Groups[size_t(g)];
            group.Touched.resize(group.Bodies.size(), 0);
            group.Touched[size_t(LocalIndex[size_t(body)])] = 1;
        }
    }
    bool any = false;
    for (TGroup& group : Groups) {
        if (group.Touched.empty() || int(group.Bodies.size()) > Settings.MaxArticulatedBodies ||
            int(group.Rows.size()) > Settings.MaxArticulatedRows) {
            for (int body : group.Bodies)
                BodyGroup[size_t(body)] = -1; // plain rows
            if (!group.Touched.empty())
                ++Report.PlainGroups;
            group.Bodies.clear();
            continue;
        }
        BuildMobility(group);
        ++Report.ArticulatedGroups;
        if (group.DependentRows)
            ++Report.DependentRowGroups;
        any = true;
    }
    if (!any)
        return;
    for (const TGroup& group : Groups)
        if (!group.Bodies.empty() && !group.DependentRows)
            for (int j : group.Rows)
                JointRowSettles[size_t(j)] = 1;
    for (int j = 0; j < m_tmpSolverNonContactConstraintPool.size(); ++j)
        if (JointRowSettles[size_t(m_orderNonContactConstraintPool[j])])
            SettledJointRows.push_back(m_orderNonContactConstraintPool[j]);
    for (int c = 0; c < m_tmpSolverContactConstraintPool.size(); ++c)
        ContactResponses[size_t(c)] = MakeResponse(m_tmpSolverContactConstraintPool[c]);
    for (int f = 0; f < m_tmpSolverContactFrictionConstraintPool.size(); ++f)
        FrictionResponses[size_t(f)] = MakeResponse(m_tmpSolverContactFrictionConstraintPool[f]);

    // The set-up started the group's bodies from every row's warm-start impulse with the plain
    // response; start them again, contacts with the group's response.
    for (const TGroup& group : Groups) {
        for (int body : group.Bodies) {
            m_tmpSolverBodyPool[body].internalGetDeltaLinearVelocity().setZero();
            m_tmpSolverBodyPool[body].internalGetDeltaAngularVelocity().setZero();
        }
    }
    for (int j = 0; j < m_tmpSolverNonContactConstraintPool.size(); ++j) {
        const btSolverConstraint& row = m_tmpSolverNonContactConstraintPool[j];
        const btScalar impulse = row.m_appliedImpulse;
        if (impulse == 0)
            continue;
        btSolverBody& a = m_tmpSolverBodyPool[row.m_solverBodyIdA];
        btSolverBody& b = m_tmpSolverBodyPool[row.m_solverBodyIdB];
        if (BodyGroup[size_t(row.m_solverBodyIdA)] >= 0)
            a.internalApplyImpulse(row.m_contactNormal1 * a.internalGetInvMass(), row.m_angularComponentA,
                                   impulse);
        if (BodyGroup[size_t(row.m_solverBodyIdB)] >= 0)
            b.internalApplyImpulse(row.m_contactNormal2 * b.internalGetInvMass(), row.m_angularComponentB,
                                   impulse);
    }
    auto restart = [&](const btSolverConstraint& row, const TRowResponse& response) {
        const btScalar impulse = row.m_appliedImpulse;
        if (response.Count == 0 || impulse == 0)
            return;
        for (int e = response.First; e < response.First + response.Count; ++e) {
            const TBodyResponse& entry = Responses[size_t(e)];
            if (BodyGroup[size_t(entry.Body)] >= 0) // other bodies kept their plain start
                m_tmpSolverBodyPool[entry.Body].internalApplyImpulse(entry.Linear, entry.Angular, impulse);
        }
    };
    for (int c = 0; c < m_tmpSolverContactConstraintPool.size(); ++c)
        restart(m_tmpSolverContactConstraintPool[c], ContactResponses[size_t(c)]);
    FindFrictionlessLoads(infoGlobal);
    // Friction rows start from their impulse of the step before, within this step's bound.
    for (int f = 0; f < m_tmpSolverContactFrictionConstraintPool.size(); ++f) {
        btSolverConstraint& row = m_tmpSolverContactFrictionConstraintPool[f];
        if (FrictionResponses[size_t(f)].Count > 0) {
            const btScalar limit = row.m_friction * std::max(FrictionLoad(row.m_frictionIndex), btScalar(0));
            row.m_appliedImpulse = std::clamp(btScalar(row.m_appliedImpulse), -limit, limit);
        }
        restart(row, FrictionResponses[size_t(f)]);
    }
}

void TPhysicsSolver::FindFrictionlessLoads(const btContactSolverInfo& infoGlobal) {
    // A friction impulse at a point below a track's hinge pitches the track about the hinge,
    // into the ground at that point: the point's normal impulse, and with it its friction
    // limit, grows with its friction impulse. With the tracks' friction coefficients (4 to 6)
    // and the group's response, the iterations converge on that loop, with normal impulses many
    // times the tank's weight that throw it up and slam the hinges into their stops
    // (docs/physics.md has the figures). The bound: while the contacts of a pair of bodies take
    // more normal impulse in all than Settings.FrictionLoadShare times what they take with the
    // group's contacts solved to convergence without friction, their friction limits shrink in
    // that proportion.
    //
    // The bound is the pair's, not each point's: how a track lying flat on its four corners
    // shares its load among them has no one answer, and the frictionless solve's shares come
    // from the order of the rows and the impulses of the step before. Per point, a braking track
    // on flat ground kept less than its whole friction.
    const int contactCount = m_tmpSolverContactConstraintPool.size();
    for (int sweep = 0; sweep < infoGlobal.m_numIterations; ++sweep) {
        btScalar residual = 0;
        for (int c = 0; c < contactCount; ++c) {
            const int index = m_orderTmpConstraintPool[c];
            const TRowResponse& response = ContactResponses[size_t(index)];
            if (response.Count == 0)
                continue;
            const btScalar change =
                SolveArticulatedRow<false>(m_tmpSolverContactConstraintPool[index], response);
            residual = std::max(residual, change * change);
        }
        if (residual <= infoGlobal.m_leastSquaresResidualThreshold)
            break;
    }
    // Pairs of bodies. A body on the terrain has a manifold for every triangle it touches
    // (TriangleContactAlgorithm.cpp), and Bullet converts the manifolds of different pairs in
    // no particular order, so a pair's contacts need not sit side by side in the pool: they are
    // gathered by their two bodies, not taken as runs of neighbouring rows.
    ContactPair.assign(size_t(contactCount), -1);
    PairLoads.clear();
    PairBodies.clear();
    for (int c = 0; c < contactCount; ++c) {
        if (ContactResponses[size_t(c)].Count == 0)
            continue;
        const btSolverConstraint& row = m_tmpSolverContactConstraintPool[c];
        const std::pair<int, int> bodies = std::minmax(row.m_solverBodyIdA, row.m_solverBodyIdB);
        const auto known = std::find(PairBodies.begin(), PairBodies.end(), bodies);
        const int pair = int(known - PairBodies.begin());
        if (known == PairBodies.end()) {
            PairBodies.push_back(bodies);
            PairLoads.push_back(0);
        }
        ContactPair[size_t(c)] = pair;
        PairLoads[size_t(pair)] +=
            Settings.FrictionLoadShare * std::max(btScalar(row.m_appliedImpulse), btScalar(0));
    }
    SumPairTotals();
}

void TPhysicsSolver::SumPairTotals() {
    PairTotals.assign(PairLoads.size(), 0);
    for (int c = 0; c < m_tmpSolverContactConstraintPool.size(); ++c)
        if (ContactPair[size_t(c)] >= 0)
            PairTotals[size_t(ContactPair[size_t(c)])] +=
                std::max(btScalar(m_tmpSolverContactConstraintPool[c].m_appliedImpulse), btScalar(0));
}

void TPhysicsSolver::UpdatePairTotal(int contact, btScalar oldImpulse) {
    if (ContactPair.empty() || ContactPair[size_t(contact)] < 0)
        return;
    const btScalar newImpulse = m_tmpSolverContactConstraintPool[contact].m_appliedImpulse;
    PairTotals[size_t(ContactPair[size_t(contact)])] +=
        std::max(newImpulse, btScalar(0)) - std::max(oldImpulse, btScalar(0));
}

btScalar TPhysicsSolver::FrictionLoad(int contact) const {
    const btScalar load = m_tmpSolverContactConstraintPool[contact].m_appliedImpulse;
    if (ContactPair.empty() || ContactPair[size_t(contact)] < 0 || !(load > 0))
        return load;
    const int pair = ContactPair[size_t(contact)];
    const btScalar total = PairTotals[size_t(pair)];
    const btScalar bound = PairLoads[size_t(pair)];
    return total > bound ? load * (bound / total) : load;
}

void TPhysicsSolver::BuildMobility(TGroup& group) {
    const int n = int(group.Bodies.size());
    const int m = int(group.Rows.size());
    const int size = 6 * n;
    std::vector<TSparseRow>& rows = Scratch->Rows;
    rows.assign(size_t(m), TSparseRow{});
    for (int r = 0; r < m; ++r) {
        const btSolverConstraint& row = m_tmpSolverNonContactConstraintPool[group.Rows[size_t(r)]];
        const int ids[2] = {row.m_solverBodyIdA, row.m_solverBodyIdB};
        const btVector3* linear[2] = {&row.m_contactNormal1, &row.m_contactNormal2};
        const btVector3* angular[2] = {&row.m_relpos1CrossNormal, &row.m_relpos2CrossNormal};
        for (int side = 0; side < 2; ++side) {
            if (BodyGroup[size_t(ids[side])] < 0 || (side == 1 && ids[1] == ids[0]))
                continue;
            const btRigidBody& rigid = *m_tmpSolverBodyPool[ids[side]].m_originalBody;
            const btVector3 turned = rigid.getInvInertiaTensorWorld() * *angular[side];
            TSparseRow& sparse = rows[size_t(r)];
            sparse.Body[side] = LocalIndex[size_t(ids[side])];
            for (int i = 0; i < 3; ++i) {
                sparse.J[side][i] = (*linear[side])[i];
                sparse.J[side][3 + i] = (*angular[side])[i];
                sparse.Y[side][i] = double(rigid.getInvMass()) * (*linear[side])[i];
                sparse.Y[side][3 + i] = turned[i];
            }
        }
    }
    // J M^-1 J^T = L L^T (Cholesky); a row that repeats others gets a zero column and is left out.
    std::vector<double>& factor = Scratch->Factor;
    factor.assign(size_t(m) * size_t(m), 0.0);
    auto coupling = [&](const TSparseRow& x, const TSparseRow& y) {
        double sum = 0;
        for (int p = 0; p < 2; ++p)
            for (int q = 0; q < 2; ++q)
                if (x.Body[p] >= 0 && x.Body[p] == y.Body[q])
                    for (int i = 0; i < 6; ++i)
                        sum += x.J[p][i] * y.Y[q][i];
        return sum;
    };
    for (int i = 0; i < m; ++i) {
        double* li = &factor[size_t(i) * size_t(m)];
        for (int j = 0; j < i; ++j) {
            const double* lj = &factor[size_t(j) * size_t(m)];
            if (lj[j] == 0)
                continue;
            double a = coupling(rows[size_t(i)], rows[size_t(j)]);
            for (int k = 0; k < j; ++k)
                a -= li[k] * lj[k];
            li[j] = a / lj[j];
        }
        const double diagonal = coupling(rows[size_t(i)], rows[size_t(i)]);
        double a = diagonal;
        for (int k = 0; k < i; ++k)
            a -= li[k] * li[k];
        if (a > Settings.DependentRowShare * diagonal) {
            li[i] = std::sqrt(a);
        } else {
            std::fill(li, li + i + 1, 0.0);
            group.DependentRows = true;
        }
    }
    // Z = L^-1 (M^-1 J^T)^T, dense (m x 6n).
    std::vector<double>& z = Scratch->Z;
    z.assign(size_t(m) * size_t(size), 0.0);
    for (int i = 0; i < m; ++i) {
        const double* li = &factor[size_t(i) * size_t(m)];
        if (li[i] == 0)
            continue;
        double* zi = &z[size_t(i) * size_t(size)];
        for (int side = 0; side < 2; ++side)
            if (rows[size_t(i)].Body[side] >= 0)
                for (int c = 0; c < 6; ++c)
                    zi[6 * rows[size_t(i)].Body[side] + c] += rows[size_t(i)].Y[side][c];
        for (int k = 0; k < i; ++k) {
            if (li[k] == 0)
                continue;
            const double* zk = &z[size_t(k) * size_t(size)];
            for (int c = 0; c < size; ++c)
                zi[c] -= li[k] * zk[c];
        }
        const double inverse = 1.0 / li[i];
        for (int c = 0; c < size; ++c)
            zi[c] *= inverse;
    }
    // W = M^-1 - Z^T Z, the 6 x 6 blocks of the columns of the bodies that contacts act on.
    group.Blocks.resize(size_t(n) * size_t(n));
    for (int s = 0; s < n; ++s) {
        if (!group.Touched[size_t(s)])
            continue;
        const btRigidBody& rigidS = *m_tmpSolverBodyPool[group.Bodies[size_t(s)]].m_originalBody;
        for (int k = 0; k < n; ++k) {
            double w[6][6] = {};
            if (k == s) {
                const btMatrix3x3& inertia = rigidS.getInvInertiaTensorWorld();
                for (int i = 0; i < 3; ++i) {
                    w[i][i] = rigidS.getInvMass();
                    for (int c = 0; c < 3; ++c)
                        w[3 + i][3 + c] = inertia[i][c];
                }
            }
            for (int r = 0; r < m; ++r) {
                const double* zr = &z[size_t(r) * size_t(size)];
                for (int i = 0; i < 6; ++i) {
                    const double zi = zr[6 * k + i];
                    if (zi == 0)
                        continue;
                    for (int c = 0; c < 6; ++c)
                        w[i][c] -= zi * zr[6 * s + c];
                }
            }
            TMobilityBlock& block = group.Blocks[size_t(k) * size_t(n) + size_t(s)];
            auto matrix = [&](int row0, int column0) {
                return btMatrix3x3(btScalar(w[row0][column0]), btScalar(w[row0][column0 + 1]),
                                   btScalar(w[row0][column0 + 2]), btScalar(w[row0 + 1][column0]),
                                   btScalar(w[row0 + 1][column0 + 1]), btScalar(w[row0 + 1][column0 + 2]),
                                   btScalar(w[row0 + 2][column0]), btScalar(w[row0 + 2][column0 + 1]),
                                   btScalar(w[row0 + 2][column0 + 2]));
            };
            block.LinearFromForce = matrix(0, 0);
            block.LinearFromTorque = matrix(0, 3);
            block.AngularFromForce = matrix(3, 0);
            block.AngularFromTorque = matrix(3, 3);
        }
    }
}

TPhysicsSolver::TRowResponse TPhysicsSolver::MakeResponse(btSolverConstraint& row) {
    const int a = row.m_solverBodyIdA, b = row.m_solverBodyIdB;
    const int groupA = BodyGroup[size_t(a)], groupB = BodyGroup[size_t(b)];
    if (groupA < 0 && groupB < 0)
        return {};
    TRowResponse response;
    response.First = int(Responses.size());
    response.MobileB = IsMobile(b);
    // The row's impulse on each of its two bodies (force and torque per unit impulse).
    struct TSide {
        int Body, Group;
        btVector3 Force, Torque;
    };
    const TSide sides[2] = {{a, groupA, row.m_contactNormal1, row.m_relpos1CrossNormal},
                            {b, groupB, row.m_contactNormal2, row.m_relpos2CrossNormal}};
    auto addGroup = [&](int g) {
        const TGroup& group = Groups[size_t(g)];
        const size_t n = group.Bodies.size();
        for (size_t k = 0; k < n; ++k) {
            btVector3 linear(0, 0, 0), angular(0, 0, 0);
            for (const TSide& side : sides) {
                if (side.Group != g)
                    continue;
                const TMobilityBlock& w = group.Blocks[k * n + size_t(LocalIndex[size_t(side.Body)])];
                linear += w.LinearFromForce * side.Force + w.LinearFromTorque * side.Torque;
                angular += w.AngularFromForce * side.Force + w.AngularFromTorque * side.Torque;
            }
            Responses.push_back({group.Bodies[k], linear, angular});
        }
    };
    if (groupA >= 0)
        addGroup(groupA);
    if (groupB >= 0 && groupB != groupA)
        addGroup(groupB);
    // A mobile body outside any group answers alone, as in Bullet's rows.
    if (groupA < 0 && IsMobile(a))
        Responses.push_back(
            {a, row.m_contactNormal1 * m_tmpSolverBodyPool[a].internalGetInvMass(), row.m_angularComponentA});
    if (groupB < 0 && IsMobile(b))
        Responses.push_back(
            {b, row.m_contactNormal2 * m_tmpSolverBodyPool[b].internalGetInvMass(), row.m_angularComponentB});
    response.Count = int(Responses.size()) - response.First;

    // The row's inverse effective mass: its own velocity change per unit impulse.
    btScalar inverseMass = 0;
    for (int e = response.First; e < response.First + response.Count; ++e) {
        const TBodyResponse& entry = Responses[size_t(e)];
        if (entry.Body == a)
            inverseMass +=
                row.m_contactNormal1.dot(entry.Linear) + row.m_relpos1CrossNormal.dot(entry.Angular);
        if (entry.Body == b)
            inverseMass +=
                row.m_contactNormal2.dot(entry.Linear) + row.m_relpos2CrossNormal.dot(entry.Angular);
    }
    if (!(inverseMass > btScalar(1e-12)) || !(row.m_jacDiagABInv > 0)) {
        // The joints hold the row's direction fixed: no impulse along it moves anything. The row
        // stays out of the solve (a plain response would pull at the joint rows, which are not
        // solved again after the first iteration).
        row.m_jacDiagABInv = 0;
        row.m_rhs = row.m_rhsPenetration = 0;
        row.m_appliedImpulse = row.m_appliedPushImpulse = 0;
        return response;
    }
    // Bullet's targets are velocity errors times the old effective mass.
    const btScalar scale = (btScalar(1) / inverseMass) / row.m_jacDiagABInv;
    row.m_jacDiagABInv = btScalar(1) / inverseMass;
    row.m_rhs *= scale;
    row.m_rhsPenetration *= scale;
    return response;
}

template <bool Push>
btScalar TPhysicsSolver::SolveArticulatedRow(btSolverConstraint& row, const TRowResponse& response,
                                             btScalar* velocityOut) {
    const btSolverBody& a = m_tmpSolverBodyPool[row.m_solverBodyIdA];
    const btSolverBody& b = m_tmpSolverBodyPool[row.m_solverBodyIdB];
    btScalar applied = Push ? btScalar(row.m_appliedPushImpulse) : btScalar(row.m_appliedImpulse);
    btScalar delta = (Push ? row.m_rhsPenetration : row.m_rhs) - applied * row.m_cfm;
    btScalar velocity =
        Push ? row.m_contactNormal1.dot(a.m_pushVelocity) + row.m_relpos1CrossNormal.dot(a.m_turnVelocity)
             : row.m_contactNormal1.dot(a.m_deltaLinearVelocity) +
                   row.m_relpos1CrossNormal.dot(a.m_deltaAngularVelocity);
    if (response.MobileB)
        velocity = Push ? velocity + row.m_contactNormal2.dot(b.m_pushVelocity) +
                              row.m_relpos2CrossNormal.dot(b.m_turnVelocity)
                        : velocity + row.m_contactNormal2.dot(b.m_deltaLinearVelocity) +
                              row.m_relpos2CrossNormal.dot(b.m_deltaAngularVelocity);
    if (velocityOut != nullptr)
        *velocityOut = velocity;
    delta -= velocity * row.m_jacDiagABInv;
    const btScalar sum = applied + delta;
    if (sum < row.m_lowerLimit) {
        delta = row.m_lowerLimit - applied;
        applied = row.m_lowerLimit;
    } else if (!Push && sum > row.m_upperLimit) {
        delta = row.m_upperLimit - applied;
        applied = row.m_upperLimit;
    } else {
        applied = sum;
    }
    if (Push)
        row.m_appliedPushImpulse = applied;
    else
        row.m_appliedImpulse = applied;
    // A row held at its limit (a separating contact, friction saturated while sliding) changes
    // nothing: 24 % of the row updates on the demo's drive.
    if (delta != 0)
        ApplyResponse<Push>(response, delta);
    return row.m_jacDiagABInv > 0 ? delta / row.m_jacDiagABInv : btScalar(0);
}

template <bool Push> void TPhysicsSolver::ApplyResponse(const TRowResponse& response, btScalar impulse) {
    const TBodyResponse* entry = &Responses[size_t(response.First)];
    for (const TBodyResponse* end = entry + response.Count; entry != end; ++entry) {
        btSolverBody& body = m_tmpSolverBodyPool[entry->Body];
        if (Push) {
            body.m_pushVelocity += entry->Linear * impulse;
            body.m_turnVelocity += entry->Angular * impulse;
        } else {
            body.m_deltaLinearVelocity += entry->Linear * impulse;
            body.m_deltaAngularVelocity += entry->Angular * impulse;
        }
    }
}

btScalar TPhysicsSolver::SolveContactRow(btSolverConstraint& row, const TRowResponse& response,
                                         bool lowerLimitOnly, btScalar& velocity) {
    if (response.Count > 0)
        return SolveArticulatedRow<false>(row, response, &velocity);
    btSolverBody& a = m_tmpSolverBodyPool[row.m_solverBodyIdA];
    btSolverBody& b = m_tmpSolverBodyPool[row.m_solverBodyIdB];
    velocity = row.m_contactNormal1.dot(a.m_deltaLinearVelocity) +
               row.m_relpos1CrossNormal.dot(a.m_deltaAngularVelocity) +
               row.m_contactNormal2.dot(b.m_deltaLinearVelocity) +
               row.m_relpos2CrossNormal.dot(b.m_deltaAngularVelocity);
    return lowerLimitOnly ? m_resolveSingleConstraintRowLowerLimit(a, b, row)
                          : m_resolveSingleConstraintRowGeneric(a, b, row);
}

void TPhysicsSolver::SolveContactPushes(const btContactSolverInfo& infoGlobal) {
    if (!infoGlobal.m_splitImpulse)
        return;
    // Bullet's split-impulse iterations, with the group's response for rows on linked bodies.
    for (int iteration = 0; iteration < infoGlobal.m_numIterations; ++iteration) {
        btScalar residual = 0;
        for (int j = 0; j < m_tmpSolverContactConstraintPool.size(); ++j) {
            const int index = m_orderTmpConstraintPool[j];
            btSolverConstraint& row = m_tmpSolverContactConstraintPool[index];
            btScalar change = 0;
            const TRowResponse& response = ContactResponses[size_t(index)];
            if (response.Count > 0) {
                if (row.m_rhsPenetration != 0)
                    change = SolveArticulatedRow<true>(row, response);
            } else {
                change = m_resolveSplitPenetrationImpulse(m_tmpSolverBodyPool[row.m_solverBodyIdA],
                                                          m_tmpSolverBodyPool[row.m_solverBodyIdB], row);
            }
            residual = std::max(residual, change * change);
        }
        if (residual <= infoGlobal.m_leastSquaresResidualThreshold)
            break;
    }
}

btScalar TPhysicsSolver::solveSingleIteration(int iteration, btCollisionObject** bodies, int numBodies,
                                              btPersistentManifold** manifoldPtr, int numManifolds,
                                              btTypedConstraint** constraints, int numConstraints,
                                              const btContactSolverInfo& infoGlobal,
                                              btIDebugDraw* debugDrawer) {
    Report.Iterations = iteration + 1;
    if (Settings.StockContacts)
        return btSequentialImpulseConstraintSolver::solveSingleIteration(
            iteration, bodies, numBodies, manifoldPtr, numManifolds, constraints, numConstraints, infoGlobal,
            debugDrawer);
    // Bullet's iteration (joint rows, then each contact with its friction right after it, or
    // all contacts and then all friction), with the group's response for rows on linked bodies.
    // The joints are all TPhysicsJoint, which have no old-style solve of their own.
    btScalar residual = 0;
    // Joint rows inside a group: no contact row changes their velocities (J W = 0), so once
    // solved they stay solved. The first iteration sweeps them until they converge; later
    // iterations leave them out.
    if (iteration == 0 && !SettledJointRows.empty()) {
        for (int sweep = 0; sweep < infoGlobal.m_numIterations; ++sweep) {
            btScalar jointResidual = 0;
            for (int j : SettledJointRows) {
                btSolverConstraint& row = m_tmpSolverNonContactConstraintPool[j];
                const btScalar change = m_resolveSingleConstraintRowGeneric(
                    m_tmpSolverBodyPool[row.m_solverBodyIdA], m_tmpSolverBodyPool[row.m_solverBodyIdB], row);
                jointResidual = std::max(jointResidual, change * change);
            }
            if (jointResidual <= infoGlobal.m_leastSquaresResidualThreshold)
                break;
        }
    }
    for (int j = 0; j < m_tmpSolverNonContactConstraintPool.size(); ++j) {
        const int index = m_orderNonContactConstraintPool[j];
        btSolverConstraint& row = m_tmpSolverNonContactConstraintPool[index];
        if (iteration < row.m_overrideNumSolverIterations && !JointRowSettles[size_t(index)]) {
            const btScalar change = m_resolveSingleConstraintRowGeneric(
                m_tmpSolverBodyPool[row.m_solverBodyIdA], m_tmpSolverBodyPool[row.m_solverBodyIdB], row);
            residual = std::max(residual, change * change);
        }
    }
    if (iteration >= infoGlobal.m_numIterations)
        return residual;
    const int contactCount = m_tmpSolverContactConstraintPool.size();
    // The pairs' load totals, summed afresh once per iteration and kept up to date as each
    // contact is solved, so that the rounding of the updates does not accumulate.
    if (!ContactPair.empty())
        SumPairTotals();
    // The iterations have converged when they no longer change what the rows see: every row's
    // velocity before its update is what it was one iteration before. Bullet's measure, how much
    // each row's own update changes its velocity, never falls when rows have targets the bodies
    // cannot meet together (the driven tangents of points on differently tilted terrain faces
    // under one track, all moved by the track's few degrees of freedom): they trade impulse in a
    // cycle, each row's update changing its velocity by the same 1e-4 to 1e-2 units/s in every
    // iteration while the velocities repeat from one iteration to the next. Bullet's measure
    // decides only the first iteration, which has no iteration before it.
    const int frictionCount = m_tmpSolverContactFrictionConstraintPool.size();
    if (iteration == 0)
        SeenVelocities.assign(size_t(contactCount + frictionCount), 0);
    btScalar ownChange = 0, repeatChange = 0;
    auto count = [&](int slot, btScalar change, btScalar seen) {
        ownChange = std::max(ownChange, change * change);
        btScalar& previous = SeenVelocities[size_t(slot)];
        repeatChange = std::max(repeatChange, (seen - previous) * (seen - previous));
        previous = seen;
    };
    auto solveContact = [&](int index) {
        btSolverConstraint& row = m_tmpSolverContactConstraintPool[index];
        const btScalar before = row.m_appliedImpulse;
        btScalar seen = 0;
        const btScalar change = SolveContactRow(row, ContactResponses[size_t(index)], true, seen);
        UpdatePairTotal(index, before);
        count(index, change, seen);
    };
    auto solveFriction = [&](int index, btScalar load) {
        btSolverConstraint& row = m_tmpSolverContactFrictionConstraintPool[index];
        if (load > 0) {
            btScalar seen = 0;
            const btScalar change = SolveFrictionRow(row, FrictionResponses[size_t(index)], load, seen);
            count(contactCount + index, change, seen);
        } else {
            const btScalar change = TakeBackFriction(row, FrictionResponses[size_t(index)]);
            ownChange = std::max(ownChange, change * change);
            repeatChange = std::max(repeatChange, change * change);
        }
    };
    if (infoGlobal.m_solverMode & SOLVER_INTERLEAVE_CONTACT_AND_FRICTION_CONSTRAINTS) {
        const int multiplier = (infoGlobal.m_solverMode & SOLVER_USE_2_FRICTION_DIRECTIONS) ? 2 : 1;
        for (int c = 0; c < contactCount; ++c) {
            const int index = m_orderTmpConstraintPool[c];
            solveContact(index);
            const btScalar load = FrictionLoad(index);
            for (int k = 0; k < multiplier; ++k)
                solveFriction(m_orderFrictionConstraintPool[c * multiplier + k], load);
        }
    } else {
        for (int c = 0; c < contactCount; ++c)
            solveContact(m_orderTmpConstraintPool[c]);
        for (int f = 0; f < m_tmpSolverContactFrictionConstraintPool.size(); ++f) {
            const int index = m_orderFrictionConstraintPool[f];
            solveFriction(index,
                          FrictionLoad(m_tmpSolverContactFrictionConstraintPool[index].m_frictionIndex));
        }
    }
    for (int r = 0; r < m_tmpSolverContactRollingFrictionConstraintPool.size(); ++r) {
        btSolverConstraint& row = m_tmpSolverContactRollingFrictionConstraintPool[r];
        const btScalar load = m_tmpSolverContactConstraintPool[row.m_frictionIndex].m_appliedImpulse;
        if (!(load > 0))
            continue;
        const btScalar limit = std::min(row.m_friction * load, row.m_friction);
        row.m_lowerLimit = -limit;
        row.m_upperLimit = limit;
        const btScalar change = m_resolveSingleConstraintRowGeneric(
            m_tmpSolverBodyPool[row.m_solverBodyIdA], m_tmpSolverBodyPool[row.m_solverBodyIdB], row);
        residual = std::max(residual, change * change);
    }
    return std::max(residual, iteration == 0 ? ownChange : repeatChange);
}

btScalar TPhysicsSolver::SolveFrictionRow(btSolverConstraint& row, const TRowResponse& response,
                                          btScalar load, btScalar& velocity) {
    row.m_lowerLimit = -(row.m_friction * load);
    row.m_upperLimit = row.m_friction * load;
    return SolveContactRow(row, response, false, velocity);
}

btScalar TPhysicsSolver::TakeBackFriction(btSolverConstraint& row, const TRowResponse& response) {
    // Bullet solves a contact's friction rows only while the contact's normal impulse is
    // positive. When the iterations shift an impact's load off a point (or the point no longer
    // presses at all), the friction impulse it took earlier, or was warm-started with, stays
    // applied outside the friction cone of its zero load. Under a hull landing on many points
    // that leftover pushed the hull sideways and turned it. Take it back where the row would be
    // solved, so that the rows after it in the same iteration see the change.
    if (row.m_appliedImpulse == 0)
        return 0;
    const btScalar delta = -row.m_appliedImpulse;
    row.m_appliedImpulse = 0;
    if (response.Count > 0) {
        ApplyResponse<false>(response, delta);
    } else {
        btSolverBody& a = m_tmpSolverBodyPool[row.m_solverBodyIdA];
        btSolverBody& b = m_tmpSolverBodyPool[row.m_solverBodyIdB];
        a.internalApplyImpulse(row.m_contactNormal1 * a.internalGetInvMass(), row.m_angularComponentA, delta);
        b.internalApplyImpulse(row.m_contactNormal2 * b.internalGetInvMass(), row.m_angularComponentB, delta);
    }
    // The change of the row's velocity, as Bullet counts its rows, so that the iterations do not
    // end while impulses are still taken back.
    return row.m_jacDiagABInv != 0 ? delta / row.m_jacDiagABInv : btScalar(0);
}

// ---- Joint rows: warm start, position pushes, finish ----

void TPhysicsSolver::convertJoints(btTypedConstraint** constraints, int numConstraints,
                                   const btContactSolverInfo& infoGlobal) {
    btSequentialImpulseConstraintSolver::convertJoints(constraints, numConstraints, infoGlobal);
    if (!(infoGlobal.m_solverMode & SOLVER_USE_WARMSTARTING))
        return;
    ForEachJointRows(m_tmpSolverNonContactConstraintPool, [&](TPhysicsJoint& joint, btSolverConstraint* rows,
                                                              int count) {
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
            const btScalar share = (row.m_contactNormal1 * a.internalGetInvMass()).dot(joint.WarmLinear0) +
                                   row.m_angularComponentA.dot(joint.WarmAngular0) +
                                   (row.m_contactNormal2 * b.internalGetInvMass()).dot(joint.WarmLinear1) +
                                   row.m_angularComponentB.dot(joint.WarmAngular1);
            row.m_appliedImpulse = share * row.m_jacDiagABInv * scale;
            a.internalApplyImpulse(row.m_contactNormal1 * a.internalGetInvMass(), row.m_angularComponentA,
                                   row.m_appliedImpulse);
            b.internalApplyImpulse(row.m_contactNormal2 * b.internalGetInvMass(), row.m_angularComponentB,
                                   row.m_appliedImpulse);
        }
    });
}

void TPhysicsSolver::solveGroupCacheFriendlySplitImpulseIterations(
    btCollisionObject** bodies, int numBodies, btPersistentManifold** manifoldPtr, int numManifolds,
    btTypedConstraint** constraints, int numConstraints, const btContactSolverInfo& infoGlobal,
    btIDebugDraw* debugDrawer) {
    if (Settings.StockContacts)
        btSequentialImpulseConstraintSolver::solveGroupCacheFriendlySplitImpulseIterations(
            bodies, numBodies, manifoldPtr, numManifolds, constraints, numConstraints, infoGlobal,
            debugDrawer);
    else
        SolveContactPushes(infoGlobal);
    PushJoints(infoGlobal);
}

void TPhysicsSolver::PushJoints(const btContactSolverInfo& infoGlobal) {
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
    for (size_t pair = 0; pair < PairTotals.size(); ++pair)
        if (PairTotals[pair] > PairLoads[pair])
            ++Report.BoundedPairs;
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
