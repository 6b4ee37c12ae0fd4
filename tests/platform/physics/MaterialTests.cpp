// Material pairs and the contact conventions: body order and normal direction, the first tangent
// along the sliding velocity, rotating the tangents, collidable pairs (also for the continuous
// sweep), callback results, friction, elasticity and the default pair.
#include "support/PhysicsTestWorld.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

struct TContactRecord {
    const NewtonBody* Body0 = nullptr;
    const NewtonBody* Body1 = nullptr;
    TVector3f Position{}, Normal{}, Tangent0{}, Tangent1{};
    float Speed0 = 0, Speed1 = 0;
    float Separation = 0;
};

struct TRecorder {
    std::vector<TContactRecord> Contacts;
    const NewtonBody* Body0 = nullptr;
    const NewtonBody* Body1 = nullptr;
    int Begins = 0, Ends = 0;
    int Answer = 1;      // what the process callback returns
    int BeginAnswer = 1; // what the begin callback returns
    const float* RotateTo = nullptr;
};

int RecordBegin(const NewtonMaterial* material, const NewtonBody* body0, const NewtonBody* body1) {
    auto* recorder = static_cast<TRecorder*>(NewtonMaterialGetMaterialPairUserData(material));
    ++recorder->Begins;
    recorder->Body0 = body0;
    recorder->Body1 = body1;
    return recorder->BeginAnswer;
}

int RecordProcess(const NewtonMaterial* material, const NewtonContact*) {
    auto* recorder = static_cast<TRecorder*>(NewtonMaterialGetMaterialPairUserData(material));
    if (recorder->RotateTo != nullptr)
        NewtonMaterialContactRotateTangentDirections(material, recorder->RotateTo);
    TContactRecord record;
    record.Body0 = recorder->Body0;
    record.Body1 = recorder->Body1;
    NewtonMaterialGetContactPositionAndNormal(material, &record.Position.x, &record.Normal.x);
    NewtonMaterialGetContactTangentDirections(material, &record.Tangent0.x, &record.Tangent1.x);
    record.Speed0 = NewtonMaterialGetContactTangentSpeed(material, 0);
    record.Speed1 = NewtonMaterialGetContactTangentSpeed(material, 1);
    record.Separation = NewtonMaterialGetContactSeparation(material);
    recorder->Contacts.push_back(record);
    return recorder->Answer;
}

void RecordEnd(const NewtonMaterial* material) {
    ++static_cast<TRecorder*>(NewtonMaterialGetMaterialPairUserData(material))->Ends;
}

class MaterialPair : public ::testing::Test {
protected:
    void Record(int group0, int group1) {
        NewtonMaterialSetCollisionCallback(Physics.World, group0, group1, &Recorder, RecordBegin,
                                           RecordProcess, RecordEnd);
    }
    int Ground() const { return NewtonMaterialGetDefaultGroupID(Physics.World); }

    TPhysicsTestWorld Physics;
    TRecorder Recorder;
};

TEST_F(MaterialPair, NormalPointsFromBody1TowardBody0ForMeshAndHullPairs) {
    Physics.AddFloor();
    const int boxes = NewtonMaterialCreateGroupID(Physics.World);
    NewtonBody* bottom = Physics.AddBody(Physics.MakeBox({4, 2, 4}), 5.0f, TranslationMatrix(0, 1, 0));
    NewtonBody* top = Physics.AddBody(Physics.MakeBox({2, 2, 2}), 1.0f, TranslationMatrix(0.3f, 3, 0));
    NewtonBodySetMaterialGroupID(bottom, boxes);
    NewtonBodySetMaterialGroupID(top, boxes);
    Record(boxes, Ground());
    Record(boxes, boxes);
    Physics.Step(60);
    Recorder.Contacts.clear();
    Recorder.Begins = Recorder.Ends = 0;
    Physics.Step();
    ASSERT_GT(Recorder.Contacts.size(), 4u);
    int meshContacts = 0, hullContacts = 0;
    for (const TContactRecord& c : Recorder.Contacts) {
        EXPECT_NEAR(VectorLength(c.Normal), 1.0f, 1e-5f);
        // Up when body 0 lies above body 1, down otherwise.
        const float body0Above =
            TPhysicsTestWorld::Position(c.Body0).y - TPhysicsTestWorld::Position(c.Body1).y;
        EXPECT_NEAR(c.Normal.y, body0Above > 0 ? 1.0f : -1.0f, 1e-4f);
        if (c.Body1 != bottom && c.Body1 != top) {
            ++meshContacts;
            EXPECT_EQ(c.Body0, bottom); // a hull on a tree is always body 0
        } else {
            ++hullContacts;
        }
        EXPECT_NEAR(VectorDot(c.Tangent0, c.Normal), 0.0f, 1e-5f);
        const TVector3f t1 = VectorCross(c.Normal, c.Tangent0);
        EXPECT_NEAR(VectorDistance(t1, c.Tangent1), 0.0f, 1e-5f);
    }
    EXPECT_GT(meshContacts, 0);
    EXPECT_GT(hullContacts, 0);
    EXPECT_EQ(Recorder.Begins, 2); // once per pair of bodies per step
    EXPECT_EQ(Recorder.Ends, 2);
}

