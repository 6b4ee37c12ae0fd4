// Ray casts: the filter runs once per hit with body, world normal, collision id, user data and
// fraction, and its answer clips the rest of the ray.
#include "support/PhysicsTestWorld.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

// One record per call of the filter; the normal is copied out of the float array the cast passes
// in.
struct THit {
    const NewtonBody* Body;
    TVector3f Normal;
    int CollisionId;
    float Fraction;
};

// Shared by the filter and the prefilter through the user data pointer: KeepAll picks what Collect
// answers, and Marker counts prefilter calls.
struct TRay {
    std::vector<THit> Hits;
    bool KeepAll = true;
    int Marker = 0;
};

// Answering 1 leaves the whole ray open; answering the hit's own fraction clips the ray there, so
// later hits must lie nearer.
float Collect(const NewtonBody* body, const float* normal, int collisionId, void* userData, float fraction) {
    auto* ray = static_cast<TRay*>(userData);
    ray->Hits.push_back({body, {normal[0], normal[1], normal[2]}, collisionId, fraction});
    return ray->KeepAll ? 1.0f : fraction;
}

class RayCast : public ::testing::Test {
protected:
    void SetUp() override {
        Floor = Physics.AddFloor(0.0f, 100.0f, 10.0f);
        for (int i = 0; i < 3; ++i) {
            const TVector3f size{2, 2, 2};
            std::vector<TVector3f> corners;
            // Bits 0, 1 and 2 of c pick the sign along x, y and z, giving the eight corners of a
            // 2-unit cube.
            for (int c = 0; c < 8; ++c)
                corners.push_back({(c & 1 ? 0.5f : -0.5f) * size.x, (c & 2 ? 0.5f : -0.5f) * size.y,
                                   (c & 4 ? 0.5f : -0.5f) * size.z});
            // Collision ids 100, 101 and 102, with centres at y = 3, 7 and 11, so the tops are at
            // 4, 8 and 12.
            NewtonCollision* box =
                NewtonCreateConvexHull(Physics.World, 8, &corners[0].x, sizeof(TVector3f), 100 + i, nullptr);
            Boxes.push_back(
                Physics.AddBody(box, 1.0f, TranslationMatrix(2.5f, 3.0f + 4.0f * float(i), 2.5f)));
        }
    }

    // No prefilter here, so every body is tested.
    void Cast(TVector3f from, TVector3f to) {
        NewtonWorldRayCast(Physics.World, &from.x, &to.x, Collect, &Ray, nullptr);
    }

    TPhysicsTestWorld Physics;
    NewtonBody* Floor = nullptr;
    std::vector<NewtonBody*> Boxes;
    TRay Ray;
};

TEST_F(RayCast, ReportsEveryHitWithItsNormalIdAndFraction) {
    Cast({2.5f, 20.0f, 2.5f}, {2.5f, -20.0f, 2.5f});
    ASSERT_EQ(Ray.Hits.size(), 4u);
    std::sort(Ray.Hits.begin(), Ray.Hits.end(),
              [](const THit& a, const THit& b) { return a.Fraction < b.Fraction; });
    // Tops of the boxes at y = 12, 8 and 4 (within the collision margin), then the floor.
    for (int i = 0; i < 3; ++i) {
        // The highest box, Boxes[2], is hit first.
        EXPECT_EQ(Ray.Hits[size_t(i)].Body, Boxes[size_t(2 - i)]);
        EXPECT_EQ(Ray.Hits[size_t(i)].CollisionId, 102 - i);
        // The ray runs from y = 20 to y = -20, 40 units: the top at 12 gives (20 - 12) / 40 = 0.2,
        // then 0.3 and 0.4.
        EXPECT_NEAR(Ray.Hits[size_t(i)].Fraction, (20.0f - (12.0f - 4.0f * float(i))) / 40.0f, 0.002f);
        EXPECT_NEAR(Ray.Hits[size_t(i)].Normal.y, 1.0f, 1e-4f);
    }
    const THit& floor = Ray.Hits[3];
    EXPECT_EQ(floor.Body, Floor);
    EXPECT_NEAR(floor.Fraction, 0.5f, 1e-5f);
    EXPECT_NEAR(floor.Normal.y, 1.0f, 1e-5f);
    // (2.5, 2.5) lies in the cell (20, 20) of the floor, in its first triangle.
    EXPECT_EQ(floor.CollisionId, 2 * (10 * 20 + 10));
}

TEST_F(RayCast, TheFiltersAnswerClipsTheRay) {
    Ray.KeepAll = false;
    Cast({2.5f, 20.0f, 2.5f}, {2.5f, -20.0f, 2.5f});
    ASSERT_FALSE(Ray.Hits.empty());
    // Every hit after the first lies nearer than all answers before it.
    float end = 1.0f;
    // Each answer clips the ray, so fractions must strictly fall.
    for (const THit& hit : Ray.Hits) {
        EXPECT_LT(hit.Fraction, end);
        end = hit.Fraction;
    }
    EXPECT_EQ(Ray.Hits.back().Body, Boxes[2]); // the nearest was found
}

TEST_F(RayCast, NormalsFaceTheRaysStart) {
    // At y = 3 the ray passes through only the lowest box (x from 1.5 to 3.5) and enters its -x
    // face.
    Cast({-10.0f, 3.0f, 2.5f}, {10.0f, 3.0f, 2.5f});
    ASSERT_EQ(Ray.Hits.size(), 1u);
    EXPECT_NEAR(Ray.Hits[0].Normal.x, -1.0f, 1e-4f);
    Ray.Hits.clear();
    Cast({2.5f, -5.0f, 2.5f}, {2.5f, 1.0f, 2.5f}); // the floor from below
    ASSERT_EQ(Ray.Hits.size(), 1u);
    EXPECT_NEAR(Ray.Hits[0].Normal.y, -1.0f, 1e-5f);
}

unsigned SkipBoxes(const NewtonBody* body, const NewtonCollision*, void* userData) {
    auto* ray = static_cast<TRay*>(userData);
    ++ray->Marker;
    // A body with user data is skipped (answer 0).
    return NewtonBodyGetUserData(body) == nullptr ? 1u : 0u;
}

TEST_F(RayCast, PrefilterSkipsBodies) {
    for (NewtonBody* box : Boxes)
        NewtonBodySetUserData(box, &Ray);
    const TVector3f from{2.5f, 20.0f, 2.5f}, to{2.5f, -20.0f, 2.5f};
    NewtonWorldRayCast(Physics.World, &from.x, &to.x, Collect, &Ray, SkipBoxes);
    ASSERT_EQ(Ray.Hits.size(), 1u);
    EXPECT_EQ(Ray.Hits[0].Body, Floor);
    // The prefilter is asked at least once for each of the four bodies.
    EXPECT_GE(Ray.Marker, 4);
}

} // namespace
