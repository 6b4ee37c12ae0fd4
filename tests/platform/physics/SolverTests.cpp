// The layer's solver on its own: the mobility it builds against its definition and against a
// hinge worked out by hand, its fallbacks, the friction bound, the convergence rule, and
// Bullet's stock contact iteration beside it on scenes where both must agree, with the figures
// where ours is meant to differ. Reads the solver through the layer's own objects.
#include "JointRigs.h"
#include "platform/physics/PhysicsObjects.h"
#include "support/PhysicsTestWorld.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

namespace {

TPhysicsWorld& Inside(const TPhysicsTestWorld& physics) {
    return *CheckWorld(physics.World, "solver test");
}
const btCollisionObject* Rigid(const NewtonBody* body) {
    return CheckBody(body, "solver test")->Rigid.get();
}

// The hull-on-tracks rig standing on the floor, its origin 1.05 above it.
std::unique_ptr<THullOnTracks> RestingRig(TPhysicsTestWorld& physics) {
    physics.AddFloor();
    return AddHullOnTracks(physics, TranslationMatrix(0, 1.05f, 0), HoldContact);
}

float LargestHingeSeparation(const THullOnTracks& rig) {
    return std::max(HingeSeparation(rig.Hinges[0]), HingeSeparation(rig.Hinges[1]));
}

// Column c of a mobility block: the velocity change (linear, angular) per unit force (c < 3) or
// torque (c >= 3) along axis c % 3.
void Column(const TPhysicsSolver::TMobilityBlock& w, int c, btVector3& linear, btVector3& angular) {
    btVector3 unit(0, 0, 0);
    unit[c % 3] = 1;
    linear = c < 3 ? w.LinearFromForce * unit : w.LinearFromTorque * unit;
    angular = c < 3 ? w.AngularFromForce * unit : w.AngularFromTorque * unit;
}

} // namespace

// ---- The mobility ----

// Two bodies share their centre of mass, which is the hinge's pivot, and the pin runs along x:
// any force moves both as one mass; a torque about the pin turns only the body it acts on, a
// torque across it turns both as one with the sum of their inertias; no force turns them and no
// torque moves them.
TEST(SolverMobility, AHingeAtTheCommonCentreOfMassIsWhatTheHandGives) {
    TPhysicsTestWorld physics;
    physics.AddFloor();
    const float massA = 3.0f, massB = 5.0f;
    const TMatrix4f start = TranslationMatrix(0, 1.05f, 0);
    NewtonBody* a = physics.AddBody(physics.MakeBox({4, 2, 6}), massA, start);
    NewtonBody* b = physics.AddBody(physics.MakeBox({8, 2, 2}), massB, start);
    THinge hinge{a, b, MatrixIdentity(), MatrixIdentity()};
    NewtonJoint* joint = NewtonConstraintCreateUserJoint(physics.World, 6, SubmitHinge, nullptr, a, b);
    NewtonJointSetUserData(joint, &hinge);
    physics.Step(); // the first step's solve sees both at the identity, touching the floor

    float inertiaA[4], inertiaB[4];
    NewtonBodyGetMassMatrix(a, &inertiaA[0], &inertiaA[1], &inertiaA[2], &inertiaA[3]);
    NewtonBodyGetMassMatrix(b, &inertiaB[0], &inertiaB[1], &inertiaB[2], &inertiaB[3]);
    const TPhysicsSolver& solver = *Inside(physics).Solver;
    EXPECT_EQ(solver.LastStep().ArticulatedGroups, 1);
    const float together = 1.0f / (massA + massB);
    for (const auto& [on, by] : {std::pair{a, a}, {b, a}, {a, b}, {b, b}}) {
        SCOPED_TRACE(std::string(on == a ? "on A" : "on B") + (by == a ? " by A" : " by B"));
        const TPhysicsSolver::TMobilityBlock* w = solver.Mobility(Rigid(on), Rigid(by));
        ASSERT_NE(w, nullptr);
        const float* own = by == a ? inertiaA : inertiaB;
        const btMatrix3x3 linear(together, 0, 0, 0, together, 0, 0, 0, together);
        const btMatrix3x3 angular(on == by ? 1.0f / own[1] : 0.0f, 0, 0, 0,
                                  1.0f / (inertiaA[2] + inertiaB[2]), 0, 0, 0,
                                  1.0f / (inertiaA[3] + inertiaB[3]));
        for (int i = 0; i < 3; ++i) {
            for (int j = 0; j < 3; ++j) {
                EXPECT_NEAR(w->LinearFromForce[i][j], linear[i][j], 1e-5f * together);
                EXPECT_NEAR(w->AngularFromTorque[i][j], angular[i][j], 1e-4f * angular[i].length() + 1e-7f);
                EXPECT_NEAR(w->LinearFromTorque[i][j], 0.0f, 1e-6f);
                EXPECT_NEAR(w->AngularFromForce[i][j], 0.0f, 1e-6f);
            }
        }
    }
}