// The separation is the gap between the surfaces at the point: about zero for a box resting on
// the floor, the height of the gap for a box held above it (the solver keeps such points up to
// 0.2 units apart), whatever the box does within the step.
TEST_F(MaterialPair, SeparationIsTheGapBetweenTheSurfaces) {
    Physics.AddFloor();
    const int boxes = NewtonMaterialCreateGroupID(Physics.World);
    NewtonBody* resting = Physics.AddBody(Physics.MakeBox({2, 2, 2}), 1.0f, TranslationMatrix(0, 1, 0));
    NewtonBody* held = Physics.AddBody(Physics.MakeBox({2, 2, 2}), 1.0f, TranslationMatrix(20, 1.12f, 0));
    NewtonBodySetForceAndTorqueCallback(held, nullptr); // no weight: it stays 0.12 above the floor
    for (NewtonBody* body : {resting, held})
        NewtonBodySetMaterialGroupID(body, boxes);
    Record(boxes, Ground());
    Physics.Step(30);
    Recorder.Contacts.clear();
    Physics.Step();
    int restingPoints = 0, heldPoints = 0;
    for (const TContactRecord& c : Recorder.Contacts) {
        if (c.Body0 == resting) {
            ++restingPoints;
            EXPECT_NEAR(c.Separation, 0.0f, 0.002f);
        } else {
            ++heldPoints;
            EXPECT_NEAR(c.Separation, 0.12f, 0.002f);
        }
    }
    EXPECT_GT(restingPoints, 0);
    EXPECT_GT(heldPoints, 0);
}

// A box resting across several cells of a flat floor lies on triangles that share edges; each
// triangle clips the box's face, so both triangles of an edge found the same points there. One
// place is one contact: no two points at the same place, the box's four corners still among
// them, and it rests.
TEST_F(MaterialPair, OnePointPerPlaceWhereCoplanarTrianglesShareAnEdge) {
    Physics.AddFloor();
    const int boxes = NewtonMaterialCreateGroupID(Physics.World);
    // 25 long and 8 wide across the 10-unit cells, off the cell corners.
    NewtonBody* box = Physics.AddBody(Physics.MakeBox({8, 2, 25}), 5.0f, TranslationMatrix(3, 1, 2));
    NewtonBodySetMaterialGroupID(box, boxes);
    Record(boxes, Ground());
    Physics.Step(60);
    Recorder.Contacts.clear();
    Physics.Step();
    ASSERT_GE(Recorder.Contacts.size(), 4u);
    for (size_t i = 0; i < Recorder.Contacts.size(); ++i)
        for (size_t j = 0; j < i; ++j)
            EXPECT_GT(VectorDistance(Recorder.Contacts[i].Position, Recorder.Contacts[j].Position), 0.01f)
                << "points " << j << " and " << i << " of " << Recorder.Contacts.size();
    const TVector3f centre = TPhysicsTestWorld::Position(box);
    for (float dx : {-4.0f, 4.0f})
        for (float dz : {-12.5f, 12.5f}) {
            const TVector3f corner{centre.x + dx, 0.0f, centre.z + dz};
            float nearest = 1e9f;
            for (const TContactRecord& c : Recorder.Contacts)
                nearest = std::min(nearest, VectorDistance(c.Position, corner));
            EXPECT_LT(nearest, 0.05f) << "corner " << dx << ", " << dz;
        }
    EXPECT_LT(VectorLength(TPhysicsTestWorld::Velocity(box)), 1e-3f);
}

