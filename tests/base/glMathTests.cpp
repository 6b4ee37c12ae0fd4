// Math checked against GLM on random matrices, plus the edge cases the program leans on.
#include "base/glMath.h"

#include <glm/glm.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <stdexcept>

namespace {

// Our matrices are row-major with row vectors; GLM is column-major with column vectors.
// Loading our 16 floats into a glm::mat4 therefore gives the transpose, which is exactly
// the column-vector form of the same transform: p * M == G * p.
glm::mat4 ToGlm(const TMatrix4f& m) {
    return glm::make_mat4(m.data());
}

// Each element is uniform in [-4, 4] from the seeded generator, so the matrices are the same on
// every run.
TMatrix4f RandomMatrix(std::mt19937& random) {
    std::uniform_real_distribution<float> value(-4.0f, 4.0f);
    TMatrix4f m;
    for (float& e : m)
        e = value(random);
    return m;
}

// Row-major with row vectors: a quarter turn sends the x axis row (1,0,0) to (0,0,-1).
TMatrix4f RotationY(float angle) {
    TMatrix4f m = MatrixIdentity();
    m[0] = std::cos(angle);
    m[2] = -std::sin(angle);
    m[8] = std::sin(angle);
    m[10] = std::cos(angle);
    return m;
}

// The pitch about x comes first and the yaw second, because row vectors apply the left factor
// first. The translation is set last, so it does not change the rotation block.
TMatrix4f RigidTransform(float yaw, float pitch, TVector3f t) {
    TMatrix4f pitchMatrix = MatrixIdentity();
    pitchMatrix[5] = std::cos(pitch);
    pitchMatrix[6] = std::sin(pitch);
    pitchMatrix[9] = -std::sin(pitch);
    pitchMatrix[10] = std::cos(pitch);
    TMatrix4f m = MatrixMultiply(pitchMatrix, RotationY(yaw));
    MatrixSetTranslation(m, t);
    return m;
}

// The tolerance is relative to elements above 1: with tolerance 1e-5, an expected 200 allows 2e-3
// and an expected 0.3 allows 1e-5.
void ExpectMatrixNear(const TMatrix4f& actual, const glm::mat4& expected, float tolerance) {
    const float* e = glm::value_ptr(expected);
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(actual[i], e[i], tolerance * std::max(1.0f, std::fabs(e[i]))) << "element " << i;
}

} // namespace

TEST(MatrixAgainstGlm, MultiplyDeterminantInvertAndTransformAgreeOnRandomMatrices) {
    // A fixed seed makes the 300 pairs repeatable.
    std::mt19937 random(1234);
    std::uniform_real_distribution<float> coordinate(-10.0f, 10.0f);
    int inverted = 0;
    for (int n = 0; n < 300; ++n) {
        const TMatrix4f a = RandomMatrix(random);
        const TMatrix4f b = RandomMatrix(random);
        const glm::mat4 ga = ToGlm(a), gb = ToGlm(b);

        // Row vectors: p * (a * b) applies a first; with column vectors that is gb * ga.
        ExpectMatrixNear(MatrixMultiply(a, b), gb * ga, 1e-5f);

        const float det = MatrixDeterminant(a);
        EXPECT_NEAR(det, glm::determinant(ga), 1e-3f * std::max(1.0f, std::fabs(det)));

        // Only matrices with |det| > 0.5 are inverted, so the GLM comparison avoids
        // ill-conditioned cases.
        if (std::fabs(det) > 0.5f) {
            TMatrix4f inverse = a;
            MatrixInvert(inverse);
            ExpectMatrixNear(inverse, glm::inverse(ga), 1e-3f);
            ++inverted;
        }

        const TVector3f p = {coordinate(random), coordinate(random), coordinate(random)};
        const glm::vec4 expected = ga * glm::vec4(p.x, p.y, p.z, 1.0f);
        // The expected xyz is not divided by w, though random matrices give w other than 1, so
        // MatrixTransformPoint is checked without a divide.
        const TVector3f q = MatrixTransformPoint(a, p);
        EXPECT_NEAR(q.x, expected.x, 1e-3f);
        EXPECT_NEAR(q.y, expected.y, 1e-3f);
        EXPECT_NEAR(q.z, expected.z, 1e-3f);
    }
    // Over 200 of the 300 must pass the determinant filter, so the inverse check is not vacuous.
    EXPECT_GT(inverted, 200);
}