// On the rig tilted on a slope (three bodies, two hinges, centres of mass off the pivots'
// lines): no impulse on a track changes any joint row's velocity (J W = 0), and the mobility is
// symmetric (W[k][s] is W[s][k] transposed), as W = M^-1 - M^-1 J^T (J M^-1 J^T)^-1 J M^-1 is.
TEST(SolverMobility, NoImpulseMovesAJointRowAndTheMobilityIsSymmetric) {
    TPhysicsTestWorld physics;
    physics.AddSlope(15.0f);
    const auto rig = AddHullOnTracks(physics, SlopeStart(15.0f, -0.4f), HoldContact);
    physics.Step(40); // landed, tracks pitched against the hull
    const TPhysicsWorld& world = Inside(physics);
    const TPhysicsSolver& solver = *world.Solver;
    ASSERT_EQ(solver.LastStep().ArticulatedGroups, 1);

    const NewtonBody* bodies[3] = {rig->Hull, rig->Tracks[0], rig->Tracks[1]};
    int checkedRows = 0;
    for (const NewtonBody* by : {rig->Tracks[0], rig->Tracks[1]}) {
        for (const auto& joint : world.Joints) {
            const btCollisionObject* child = &joint->getRigidBodyA();
            const btCollisionObject* parent = &joint->getRigidBodyB();
            const TPhysicsSolver::TMobilityBlock* onChild = solver.Mobility(child, Rigid(by));
            const TPhysicsSolver::TMobilityBlock* onParent = solver.Mobility(parent, Rigid(by));
            ASSERT_NE(onChild, nullptr);
            ASSERT_NE(onParent, nullptr);
            for (const TJointRow& row : joint->SolvedRows) {
                ++checkedRows;
                for (int c = 0; c < 6; ++c) {
                    btVector3 linear0, angular0, linear1, angular1;
                    Column(*onChild, c, linear0, angular0);
                    Column(*onParent, c, linear1, angular1);
                    const btScalar rowVelocity = row.Linear0.dot(linear0) + row.Angular0.dot(angular0) +
                                                 row.Linear1.dot(linear1) + row.Angular1.dot(angular1);
                    const btScalar scale =
                        row.Linear0.length() * linear0.length() + row.Angular0.length() * angular0.length() +
                        row.Linear1.length() * linear1.length() + row.Angular1.length() * angular1.length();
                    EXPECT_LE(std::fabs(rowVelocity), 1e-4f * scale + 1e-9f) << "column " << c;
                }
            }
        }
    }
    EXPECT_EQ(checkedRows, 2 * 10); // two hinges of five rows, each checked against both tracks
    for (const NewtonBody* k : bodies) {
        for (const NewtonBody* s : {rig->Tracks[0], rig->Tracks[1]}) {
            const TPhysicsSolver::TMobilityBlock* ks = solver.Mobility(Rigid(k), Rigid(s));
            const TPhysicsSolver::TMobilityBlock* sk = solver.Mobility(Rigid(s), Rigid(k));
            if (ks == nullptr || sk == nullptr)
                continue; // the hull touches nothing: its column is not built
            for (int i = 0; i < 3; ++i) {
                for (int j = 0; j < 3; ++j) {
                    const float scale = 1e-4f * (std::fabs(ks->LinearFromForce[i][j]) + 1e-3f);
                    EXPECT_NEAR(ks->LinearFromForce[i][j], sk->LinearFromForce[j][i], scale);
                    EXPECT_NEAR(ks->AngularFromTorque[i][j], sk->AngularFromTorque[j][i],
                                1e-4f * (std::fabs(ks->AngularFromTorque[i][j]) + 1e-5f));
                    EXPECT_NEAR(ks->LinearFromTorque[i][j], sk->AngularFromForce[j][i],
                                1e-4f * (std::fabs(ks->LinearFromTorque[i][j]) + 1e-5f));
                }
            }
        }
    }
}