TEST_F(MaterialPair, FirstTangentFollowsTheSlidingVelocity) {
    Physics.AddFloor();
    const int boxes = NewtonMaterialCreateGroupID(Physics.World);
    NewtonMaterialSetDefaultFriction(Physics.World, boxes, Ground(), 0.05f, 0.05f);
    NewtonBody* box = Physics.AddBody(Physics.MakeBox({2, 2, 2}), 1.0f, TranslationMatrix(0, 1.02f, 0));
    NewtonBodySetMaterialGroupID(box, boxes);
    Record(boxes, Ground());
    Physics.Step(5);
    const float slide[3] = {12, 0, -5};
    NewtonBodySetVelocity(box, slide);
    Recorder.Contacts.clear();
    Physics.Step();
    ASSERT_FALSE(Recorder.Contacts.empty());
    const TVector3f v = TPhysicsTestWorld::Velocity(box);
    TVector3f along{v.x, 0, v.z};
    VectorNormalize(along);
    for (const TContactRecord& c : Recorder.Contacts) {
        EXPECT_EQ(c.Body0, box);
        EXPECT_GT(c.Speed0, 12.0f); // the body's speed relative to the floor, >= 0
        EXPECT_NEAR(c.Speed1, 0.0f, 1e-3f);
        EXPECT_GT(VectorDot(c.Tangent0, along), 0.999f);
    }
}

TEST_F(MaterialPair, RotatingTheTangentsPutsTangent0AlongTheDirectionInThePlane) {
    Physics.AddSlope(20.0f);
    Physics.AddBody(Physics.MakeBox({2, 2, 2}), 1.0f, RotationMatrix({0, 0, 1}, 0.349f, {0, 1.1f, 0}));
    const float direction[3] = {1, 5, 2}; // mostly along the normal
    Recorder.RotateTo = direction;
    Record(Ground(), Ground());
    Physics.Step(10);
    ASSERT_FALSE(Recorder.Contacts.empty());
    for (const TContactRecord& c : Recorder.Contacts) {
        TVector3f d{1, 5, 2};
        d = VectorSubtract(d, VectorScale(c.Normal, VectorDot(d, c.Normal)));
        VectorNormalize(d);
        EXPECT_GT(VectorDot(c.Tangent0, d), 0.99999f);
        EXPECT_NEAR(VectorDistance(c.Tangent1, VectorCross(c.Normal, c.Tangent0)), 0.0f, 1e-5f);
    }
}

struct TDropThroughCase {
    const char* Name;
    bool Collidable;
    int BeginAnswer, ProcessAnswer;
    bool Fast; // with continuous collision at 300 units/s
};

class PairThatDoesNotTouch : public MaterialPair, public ::testing::WithParamInterface<TDropThroughCase> {};

