// The layer's constraint solver: Bullet's sequential impulses with the user joints' rows
// warm-started and their position errors pushed out, contacts on bodies linked by joints solved
// with the response of the whole linked group (the articulated solve), friction bounded per pair
// of bodies and taken back where a point's load is gone, and iterations that end once the
// velocities the rows see repeat. docs/physics.md gives the maths and the figures.
//
// The solver reads and writes Bullet's own row pools (m_tmpSolver*, m_order*): it is written
// against Bullet 3.24, and the build refuses another release.
#pragma once

#include <btBulletDynamicsCommon.h>

#include <memory>
#include <utility>
#include <vector>

struct TPhysicsWorld;

// Every tunable of the solver, with its unit and why it has its value. The world owns one
// (TPhysicsWorld::SolverSettings): it copies the iteration cap, the convergence threshold and the
// warm-starting share into Bullet's solver info at every step, and the solver reads the rest as
// it goes, so a change takes effect at the next step.
struct TSolverSettings {
    // Iterations of the contact solve at most (NewtonSetSolverModel's model 0). Bodies whose
    // centre of mass lies far from their contacts (the tank's tracks turn about the hull's
    // origin, ten units to their side) converge slowly; the iterations usually end long before
    // (ConvergedResidual). Range 1..200.
    int MaxIterations = 120;
    // The iterations end once no row's velocity, as the row sees it before its update, changed by
    // more than the root of this since the iteration before ((units/s)^2). Range 0..1e-2.
    btScalar ConvergedResidual = 1e-8f;
    // Share of the step before's impulse every contact row starts from (a joint starts from its
    // whole impulse). A tank at rest or driving steadily needs nearly the same impulses each
    // step. Range 0..1.
    btScalar WarmStartingFactor = 1;
    // Linked groups with more bodies, or more joint rows, keep Bullet's plain response: the
    // mobility is a dense 6n x 6n matrix built every step. The tank is 4 bodies and 16 to 18 rows.
    int MaxArticulatedBodies = 16;
    int MaxArticulatedRows = 96;
    // A joint row whose pivot in the Cholesky factor of J M^-1 J^T falls below this share of its
    // own diagonal repeats rows before it (two joints holding one degree of freedom): it is left
    // out of the mobility, and such a group's joint rows are solved in every iteration, as
    // contacts may still move them. Range 1e-12..1e-2.
    double DependentRowShare = 1e-6;
    // How far friction may raise the normal impulse its limit is taken from, against the normal
    // impulse of the same pair of bodies solved without friction: a track that its friction
    // presses into the ground keeps up to this many times its load's grip (a track driving up a
    // step needs about 2), but friction cannot feed its own limit without end. Range >= 1.
    btScalar FrictionLoadShare = 2;
    // A joint row removes this share of its error per step at full stiffness (row stiffness
    // times joint stiffness), and MinStiffnessShare of that share at stiffness 0.
    btScalar JointErrorReduction = 0.8f;
    btScalar MinStiffnessShare = 0.1f;
    // The most an angular row turns its bodies toward each other in one step (radians): a far
    // target is approached at up to this per step, so that an angle followed step by step (in
    // (-pi, pi] per step) never jumps a turn.
    btScalar MaxAngularCorrection = 0.5f;
    // Bullet's stock contact and friction iteration in place of the articulated solve, the
    // friction bound, the take-back and the convergence rule: for tests and benches that compare
    // the two. The joint rows (decoupled, warm-started, pushed) stay as they are.
    bool StockContacts = false;
};

// Bullet's sequential impulse solver with the hooks above.
class TPhysicsSolver final : public btSequentialImpulseConstraintSolver {
public:
    // The velocity change of one body of a group per unit force and torque on another (a 6 x 6
    // block of the group's mobility W).
    struct TMobilityBlock {
        btMatrix3x3 LinearFromForce, LinearFromTorque, AngularFromForce, AngularFromTorque;
    };
    // What the last step's solve did, for tests and benches.
    struct TStepReport {
        int Iterations = 0;         // of the velocity solve
        int ArticulatedGroups = 0;  // linked groups solved with their mobility
        int PlainGroups = 0;        // linked groups left to the plain response (too large)
        int DependentRowGroups = 0; // of the articulated ones: some joint rows repeat others
        int BoundedPairs = 0;       // pairs of bodies whose friction load was bounded at the end
    };

    TPhysicsSolver(TPhysicsWorld* owner, const TSolverSettings& settings);
    ~TPhysicsSolver() override;