// ---- Fallbacks ----

struct TFallbackCase {
    const char* Name;
    int MaxArticulatedBodies;
    bool DuplicateHinge; // a second joint holds the same degrees of freedom as the first
    int Articulated, Plain, Dependent;
};

class SolverFallback : public ::testing::TestWithParam<TFallbackCase> {};

// A group too large for the cap keeps the plain response; a group whose joints repeat each
// other's rows leaves the repeats out of W and solves its joint rows in every iteration. Either
// way the rig comes to rest on its hinges.
TEST_P(SolverFallback, TakenWhereItsSceneAsksAndTheRigStillRests) {
    const TFallbackCase c = GetParam();
    TPhysicsTestWorld physics;
    Inside(physics).SolverSettings.MaxArticulatedBodies = c.MaxArticulatedBodies;
    const auto rig = RestingRig(physics);
    THinge again = rig->Hinges[0];
    if (c.DuplicateHinge) {
        NewtonJoint* joint = NewtonConstraintCreateUserJoint(physics.World, 6, SubmitHinge, nullptr,
                                                             rig->Hull, rig->Tracks[0]);
        NewtonJointSetUserData(joint, &again);
    }
    physics.Step(250);
    const TPhysicsSolver::TStepReport& report = Inside(physics).Solver->LastStep();
    EXPECT_EQ(report.ArticulatedGroups, c.Articulated);
    EXPECT_EQ(report.PlainGroups, c.Plain);
    EXPECT_EQ(report.DependentRowGroups, c.Dependent);
    EXPECT_LT(LargestHingeSeparation(*rig), 0.01f);
    EXPECT_LT(VectorLength(TPhysicsTestWorld::Velocity(rig->Hull)), 0.01f);
}

INSTANTIATE_TEST_SUITE_P(Cases, SolverFallback,
                         ::testing::Values(TFallbackCase{"Articulated", 16, false, 1, 0, 0},
                                           TFallbackCase{"TooManyBodies", 2, false, 0, 1, 0},
                                           TFallbackCase{"DependentRows", 16, true, 1, 0, 1}),
                         [](const auto& info) { return std::string(info.param.Name); });

// ---- Friction bound and convergence ----

// A constant drive on every track contact (units/s^2 along the hull's -z, the track rule's
// direction for a positive command).
float DriveAcceleration = 0;
int DriveContact(const NewtonMaterial* material, const NewtonContact*) {
    AlignTangentWithTheHull(material);
    NewtonMaterialSetContactTangentAcceleration(material, DriveAcceleration, 0);
    return 1;
}

// Bumpy ground: differently tilted faces under each track.
float Bumps(float x, float z) {
    return 1.5f * std::sin(x * 0.11f) * std::cos(z * 0.07f) + 0.8f * std::sin(z * 0.23f + x * 0.05f);
}

struct TDrive {
    double MeanIterations = 0;
    int StepsAtCap = 0;
    int StepsBounded = 0;
    float HighestLift = 0; // the hull's largest upward speed, units/s
};