TEST_P(PairThatDoesNotTouch, LetsTheBoxFallThrough) {
    const TDropThroughCase c = GetParam();
    Physics.AddFloor();
    const int boxes = NewtonMaterialCreateGroupID(Physics.World);
    NewtonMaterialSetDefaultCollidable(Physics.World, boxes, Ground(), c.Collidable ? 1 : 0);
    Recorder.BeginAnswer = c.BeginAnswer;
    Recorder.Answer = c.ProcessAnswer;
    Record(boxes, Ground());
    NewtonBody* box =
        Physics.AddBody(Physics.MakeBox({2, 2, 2}), 1.0f, TranslationMatrix(0, c.Fast ? 20.0f : 1.5f, 0));
    NewtonBodySetMaterialGroupID(box, boxes);
    if (c.Fast) {
        NewtonBodySetContinuousCollisionMode(box, 1);
        const float down[3] = {0, -300, 0};
        NewtonBodySetVelocity(box, down);
    }
    Physics.Step(60);
    EXPECT_LT(TPhysicsTestWorld::Position(box).y, -20.0f);
    if (!c.Collidable) {
        EXPECT_TRUE(Recorder.Contacts.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, PairThatDoesNotTouch,
                         ::testing::Values(TDropThroughCase{"NotCollidable", false, 1, 1, false},
                                           TDropThroughCase{"NotCollidableInTheSweep", false, 1, 1, true},
                                           TDropThroughCase{"BeginSaysNo", true, 0, 1, false},
                                           TDropThroughCase{"ProcessSaysNo", true, 1, 0, false}),
                         [](const auto& info) { return std::string(info.param.Name); });

// A 2 x 2 x 2 box resting on a slope through the origin rising along +x.
TMatrix4f OnSlope(float angle) {
    const float lift = 1.001f;
    return RotationMatrix({0, 0, 1}, angle, {-lift * std::sin(angle), lift * std::cos(angle), 0});
}

// On a 15 degree slope (tan 0.27): static friction decides whether a resting box stays,
// kinetic friction whether a sliding one slows down.
struct TFrictionCase {
    const char* Name;
    float Static, Kinetic;
    float InitialSpeed; // down the slope
    bool Moves;
};

class SlopeFriction : public MaterialPair, public ::testing::WithParamInterface<TFrictionCase> {};

TEST_P(SlopeFriction, StaticHoldsRestingBoxesKineticActsOnSlidingOnes) {
    const TFrictionCase c = GetParam();
    Physics.AddSlope(15.0f);
    const int boxes = NewtonMaterialCreateGroupID(Physics.World);
    if (c.Static >= 0)
        NewtonMaterialSetDefaultFriction(Physics.World, boxes, Ground(), c.Static, c.Kinetic);
    const float angle = 15.0f * float(M_PI) / 180.0f;
    NewtonBody* box = Physics.AddBody(Physics.MakeBox({2, 2, 2}), 1.0f, OnSlope(angle));
    NewtonBodySetMaterialGroupID(box, boxes);
    Physics.Step(3);
    const float v[3] = {-c.InitialSpeed * std::cos(angle), -c.InitialSpeed * std::sin(angle), 0};
    NewtonBodySetVelocity(box, v);
    Physics.Step(100);
    const float speed = VectorLength(TPhysicsTestWorld::Velocity(box));
    if (c.Moves) {
        EXPECT_GT(speed, 1.0f);
    } else {
        EXPECT_LT(speed, 0.01f);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, SlopeFriction,
                         ::testing::Values(TFrictionCase{"StaticHolds", 0.5f, 0.1f, 0.0f, false},
                                           TFrictionCase{"StaticTooLow", 0.2f, 0.2f, 0.0f, true},
                                           TFrictionCase{"KineticTooLowKeepsSliding", 0.5f, 0.1f, 5.0f, true},
                                           TFrictionCase{"KineticStops", 0.5f, 0.5f, 5.0f, false},
                                           // The defaults: static 0.9 holds on 15 degrees.
                                           TFrictionCase{"Defaults", -1.0f, -1.0f, 0.0f, false}),
                         [](const auto& info) { return std::string(info.param.Name); });

// Long hulls dropped flat onto a floor with high friction (as the tank's tracks): the impact
// spreads over many points, and as the solver shifts the load between them a point may end up
// carrying none. Its friction must then be none too; an impulse left on it pushes the hull
// sideways and turns it. Dropped straight, a hull must land where it was dropped, unturned.
struct TFlatDropCase {
    const char* Name;
    TVector3f Size;
    float Height; // of the drop, above resting
};

void PrintTo(const TFlatDropCase& c, std::ostream* os) {
    *os << c.Name;
}

class FlatDrop : public MaterialPair, public ::testing::WithParamInterface<TFlatDropCase> {};

TEST_P(FlatDrop, LandsWhereItWasDroppedUnturned) {
    const TFlatDropCase c = GetParam();
    Physics.AddFloor();
    const int hulls = NewtonMaterialCreateGroupID(Physics.World);
    NewtonMaterialSetDefaultFriction(Physics.World, hulls, Ground(), 4.0f, 6.0f);
    NewtonMaterialSetDefaultElasticity(Physics.World, hulls, Ground(), 0.1f);
    NewtonMaterialSetDefaultSoftness(Physics.World, hulls, Ground(), 1.0f);
    // Off the floor's grid lines, so that the hull lies across cells and their diagonals.
    const TVector3f drop{3.3f, c.Size.y / 2 + c.Height, 4.1f};
    NewtonBody* hull = Physics.AddBody(Physics.MakeBox(c.Size), 25.0f, TranslationMatrix(drop.x, drop.y, drop.z));
    NewtonBodySetMaterialGroupID(hull, hulls);
    Physics.Step(250);
    const TVector3f rest = TPhysicsTestWorld::Position(hull);
    const TVector3f x = MatrixAxis(TPhysicsTestWorld::Matrix(hull), 0);
    const float offset = std::hypot(rest.x - drop.x, rest.z - drop.z);
    const float turn = std::atan2(-x.z, x.x) * 180.0f / float(M_PI);
    EXPECT_LT(offset, 0.01f);
    EXPECT_LT(std::fabs(turn), 0.05f) << "degrees";
}

INSTANTIATE_TEST_SUITE_P(Cases, FlatDrop,
                         ::testing::Values(TFlatDropCase{"TrackFromTwelveUnits", {5, 2, 18}, 12.0f},
                                           TFlatDropCase{"TrackFromTwoUnits", {5, 2, 18}, 2.0f},
                                           TFlatDropCase{"WidePlateFromTwelveUnits", {20, 1, 30}, 12.0f},
                                           TFlatDropCase{"CubeFromTwelveUnits", {4, 4, 4}, 12.0f}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(MaterialDefaults, StaticFrictionIsPointNine) {
    // tan 40 degrees = 0.84 < 0.9 holds; tan 45 degrees = 1 > 0.9 slides.
    for (float degrees : {40.0f, 45.0f}) {
        TPhysicsTestWorld physics;
        physics.AddSlope(degrees);
        const float angle = degrees * float(M_PI) / 180.0f;
        NewtonBody* box = physics.AddBody(physics.MakeBox({2, 2, 2}), 1.0f, OnSlope(angle));
        physics.Step(50);
        const TVector3f settled = TPhysicsTestWorld::Position(box);
        physics.Step(50);
        // Held this close to the friction limit the box trembles (instantaneous speeds of up to
        // about 0.01), so what counts is how far it goes.
        const float moved = VectorDistance(settled, TPhysicsTestWorld::Position(box));
        const float speed = VectorLength(TPhysicsTestWorld::Velocity(box));
        if (degrees < 42) {
            EXPECT_LT(moved, 0.005f) << degrees;
        } else {
            EXPECT_GT(speed, 1.0f) << degrees;
        }
    }
}

float ReboundHeight(float elasticity) {
    TPhysicsTestWorld physics;
    physics.AddFloor();
    const int ground = NewtonMaterialGetDefaultGroupID(physics.World);
    NewtonMaterialSetDefaultElasticity(physics.World, ground, ground, elasticity);
    NewtonBody* box = physics.AddBody(physics.MakeBox({2, 2, 2}), 1.0f, TranslationMatrix(0, 21, 0));
    float lowest = 1e9f, rebound = 0;
    for (int i = 0; i < 150; ++i) {
        physics.Step();
        const float y = TPhysicsTestWorld::Position(box).y;
        lowest = std::min(lowest, y);
        if (lowest < 1.5f)
            rebound = std::max(rebound, y - 1.0f);
    }
    return rebound;
}

TEST(MaterialElasticity, BouncesInProportion) {
    // Dropped from 20 units: an elasticity e rebounds to about e^2 x 20.
    EXPECT_NEAR(ReboundHeight(0.8f), 0.64f * 20.0f, 2.5f);
    EXPECT_LT(ReboundHeight(0.0f), 0.3f);
}

// A box started 0.5 units inside the floor, without gravity: one step removes the share of the
// penetration that the pair's softness sets, 0.8 x (1 - 0.5 x softness).
float PenetrationLeftAfterOneStep(float softness) {
    TPhysicsTestWorld physics;
    physics.AddFloor();
    const int ground = NewtonMaterialGetDefaultGroupID(physics.World);
    NewtonMaterialSetDefaultSoftness(physics.World, ground, ground, softness);
    NewtonMaterialSetDefaultElasticity(physics.World, ground, ground, 0.0f);
    NewtonBody* box = physics.AddBody(physics.MakeBox({2, 2, 2}), 1.0f, TranslationMatrix(0, 0.5f, 0));
    NewtonBodySetForceAndTorqueCallback(box, nullptr);
    physics.Step();
    return 1.0f - TPhysicsTestWorld::Position(box).y;
}

TEST(MaterialSoftness, SetsHowFastPenetrationIsRemoved) {
    EXPECT_NEAR(PenetrationLeftAfterOneStep(0.0f), 0.5f * (1.0f - 0.8f), 0.01f);
    EXPECT_NEAR(PenetrationLeftAfterOneStep(1.0f), 0.5f * (1.0f - 0.4f), 0.01f);
}

} // namespace