TEST(MatrixInvert, NearSingularThreshold) {
    struct Case {
        float scale;
        bool invertible;
    };
    // Uniform scale s has determinant s^3 (m[15] stays 1).
    for (const Case c : {Case{0.04f, false}, Case{0.1f, true}}) {
        // Scale 0.04 gives det 6.4e-5, and 0.1 gives 1e-3; the two cases put the invert threshold
        // between them.
        TMatrix4f m = MatrixIdentity();
        m[0] = m[5] = m[10] = c.scale;
        MatrixInvert(m);
        if (c.invertible)
            EXPECT_NEAR(m[0], 1.0f / c.scale, 1e-3f);
        else
            EXPECT_EQ(m, MatrixIdentity());
    }
}

TEST(MatrixInvert, RigidTransformInverseIsTransposeAndNegatedTranslation) {
    const TMatrix4f m = RigidTransform(0.7f, -0.3f, {3.0f, -2.0f, 5.0f});
    TMatrix4f inverse = m;
    MatrixInvert(inverse);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            EXPECT_NEAR(inverse[4 * i + j], m[4 * j + i], 1e-5f);
    // Translation of the inverse: -t * R^T.
    const TVector3f t = {m[12], m[13], m[14]};
    for (int j = 0; j < 3; ++j) {
        // The dot product of t with row j of the rotation gives column j of t * R^T.
        const float expected = -(t.x * m[4 * j] + t.y * m[4 * j + 1] + t.z * m[4 * j + 2]);
        EXPECT_NEAR(inverse[12 + j], expected, 1e-5f);
    }

    const TVector3f p = {1.5f, -4.0f, 0.25f};
    // Transforming and then untransforming returns the point within 1e-5.
    const TVector3f back = MatrixUntransformPoint(m, MatrixTransformPoint(m, p));
    EXPECT_NEAR(back.x, p.x, 1e-5f);
    EXPECT_NEAR(back.y, p.y, 1e-5f);
    EXPECT_NEAR(back.z, p.z, 1e-5f);
}

TEST(MatrixMultiply, IdentityAndOrderOfApplication) {
    const TMatrix4f m = RigidTransform(1.1f, 0.4f, {1, 2, 3});
    EXPECT_EQ(MatrixMultiply(m, MatrixIdentity()), m);
    EXPECT_EQ(MatrixMultiply(MatrixIdentity(), m), m);

    // Translate by t, then rotate a quarter turn about y: (1,0,0) + (1,0,0) -> (2,0,0) -> (0,0,-2).
    TMatrix4f translate = MatrixIdentity();
    MatrixSetTranslation(translate, {1, 0, 0});
    // MatrixMultiply(translate, rotation) applies the translation first, matching the traced
    // (0,0,-2).
    const TVector3f p =
        MatrixTransformPoint(MatrixMultiply(translate, RotationY(static_cast<float>(M_PI / 2))), {1, 0, 0});
    EXPECT_NEAR(p.x, 0.0f, 1e-6f);
    EXPECT_NEAR(p.y, 0.0f, 1e-6f);
    EXPECT_NEAR(p.z, -2.0f, 1e-6f);
}

TEST(MatrixRows, IndexOutsideZeroToThreeIsARangeError) {
    TMatrix4f m = MatrixIdentity();
    EXPECT_THROW(MatrixGetRow(m, 4), std::out_of_range);
    EXPECT_THROW(MatrixGetRow(m, -1), std::out_of_range);
    EXPECT_THROW(MatrixSetRow(m, 4, {1, 2, 3, 4}), std::out_of_range);
    // The failed SetRow leaves m unchanged.
    EXPECT_EQ(m, MatrixIdentity());

    // Row 3 holds the translation, with 1 in its last element.
    MatrixSetRow(m, 3, {7, 8, 9, 1});
    // Origin comes from row 3; on an identity rotation, Front, Up and Right are the x, y and z
    // unit axes.
    const TMatrixAxes axes = MatrixToAxes(m);
    EXPECT_EQ(axes.Origin.x, 7.0f);
    EXPECT_EQ(axes.Front.x, 1.0f);
    EXPECT_EQ(axes.Up.y, 1.0f);
    EXPECT_EQ(axes.Right.z, 1.0f);
}