// The rig driven hard over bumps for 2 s with the given friction load share.
TDrive DriveOverBumps(btScalar frictionLoadShare, bool stock = false) {
    TPhysicsTestWorld physics;
    TSolverSettings& settings = Inside(physics).SolverSettings;
    settings.FrictionLoadShare = frictionLoadShare;
    settings.StockContacts = stock;
    physics.AddHeightField(200, 10, Bumps);
    const auto rig = AddHullOnTracks(physics, TranslationMatrix(0, Bumps(0, 0) + 6, 0), DriveContact);
    DriveAcceleration = 0;
    physics.Step(100);
    DriveAcceleration = 60;
    TDrive drive;
    const int steps = 167;
    for (int i = 0; i < steps; ++i) {
        physics.Step();
        const TPhysicsSolver::TStepReport& report = Inside(physics).Solver->LastStep();
        drive.MeanIterations += report.Iterations / double(steps);
        drive.StepsAtCap += report.Iterations >= settings.MaxIterations;
        drive.StepsBounded += report.BoundedPairs > 0;
        drive.HighestLift = std::max(drive.HighestLift, TPhysicsTestWorld::Velocity(rig->Hull).y);
    }
    return drive;
}

// The pair bound acts while the tracks drive and friction would feed its own limit: with a
// share of 1 some steps bound a pair, with an unlimited share none does.
TEST(SolverFrictionBound, BoundsAPairOnlyWhileItsFrictionRaisesItsLoad) {
    const TDrive bounded = DriveOverBumps(1);
    const TDrive unbounded = DriveOverBumps(1e30f);
    std::printf("steps with a bounded pair: share 1 %d, unlimited %d; hull's highest lift %.2f and %.2f "
                "units/s\n",
                bounded.StepsBounded, unbounded.StepsBounded, bounded.HighestLift, unbounded.HighestLift);
    EXPECT_GT(bounded.StepsBounded, 0);
    EXPECT_EQ(unbounded.StepsBounded, 0);
}

// The iterations end once the velocities the rows see repeat: driven over bumps, where rows of
// differently tilted faces under one track trade impulse in a cycle, the articulated solve ends
// well before the cap; Bullet's stock measure (how much each row's own update changes its
// velocity) does not.
TEST(SolverConvergence, IterationsEndWhenTheVelocitiesTheRowsSeeRepeat) {
    const TDrive ours = DriveOverBumps(2);
    const TDrive stock = DriveOverBumps(2, true);
    std::printf("iterations per step: ours %.1f (%d of 167 steps at the cap), stock %.1f (%d at the cap)\n",
                ours.MeanIterations, ours.StepsAtCap, stock.MeanIterations, stock.StepsAtCap);
    EXPECT_LT(ours.MeanIterations, 60.0);
    EXPECT_LT(ours.MeanIterations, stock.MeanIterations);
}

// ---- Beside Bullet's stock iteration ----

class SolverBesideStock : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override { Inside(Physics).SolverSettings.StockContacts = GetParam(); }
    TPhysicsTestWorld Physics;
};

// A box at rest on a 20 degree slope, below its friction angle (static friction 0.9: 42 degrees).
TEST_P(SolverBesideStock, ABoxBelowItsFrictionAngleStaysPut) {
    const float angle = 20.0f * float(M_PI) / 180.0f;
    Physics.AddSlope(20.0f);
    NewtonBody* box = Physics.AddBody(
        Physics.MakeBox({4, 2, 4}), 5.0f,
        RotationMatrix({0, 0, 1}, angle, {-1.02f * std::sin(angle), 1.02f * std::cos(angle), 0}));
    Physics.Step(100);
    const TVector3f settled = TPhysicsTestWorld::Position(box);
    Physics.Step(250);
    EXPECT_LT(VectorDistance(settled, TPhysicsTestWorld::Position(box)), 0.01f);
}