    const TStepReport& LastStep() const { return Report; }
    // The last step's mobility block of body `on` per impulse on body `by` (both of one
    // articulated group, `by` touched by a contact), or null.
    const TMobilityBlock* Mobility(const btCollisionObject* on, const btCollisionObject* by) const;

protected:
    btScalar solveGroupCacheFriendlySetup(btCollisionObject** bodies, int numBodies,
                                          btPersistentManifold** manifoldPtr, int numManifolds,
                                          btTypedConstraint** constraints, int numConstraints,
                                          const btContactSolverInfo& infoGlobal,
                                          btIDebugDraw* debugDrawer) override;
    void convertJoints(btTypedConstraint** constraints, int numConstraints,
                       const btContactSolverInfo& infoGlobal) override;
    btScalar solveGroupCacheFriendlyFinish(btCollisionObject** bodies, int numBodies,
                                           const btContactSolverInfo& infoGlobal) override;
    void solveGroupCacheFriendlySplitImpulseIterations(btCollisionObject** bodies, int numBodies,
                                                       btPersistentManifold** manifoldPtr, int numManifolds,
                                                       btTypedConstraint** constraints, int numConstraints,
                                                       const btContactSolverInfo& infoGlobal,
                                                       btIDebugDraw* debugDrawer) override;
    btScalar solveSingleIteration(int iteration, btCollisionObject** bodies, int numBodies,
                                  btPersistentManifold** manifoldPtr, int numManifolds,
                                  btTypedConstraint** constraints, int numConstraints,
                                  const btContactSolverInfo& infoGlobal, btIDebugDraw* debugDrawer) override;

private:
    struct TPseudoVelocity {
        btVector3 Push{0, 0, 0}, Turn{0, 0, 0};
    };
    // Bodies linked by joints, and their mobility under the joints.
    struct TGroup {
        std::vector<int> Bodies;                         // solver bodies
        std::vector<int> Rows;                           // the joint rows on them, in Bullet's pool
        std::vector<char> Touched;                       // by body of the group: a contact acts on it
        std::vector<TMobilityBlock> Blocks;              // [k * n + s]: on body k per impulse on body s
        std::vector<const btCollisionObject*> Originals; // by body of the group
        bool DependentRows = false;                      // some joint rows repeat others (left out of W)
    };
    // The velocity change of one solver body per unit impulse of a row.
    struct TBodyResponse {
        int Body;
        btVector3 Linear, Angular;
    };
    // A row's entries in Responses; none for a row on no linked body (Bullet's own response).
    struct TRowResponse {
        int First = 0;
        int Count = 0;
        // Body B of the row moves under impulses; when not (the terrain), its velocity changes
        // stay zero and the row's velocity leaves them out.
        bool MobileB = false;
    };
    struct TScratch; // working memory of BuildArticulatedResponses, kept between steps
    bool IsMobile(int solverBody) const;
    void BuildArticulatedResponses(const btContactSolverInfo& infoGlobal);
    void FindFrictionlessLoads(const btContactSolverInfo& infoGlobal);
    btScalar FrictionLoad(int contact) const;
    void SumPairTotals();
    void UpdatePairTotal(int contact, btScalar oldImpulse);

    void BuildMobility(TGroup& group);
    TRowResponse MakeResponse(btSolverConstraint& row);
    template <bool Push> void ApplyResponse(const TRowResponse& response, btScalar impulse);
    // The row's velocity before its update goes to velocityOut.
    template <bool Push>
    btScalar SolveArticulatedRow(btSolverConstraint& row, const TRowResponse& response,
                                 btScalar* velocityOut = nullptr);
    btScalar SolveContactRow(btSolverConstraint& row, const TRowResponse& response, bool lowerLimitOnly,
                             btScalar& velocity);
    void SolveContactPushes(const btContactSolverInfo& infoGlobal);
    btScalar SolveFrictionRow(btSolverConstraint& row, const TRowResponse& response, btScalar load,
                              btScalar& velocity);
    btScalar TakeBackFriction(btSolverConstraint& row, const TRowResponse& response);
    void PushJoints(const btContactSolverInfo& infoGlobal);

    TPhysicsWorld* Owner;
    const TSolverSettings& Settings; // the world's
    TStepReport Report;
    std::vector<TPseudoVelocity> JointPush; // by solver body, while one group is solved
    std::vector<TGroup> Groups;
    std::vector<int> BodyGroup;  // by solver body: its group, or -1
    std::vector<int> LocalIndex; // by solver body: its place in its group
    std::vector<TBodyResponse> Responses;
    std::vector<TRowResponse> ContactResponses, FrictionResponses; // by row of Bullet's pools
    // By contact row: its pair of bodies, or -1 (see FindFrictionlessLoads); empty when no
    // contact acts on a linked body. By pair: its two solver bodies (the lower id first) and the
    // most normal impulse its contacts' friction limits are taken from in all.
    std::vector<int> ContactPair;
    std::vector<std::pair<int, int>> PairBodies;
    std::vector<btScalar> PairLoads;
    std::vector<btScalar> PairTotals; // by pair: its contacts' normal impulses now, in all
    // By contact row, then by friction row: the velocity the row saw before its last update.
    std::vector<btScalar> SeenVelocities;
    // Joint rows of groups (by row of Bullet's pool, and in solving order): solved to
    // convergence before the contacts, then left alone.
    std::vector<char> JointRowSettles;
    std::vector<int> SettledJointRows;
    std::unique_ptr<TScratch> Scratch;
};
