// The view frustum: planes of a perspective camera checked at the eye and against points,
// the box test's rules (strictly inside, on a plane, enclosing, behind, beyond), and the
// planes read from OpenGL's own matrices against matrices made by GLM.
#include "render/glFrustum.h"

#include "support/GLTestContext.h"

#include <GL/glu.h>
#include <gtest/gtest.h>

#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include <algorithm>

namespace {

// GLM keeps matrices column by column, as OpenGL hands them out.
TMatrix4f FromGlm(const glm::mat4& m) {
    TMatrix4f result;
    std::copy_n(glm::value_ptr(m), 16, result.data());
    return result;
}

float PlaneValue(const TVector4f& plane, const glm::vec3& p) {
    return plane.x * p.x + plane.y * p.y + plane.z * p.z + plane.w;
}

// The frame loop's perspective (60 degrees, 4:3, near 1, far 4096) from an eye looking at a target.
class PerspectiveFrustum : public ::testing::Test {
protected:
    void SetUp() override {
        Frustum.UpdateFromMatrices(FromGlm(glm::perspective(glm::radians(60.0f), 4.0f / 3.0f, 1.0f, 4096.0f)),
                                   FromGlm(glm::lookAt(Eye, Eye + Forward, glm::vec3(0, 1, 0))));
    }
    bool PointVisible(const glm::vec3& p) const { return Frustum.IsBoxVisible({p.x, p.y, p.z}, 0, 0, 0); }

    const glm::vec3 Eye{120.0f, 40.0f, -300.0f};
    const glm::vec3 Forward = glm::normalize(glm::vec3(1.0f, -0.5f, 2.0f));
    TFrustum Frustum;
};

} // namespace

TEST_F(PerspectiveFrustum, PlanesAreUnitAndTheNearAndFarValuesAtTheEyeAreTheDepthRange) {
    for (const TVector4f& plane : Frustum.Planes)
        EXPECT_NEAR(std::sqrt(plane.x * plane.x + plane.y * plane.y + plane.z * plane.z), 1.0f, 1e-5f);
    EXPECT_NEAR(PlaneValue(Frustum.Planes[TFrustum::Near], Eye), -1.0f, 1e-3f);
    EXPECT_NEAR(PlaneValue(Frustum.Planes[TFrustum::Far], Eye), 4096.0f, 0.5f);
    // The four side planes pass through the eye.
    for (int side : {TFrustum::Right, TFrustum::Left, TFrustum::Bottom, TFrustum::Top})
        EXPECT_NEAR(PlaneValue(Frustum.Planes[std::size_t(side)], Eye), 0.0f, 1e-3f) << side;
}

TEST_F(PerspectiveFrustum, PointsAndBoxes) {
    const glm::vec3 right = glm::normalize(glm::cross(Forward, glm::vec3(0, 1, 0)));
    // tan(30 degrees) x 4/3: the right edge of the view at distance d lies d x 0.7698 to the side.
    const float halfWidth = std::tan(glm::radians(30.0f)) * 4.0f / 3.0f;
    struct TCase {
        const char* Name;
        glm::vec3 Point;
        bool Visible;
    };
    const TCase points[] = {
        {"straight ahead", Eye + 10.0f * Forward, true},
        {"just past the near plane", Eye + 1.01f * Forward, true},
        {"before the near plane", Eye + 0.99f * Forward, false},
        {"just before the far plane", Eye + 4095.0f * Forward, true},
        {"beyond the far plane", Eye + 4097.0f * Forward, false},
        {"behind the eye", Eye - 10.0f * Forward, false},
        {"inside the right edge", Eye + 100.0f * Forward + 0.98f * 100.0f * halfWidth * right, true},
        {"outside the right edge", Eye + 100.0f * Forward + 1.02f * 100.0f * halfWidth * right, false},
    };
    for (const TCase& c : points)
        EXPECT_EQ(PointVisible(c.Point), c.Visible) << c.Name;

    const auto boxVisible = [&](const glm::vec3& centre, float half) {
        return Frustum.IsBoxVisible({centre.x, centre.y, centre.z}, half, half, half);
    };
    EXPECT_TRUE(boxVisible(Eye, 10000.0f)) << "a box enclosing the whole frustum";
    EXPECT_TRUE(boxVisible(Eye - 10.0f * Forward, 12.0f)) << "a box reaching past the eye";
    EXPECT_FALSE(boxVisible(Eye - 50.0f * Forward, 20.0f)) << "a box behind the eye";
    EXPECT_FALSE(boxVisible(Eye + 5000.0f * Forward, 100.0f)) << "a box beyond the far plane";
    EXPECT_FALSE(boxVisible(Eye + 200.0f * Forward + 400.0f * right, 20.0f)) << "a box off to the right";
}