// A box sliding down a 45 degree slope with friction 0.5 accelerates at g (sin 45 - 0.5 cos 45),
// less the layer's linear damping (the velocity keeps 0.9 of itself per second).
TEST_P(SolverBesideStock, ABoxSlidingDownA45DegreeSlopeAcceleratesAsFrictionSays) {
    const float angle = 45.0f * float(M_PI) / 180.0f;
    Physics.AddSlope(45.0f);
    const int group = NewtonMaterialGetDefaultGroupID(Physics.World);
    NewtonMaterialSetDefaultFriction(Physics.World, group, group, 0.5f, 0.5f);
    NewtonBody* box = Physics.AddBody(
        Physics.MakeBox({4, 2, 4}), 5.0f,
        RotationMatrix({0, 0, 1}, angle, {-1.02f * std::sin(angle) + 30, 1.02f * std::cos(angle) + 30, 0}));
    const TVector3f down{-std::cos(angle), -std::sin(angle), 0};
    Physics.Step(10);
    const float v1 = VectorDot(TPhysicsTestWorld::Velocity(box), down);
    const int steps = 50;
    Physics.Step(steps);
    const float v2 = VectorDot(TPhysicsTestWorld::Velocity(box), down);
    const double a = TPhysicsTestWorld::Gravity * (std::sin(angle) - 0.5 * std::cos(angle));
    const double c = -std::log(0.9), t = steps * TPhysicsTestWorld::StepSeconds;
    // dv/dt = a - c v: v2 = a / c + (v1 - a / c) e^(-c t).
    const double expected = a / c + (v1 - a / c) * std::exp(-c * t);
    EXPECT_NEAR(v2 - v1, expected - v1, 0.05 * (expected - v1)) << "a = " << a;
}

// The hull resting on its two hinged tracks keeps its pivots together and stands still.
TEST_P(SolverBesideStock, AHingedRigRestingKeepsItsPivotsTogether) {
    const auto rig = RestingRig(Physics);
    Physics.Step(250);
    EXPECT_LT(LargestHingeSeparation(*rig), 0.01f);
    EXPECT_LT(VectorLength(TPhysicsTestWorld::Velocity(rig->Hull)), 0.01f);
}

INSTANTIATE_TEST_SUITE_P(Solvers, SolverBesideStock, ::testing::Values(false, true),
                         [](const auto& info) { return std::string(info.param ? "Stock" : "Ours"); });

// Where ours is meant to differ, with both figures: the rig held by the holding brake on a 30
// degree slope (both creep little at 120 iterations; ours is the one the drive relies on).
TEST(SolverBesideStock, OursHoldsTheRigOnThirtyDegrees) {
    double creep[2] = {0, 0};
    for (const bool stock : {false, true}) {
        TPhysicsTestWorld physics;
        Inside(physics).SolverSettings.StockContacts = stock;
        physics.AddSlope(30.0f);
        const auto rig = AddHullOnTracks(physics, SlopeStart(30.0f, -float(M_PI) / 2), HoldContact);
        physics.Step(250);
        const TVector3f settled = TPhysicsTestWorld::Position(rig->Hull);
        physics.Step(417);
        creep[stock] = VectorDistance(settled, TPhysicsTestWorld::Position(rig->Hull)) / 5.0;
    }
    std::printf("creep on 30 degrees with the holding brake: ours %.5f, stock %.5f units/s\n", creep[0],
                creep[1]);
    EXPECT_LT(creep[0], 0.001);
}

// The rig dropped rolled and pitched onto flat ground from 12 units: a contact on one track
// moves the whole rig at once, so the landing's impacts never pull the hinges apart; with the
// stock iteration each contact moves its track alone and the joint rows catch up afterwards.
TEST(SolverBesideStock, OursLandsTheRigWithItsHingesTogetherWhereStockOpensThem) {
    float separation[2] = {0, 0};
    for (const bool stock : {false, true}) {
        TPhysicsTestWorld physics;
        Inside(physics).SolverSettings.StockContacts = stock;
        physics.AddFloor();
        const TMatrix4f start =
            MatrixMultiply(RotationMatrix({1, 0, 0}, 0.25f), RotationMatrix({0, 0, 1}, 0.15f, {0, 12, 0}));
        const auto rig = AddHullOnTracks(physics, start, HoldContact);
        for (int i = 0; i < 200; ++i) {
            physics.Step();
            separation[stock] = std::max(separation[stock], LargestHingeSeparation(*rig));
        }
    }
    std::printf("landing: largest hinge separation ours %.5f, stock %.5f units\n", separation[0],
                separation[1]);
    EXPECT_LT(separation[0], 0.001f);
    EXPECT_GT(separation[1], 4 * separation[0]);
}