TEST(MatricesDiffer, IgnoresColumnThree) {
    const TMatrix4f a = RigidTransform(0.2f, 0.1f, {1, 2, 3});
    TMatrix4f b = a;
    // Indices 3, 7, 11 and 15 form column three; changing them must not count as a difference.
    b[3] = 5;
    b[7] = 6;
    b[11] = 7;
    b[15] = 8;
    EXPECT_FALSE(MatricesDiffer(a, b));
    // A change of 1e-6 on 3.0 still counts, so any tolerance in the comparison is smaller than
    // that.
    b[14] += 1e-6f;
    EXPECT_TRUE(MatricesDiffer(a, b));
}

TEST(Vectors, NormalizeSkipsOnlyExactZero) {
    TVector3f zero = {0, 0, 0};
    // The exact zero vector is left as it is.
    VectorNormalize(zero);
    EXPECT_EQ(zero.x, 0.0f);
    EXPECT_EQ(zero.y, 0.0f);
    EXPECT_EQ(zero.z, 0.0f);

    TVector3f tiny = {0, 0, 1e-30f};
    // 1e-30 squared underflows in float, yet the vector must still normalise to unit length.
    VectorNormalize(tiny);
    EXPECT_FLOAT_EQ(tiny.z, 1.0f);

    // The offset (3,4,0) gives 5.
    EXPECT_FLOAT_EQ(VectorDistance({1, 2, 3}, {4, 6, 3}), 5.0f);
    const TVector3f c = VectorCross({1, 0, 0}, {0, 1, 0});
    EXPECT_EQ(c.z, 1.0f); // right-handed
}

TEST(Vectors, NearlyEqualIsStrict) {
    // The comparison is strict: a difference equal to the tolerance counts as unequal, and w is
    // compared too.
    EXPECT_FALSE(VerticesNearlyEqual({0, 0, 0, 0}, {0, 0, 0.0001f, 0}, 0.0001f));
    EXPECT_TRUE(VerticesNearlyEqual({0, 0, 0, 0}, {0, 0, 0.00009f, 0}, 0.0001f));
    EXPECT_FALSE(VerticesNearlyEqual({0, 0, 0, 0}, {0, 0, 0, 0.5f}, 0.0001f));
}

TEST(Planes, CounterClockwiseTriangleFacesTheViewer) {
    const TVector4f triangle[3] = {{0, 0, 0, 1}, {1, 0, 0, 1}, {0, 1, 0, 1}};
    // The counter-clockwise triangle in z = 0 gives normal +z and w 0.
    const TVector4f plane = PlaneFromTriangle(triangle, 0, 1, 2);
    EXPECT_EQ(plane.x, 0.0f);
    EXPECT_EQ(plane.y, 0.0f);
    EXPECT_EQ(plane.z, 1.0f);
    EXPECT_EQ(plane.w, 0.0f);

    // Offset triangle: a point in front has a positive plane value equal to its distance.
    const TVector4f raised[3] = {{0, 2, 0, 1}, {0, 2, 1, 1}, {1, 2, 0, 1}}; // CCW seen from +y
    const TVector4f up = PlaneFromTriangle(raised, 0, 1, 2);
    // The plane is y = 2 with normal +y, so w is -2 and (5,7,-3,1) gives 7 - 2 = 5.
    EXPECT_NEAR(Vector4Dot(up, {5, 7, -3, 1}), 5.0f, 1e-6f);

    TVector4f scaled = {0, 0, 4, -8};
    // All four parts are divided by the normal's length, 4: (0,0,4,-8) becomes (0,0,1,-2).
    NormalizePlane(scaled);
    EXPECT_EQ(scaled.z, 1.0f);
    EXPECT_EQ(scaled.w, -2.0f);
}