TEST(Frustum, OnlyCornersStrictlyInsideCount) {
    // An identity projection and camera: the frustum is the cube |x|, |y|, |z| <= 1 and its
    // plane values are exact.
    TFrustum frustum;
    frustum.UpdateFromMatrices(MatrixIdentity(), MatrixIdentity());
    EXPECT_EQ(frustum.Planes[TFrustum::Right].x, -1.0f);
    EXPECT_EQ(frustum.Planes[TFrustum::Right].w, 1.0f);
    struct TCase {
        const char* Name;
        TVector3f Center;
        TVector3f Half;
        bool Visible;
    };
    const TCase cases[] = {
        {"a box lying flat in the right plane", {1, 0, 0}, {0, 0.5f, 0.5f}, false},
        {"the same a little inside", {0.999f, 0, 0}, {0, 0.5f, 0.5f}, true},
        {"a box lying flat in the top plane", {0.2f, 1, 0}, {0.5f, 0, 0.5f}, false},
        {"a box beyond the far plane touching it", {0, 0, 1.5f}, {0.5f, 0.5f, 0.5f}, false},
        {"a box across the far plane", {0, 0, 1.4f}, {0.5f, 0.5f, 0.5f}, true},
        {"a point inside", {0.5f, -0.5f, 0.5f}, {0, 0, 0}, true},
        {"a point on the left plane", {-1, 0, 0}, {0, 0, 0}, false},
        {"a point on an edge, outside", {1, 1, 0}, {0, 0, 0}, false},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(frustum.IsBoxVisible(c.Center, c.Half.x, c.Half.y, c.Half.z), c.Visible) << c.Name;

    // Before any update every plane is zero, so nothing is inside.
    EXPECT_FALSE(TFrustum().IsBoxVisible({0, 0, 0}, 1, 1, 1));
}

namespace {

class FrustumGLTest : public GLTestContext {};

} // namespace

TEST_F(FrustumGLTest, UpdateReadsTheCurrentMatrices) {
    // The frame loop's projection and camera in OpenGL ...
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(60.0, 1024.0 / 768.0, 1.0, 4096.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glTranslatef(0.0f, 0.0f, -90.0f);
    glRotatef(45.0f, 1.0f, 0.0f, 0.0f);
    glRotatef(30.0f, 0.0f, 1.0f, 0.0f);
    glTranslatef(150.0f, -20.0f, 100.0f);
    TFrustum fromGL;
    fromGL.Update();

    // ... and in GLM.
    glm::mat4 camera = glm::translate(glm::mat4(1.0f), glm::vec3(0, 0, -90));
    camera = glm::rotate(camera, glm::radians(45.0f), glm::vec3(1, 0, 0));
    camera = glm::rotate(camera, glm::radians(30.0f), glm::vec3(0, 1, 0));
    camera = glm::translate(camera, glm::vec3(150, -20, 100));
    TFrustum fromGlm;
    fromGlm.UpdateFromMatrices(
        FromGlm(glm::perspective(glm::radians(60.0f), 1024.0f / 768.0f, 1.0f, 4096.0f)), FromGlm(camera));
    for (std::size_t i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(fromGL.Planes[i].x, fromGlm.Planes[i].x, 1e-4f);
        EXPECT_NEAR(fromGL.Planes[i].y, fromGlm.Planes[i].y, 1e-4f);
        EXPECT_NEAR(fromGL.Planes[i].z, fromGlm.Planes[i].z, 1e-4f);
        EXPECT_NEAR(fromGL.Planes[i].w, fromGlm.Planes[i].w,
                    2e-3f * std::max(1.0f, std::abs(fromGlm.Planes[i].w)));
    }
    // The eye (at the hull position (-150, 20, -100) plus 90 back along the view) sees the target.
    EXPECT_TRUE(fromGL.IsBoxVisible({-150.0f, 20.0f, -100.0f}, 0, 0, 0));
}
