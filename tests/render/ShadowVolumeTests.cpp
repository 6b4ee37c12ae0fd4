// Shadow volumes: the cube's silhouette and volume counts, extrusion for both kinds of light,
// updates skipped for a resting body, open meshes; then the volume checked against the
// geometry of shadows itself: its winding number around sample points (headless) and the
// stencil counts a real GL context leaves on a floor and on the caster (both windings of the
// mesh, straight, slanted and point lights, turned poses).
#include "render/glShadowVolumes.h"

#include "support/AssetFiles.h"
#include "support/GLTestContext.h"
#include "support/PhysicsTestWorld.h"

#include <GL/gl.h>
#include <GL/glu.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>
#include <stdexcept>
#include <string>

namespace {

using TFaces = std::vector<std::array<std::int32_t, 3>>;

const TVector4f ProgramLight{0.0f, 25.0f, 0.0f, 0.0f}; // straight above, at infinity

struct TBox {
    TVector3f Low, High;
};

// Boxes as one mesh with split corners (so welding has work to do), wound counter-clockwise
// seen from outside, or clockwise like the tank model.
struct TMesh {
    std::vector<TVector3f> Vertices;
    TFaces Faces;
};

TMesh MeshOfBoxes(const std::vector<TBox>& boxes, bool clockwise) {
    TMesh mesh;
    for (const TBox& box : boxes) {
        const TTestMesh cube = CubeMesh("box", box.Low, box.High, true);
        const auto first = static_cast<std::int32_t>(mesh.Vertices.size());
        mesh.Vertices.insert(mesh.Vertices.end(), cube.Vertices.begin(), cube.Vertices.end());
        for (const auto& face : cube.Faces) {
            if (clockwise)
                mesh.Faces.push_back({first + face[0], first + face[2], first + face[1]});
            else
                mesh.Faces.push_back({first + face[0], first + face[1], first + face[2]});
        }
    }
    return mesh;
}

TShadowVolume VolumeOf(const TMesh& mesh) {
    TShadowVolume volume;
    volume.BuildFromMesh(mesh.Vertices, mesh.Faces);
    return volume;
}

// A rigid pose: turned by `degrees` about the unit axis, then moved to `position`.
TMatrix4f Pose(TVector3f axis, float degrees, TVector3f position) {
    return RotationMatrix(axis, degrees * std::numbers::pi_v<float> / 180.0f, position);
}

// Where a ray from `origin` along `direction` (for t in (0, tMax)) meets the box: slab test.
bool RayHitsBox(const TVector3f& origin, const TVector3f& direction, double tMax, const TBox& box) {
    double t0 = 1e-9, t1 = tMax;
    const double o[3] = {origin.x, origin.y, origin.z}, d[3] = {direction.x, direction.y, direction.z};
    const double low[3] = {box.Low.x, box.Low.y, box.Low.z}, high[3] = {box.High.x, box.High.y, box.High.z};
    for (int i = 0; i < 3; ++i) {
        if (std::fabs(d[i]) < 1e-12) {
            if (o[i] < low[i] || o[i] > high[i])
                return false;
            continue;
        }
        double a = (low[i] - o[i]) / d[i], b = (high[i] - o[i]) / d[i];
        if (a > b)
            std::swap(a, b);
        t0 = std::max(t0, a);
        t1 = std::min(t1, b);
        if (t0 > t1)
            return false;
    }
    return true;
}

TBox Grown(const TBox& box, float margin) {
    return {{box.Low.x - margin, box.Low.y - margin, box.Low.z - margin},
            {box.High.x + margin, box.High.y + margin, box.High.z + margin}};
}

bool Inside(const TVector3f& p, const TBox& box) {
    return p.x >= box.Low.x && p.x <= box.High.x && p.y >= box.Low.y && p.y <= box.High.y &&
           p.z >= box.Low.z && p.z <= box.High.z;
}

// How many of the boxes (in model space, the body at `pose`) stand between the world point and
// the light; nothing for a point inside or near a box or near a shadow's edge, where `margin`
// cannot decide.
std::optional<int> BoxesTowardsLight(const TVector3f& world, const TMatrix4f& pose, const TVector4f& light,
                                     const std::vector<TBox>& boxes, float margin) {
    const TVector3f q = MatrixUntransformPoint(pose, world);
    TVector3f direction;
    double tMax = 1e30;
    if (light.w == 0.0f) {
        const TVector3f origin = MatrixUntransformPoint(pose, {0, 0, 0});
        direction = VectorSubtract(MatrixUntransformPoint(pose, {light.x, light.y, light.z}), origin);
    } else {
        direction = VectorSubtract(MatrixUntransformPoint(pose, {light.x, light.y, light.z}), q);
        tMax = 1.0;
    }
    int count = 0;
    for (const TBox& box : boxes) {
        if (Inside(q, Grown(box, margin)))
            return std::nullopt;
        const bool surely = RayHitsBox(q, direction, tMax, Grown(box, -margin));
        const bool maybe = RayHitsBox(q, direction, tMax, Grown(box, margin));
        if (surely != maybe)
            return std::nullopt;
        count += surely ? 1 : 0;
    }
    return count;
}

// The volume's vertices at infinity brought to a finite distance: a directional light's one
// point far along its direction, a point light's rays followed far past the mesh. The volume
// stays a closed surface, so its winding number counts how often a point lies inside.
struct TPoint {
    double x, y, z;
};

TPoint Finite(const TVector4f& v, const TVector4f& light) {
    if (v.w != 0.0f)
        return {v.x, v.y, v.z};
    constexpr double Far = 1e5;
    const double base = light.w != 0.0f ? 1.0 : 0.0;
    return {base * light.x + Far * v.x, base * light.y + Far * v.y, base * light.z + Far * v.z};
}

// Sum of the solid angles of the triangles around q over 4 pi (counter-clockwise seen from
// outside counts positive).
double WindingNumber(const TShadowVolume& volume, const TVector4f& light, const TPoint& q) {
    double total = 0.0;
    for (std::size_t i = 0; i + 2 < volume.VolumeIndices.size(); i += 3) {
        TPoint p[3];
        for (int k = 0; k < 3; ++k) {
            const TPoint f = Finite(volume.VolumeVertices[volume.VolumeIndices[i + k]], light);
            p[k] = {f.x - q.x, f.y - q.y, f.z - q.z};
        }
        const auto dot = [](const TPoint& a, const TPoint& b) { return a.x * b.x + a.y * b.y + a.z * b.z; };
        const auto length = [&](const TPoint& a) { return std::sqrt(dot(a, a)); };
        const TPoint bc{p[1].y * p[2].z - p[1].z * p[2].y, p[1].z * p[2].x - p[1].x * p[2].z,
                        p[1].x * p[2].y - p[1].y * p[2].x};
        const double la = length(p[0]), lb = length(p[1]), lc = length(p[2]);
        const double numerator = dot(p[0], bc);
        const double denominator =
            la * lb * lc + dot(p[0], p[1]) * lc + dot(p[0], p[2]) * lb + dot(p[1], p[2]) * la;
        total += 2.0 * std::atan2(numerator, denominator);
    }
    return total / (4.0 * std::numbers::pi);
}

// Signed area of a closed loop of silhouette edges seen from above (+y).
double AreaSeenFromAbove(const TShadowVolume& volume) {
    double area = 0.0;
    for (const TSilhouetteEdge& edge : volume.Silhouette) {
        const TVector4f& a = volume.WorldVertices[edge.Start];
        const TVector4f& b = volume.WorldVertices[edge.End];
        area += 0.5 * (static_cast<double>(a.z) * b.x - static_cast<double>(a.x) * b.z);
    }
    return area;
}

const TBox UnitCube{{-1, -1, -1}, {1, 1, 1}};

} // namespace

// The cube of 12 triangles raised to y 4..6 under the program's light: with outward winding
// the top is lit and the silhouette is the ring around it; wound clockwise (as the tank model
// is) the bottom counts as lit and the ring lies around the bottom. Side faces have a plane
// value of exactly 0 and are unlit either way. Both rings run clockwise seen from the light,
// so the side quads face out; the volume has 8 side, 2 near-cap and 10 far-cap triangles.
TEST(ShadowVolume, CubeUnderTheProgramsLight) {
    for (const bool clockwise : {false, true}) {
        SCOPED_TRACE(clockwise ? "clockwise" : "counter-clockwise");
        TShadowVolume volume = VolumeOf(MeshOfBoxes({UnitCube}, clockwise));
        volume.Update(TranslationMatrix(0, 5, 0), ProgramLight);

        ASSERT_FALSE(volume.IsOpen);
        ASSERT_EQ(volume.Silhouette.size(), 4u);
        const float ringHeight = clockwise ? 4.0f : 6.0f;
        for (const TSilhouetteEdge& edge : volume.Silhouette) {
            EXPECT_EQ(volume.WorldVertices[edge.Start].y, ringHeight);
            EXPECT_EQ(volume.WorldVertices[edge.End].y, ringHeight);
        }
        EXPECT_DOUBLE_EQ(AreaSeenFromAbove(volume), -4.0);

        EXPECT_EQ(volume.VolumeVertices.size(), 52u);
        EXPECT_EQ(volume.VolumeIndices.size(), 60u);
        EXPECT_EQ(volume.TriangleCount(), 20u);
        int nearCap = 0, farCap = 0;
        for (std::size_t i = 16; i < volume.VolumeVertices.size(); i += 3) {
            const bool near = volume.VolumeVertices[i].w == 1.0f;
            nearCap += near ? 1 : 0;
            farCap += near ? 0 : 1;
            if (near) {
                EXPECT_EQ(volume.VolumeVertices[i].y, ringHeight);
            }
        }
        EXPECT_EQ(nearCap, 2);
        EXPECT_EQ(farCap, 10);
        // Sides: (A, B, B', B', A', A) per edge; caps: one vertex per index, after the sides'.
        const std::uint32_t side[6] = {0, 1, 2, 2, 3, 0};
        for (std::size_t i = 0; i < volume.VolumeIndices.size(); ++i) {
            const std::size_t expected = i < 24 ? 4 * (i / 6) + side[i % 6] : i - 8;
            EXPECT_EQ(volume.VolumeIndices[i], expected);
        }
    }
}

// A directional light sends every extruded vertex to its one point at infinity; a point light
// sends each along the ray from the light through it.
TEST(ShadowVolume, ExtrusionForBothKindsOfLight) {
    const TMatrix4f pose = Pose({0.6f, 0.0f, 0.8f}, 25.0f, {2.0f, 7.0f, -3.0f});
    for (const TVector4f light : {TVector4f{4.0f, 25.0f, -3.0f, 0.0f}, TVector4f{6.0f, 30.0f, -5.0f, 1.0f}}) {
        SCOPED_TRACE("w = " + std::to_string(light.w));
        TShadowVolume volume = VolumeOf(MeshOfBoxes({UnitCube}, false));
        volume.Update(pose, light);
        const std::size_t sides = 4 * volume.Silhouette.size();
        ASSERT_GT(sides, 0u);
        const auto extruded = [&](const TVector4f& p) {
            return light.w == 0.0f ? TVector4f{-light.x, -light.y, -light.z, 0.0f}
                                   : TVector4f{p.x - light.x, p.y - light.y, p.z - light.z, 0.0f};
        };
        const auto same = [](const TVector4f& a, const TVector4f& b) {
            return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w;
        };
        for (std::size_t i = 0; i < sides; i += 4) {
            EXPECT_TRUE(same(volume.VolumeVertices[i + 2], extruded(volume.VolumeVertices[i + 1])));
            EXPECT_TRUE(same(volume.VolumeVertices[i + 3], extruded(volume.VolumeVertices[i])));
        }
        for (std::size_t t = 0; t < volume.CapIndices.size(); ++t) {
            const TVector4f& world = volume.WorldVertices[volume.CapIndices[t]];
            const TVector4f p{world.x, world.y, world.z, 1.0f};
            const TVector4f& cap = volume.VolumeVertices[sides + t];
            EXPECT_TRUE(same(cap, p) || same(cap, extruded(p))) << "cap vertex " << t;
        }
    }
}

// The volume contains exactly the points that the mesh hides from the light, as often as
// boxes hide them: checked by winding numbers on a grid around the caster. The clockwise mesh
// leaves its own inside out of the volume, which is why points inside boxes are not asked.
TEST(ShadowVolume, VolumeHoldsExactlyTheShadowedPoints) {
    const std::vector<std::vector<TBox>> casters = {
        {UnitCube},
        // A wide slab with a small block floating above it: the block shadows the slab.
        {{{-3, -1, -2}, {3, 0, 2}}, {{-1, 1.5f, -0.5f}, {0.5f, 2.5f, 1.0f}}},
    };
    const TVector4f lights[] = {ProgramLight, {4.0f, 25.0f, -3.0f, 0.0f}, {5.0f, 30.0f, -4.0f, 1.0f}};
    const TMatrix4f poses[] = {TranslationMatrix(1.0f, 6.0f, -2.0f),
                               Pose({0.0f, 0.6f, 0.8f}, 30.0f, {-1.0f, 5.0f, 2.0f})};
    int checked = 0, shadowed = 0;
    for (const auto& boxes : casters)
        for (const bool clockwise : {false, true})
            for (const TVector4f& light : lights)
                for (const TMatrix4f& pose : poses) {
                    TShadowVolume volume = VolumeOf(MeshOfBoxes(boxes, clockwise));
                    volume.Update(pose, light);
                    ASSERT_FALSE(volume.IsOpen);
                    for (float x = -7.63f; x < 8.0f; x += 1.1f)
                        for (float y = -6.0f; y < 14.0f; y += 0.9f)
                            for (float z = -7.41f; z < 8.0f; z += 1.1f) {
                                const auto expected = BoxesTowardsLight({x, y, z}, pose, light, boxes, 0.05f);
                                if (!expected)
                                    continue;
                                const double winding = WindingNumber(volume, light, {x, y, z});
                                ASSERT_NEAR(winding, *expected, 1e-6)
                                    << "point (" << x << ", " << y << ", " << z << "), light (" << light.x
                                    << ", " << light.y << ", " << light.z << ", " << light.w << "), "
                                    << (clockwise ? "clockwise" : "counter-clockwise") << ", " << boxes.size()
                                    << " boxes";
                                ++checked;
                                shadowed += *expected > 0 ? 1 : 0;
                            }
                }
    EXPECT_GT(shadowed, 1000); // the grid reaches into the shadows, not only around them
}

// A resting body costs nothing: the same matrix (columns 0..2) rebuilds nothing, whatever the
// light; the memory of a rebuild of the same size is reused. A body first seen exactly at the
// identity has no volume until it moves.
TEST(ShadowVolume, UpdateRebuildsOnlyWhenTheBodyMoved) {
    TShadowVolume volume = VolumeOf(MeshOfBoxes({UnitCube}, false));
    volume.Update(MatrixIdentity(), ProgramLight);
    EXPECT_TRUE(volume.VolumeVertices.empty());

    const TMatrix4f first = TranslationMatrix(0, 5, 0);
    volume.Update(first, ProgramLight);
    ASSERT_EQ(volume.VolumeVertices.size(), 52u);
    const TVector4f* memory = volume.VolumeVertices.data();
    volume.VolumeVertices[0].x = 1234.0f; // marks the volume: a rebuild would overwrite it

    volume.Update(first, TVector4f{5.0f, 25.0f, 0.0f, 1.0f}); // only the light differs
    TMatrix4f fourthColumn = first;
    fourthColumn[3] = fourthColumn[7] = fourthColumn[11] = 0.5f; // column 3 is not compared
    fourthColumn[15] = 2.0f;
    volume.Update(fourthColumn, ProgramLight);
    EXPECT_EQ(volume.VolumeVertices[0].x, 1234.0f);

    volume.Update(TranslationMatrix(0, 5.5f, 0), ProgramLight);
    EXPECT_NE(volume.VolumeVertices[0].x, 1234.0f);
    EXPECT_EQ(volume.VolumeVertices[0].y, 6.5f);
    EXPECT_EQ(volume.VolumeVertices.data(), memory);
}

// An edge without its second face leaves a hole in the volume through which the stencil
// counts of whole screen areas would go wrong: such a mesh is open wherever the edge lies in
// the list, and the open edge gives no silhouette edge.
TEST(ShadowVolume, MeshWithAnOpenEdgeIsOpen) {
    for (const std::size_t removed : {std::size_t{0}, std::size_t{5}, std::size_t{11}}) {
        SCOPED_TRACE("without triangle " + std::to_string(removed));
        TMesh mesh = MeshOfBoxes({UnitCube}, false);
        mesh.Faces.erase(mesh.Faces.begin() + static_cast<std::ptrdiff_t>(removed));
        TShadowVolume volume = VolumeOf(mesh);
        volume.Update(TranslationMatrix(0, 5, 0), ProgramLight);
        EXPECT_TRUE(volume.IsOpen);
        for (const TSilhouetteEdge& edge : volume.Silhouette) {
            const auto record = std::find_if(volume.Edges.begin(), volume.Edges.end(), [&](const TEdge& e) {
                return std::min(e.V0, e.V1) == std::min(edge.Start, edge.End) &&
                       std::max(e.V0, e.V1) == std::max(edge.Start, edge.End);
            });
            ASSERT_NE(record, volume.Edges.end());
            EXPECT_NE(record->Face1, -1);
        }
    }
    // A third triangle on an edge that already has its two: the cube stays closed in its
    // records, but the extra triangle's edges have no partner.
    TMesh fin = MeshOfBoxes({UnitCube}, false);
    fin.Vertices.push_back({0.0f, 3.0f, 0.0f});
    const auto tip = static_cast<std::int32_t>(fin.Vertices.size() - 1);
    fin.Faces.push_back({fin.Faces[0][1], fin.Faces[0][0], tip});
    EXPECT_TRUE(VolumeOf(fin).IsOpen);

    EXPECT_FALSE(VolumeOf(MeshOfBoxes({UnitCube}, true)).IsOpen);
}

TEST(ShadowVolume, EmptyMeshAndBadIndices) {
    TShadowVolume empty = VolumeOf({});
    empty.Update(TranslationMatrix(1, 2, 3), ProgramLight);
    EXPECT_FALSE(empty.IsOpen);
    EXPECT_TRUE(empty.VolumeVertices.empty());
    EXPECT_TRUE(empty.VolumeIndices.empty());

    TShadowVolume volume;
    EXPECT_THROW(volume.BuildFromMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, TFaces{{0, 1, 3}}),
                 std::out_of_range);
    EXPECT_THROW(volume.BuildFromMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, TFaces{{0, -1, 2}}),
                 std::out_of_range);
}

// ---- Drawn into a real stencil buffer ----

namespace {

constexpr int Size = 64; // the test window's client size

class ShadowVolumeStencil : public GLTestContext {
protected:
    // The camera over the floor, a clear picture and the depth test as the frame has them.
    void StartPicture() {
        glViewport(0, 0, Size, Size);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        gluPerspective(60.0, 1.0, 1.0, 4096.0);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        gluLookAt(7.0, 13.0, 11.0, 0.0, 1.0, 0.0, 0.0, 1.0, 0.0);
        glClearColor(0, 0, 0, 0);
        glClearStencil(0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LESS);
        glEnable(GL_CULL_FACE);
        glCullFace(GL_BACK);
    }

    // The floor (y = 0) and the boxes at `pose`, untextured in the current colour.
    static void DrawFloorAndBoxes(const std::vector<TBox>& boxes, const TMatrix4f& pose) {
        glBegin(GL_QUADS); // counter-clockwise seen from above
        glVertex3f(-40, 0, -40);
        glVertex3f(-40, 0, 40);
        glVertex3f(40, 0, 40);
        glVertex3f(40, 0, -40);
        glEnd();
        glPushMatrix();
        glMultMatrixf(pose.data());
        for (const TBox& box : boxes) {
            const TTestMesh cube = CubeMesh("box", box.Low, box.High, false);
            glBegin(GL_TRIANGLES);
            for (const auto& face : cube.Faces)
                for (std::int32_t index : face)
                    glVertex3f(cube.Vertices[index].x, cube.Vertices[index].y, cube.Vertices[index].z);
            glEnd();
        }
        glPopMatrix();
    }

    // Bottom row first.
    template <typename T> std::vector<T> Read(GLenum format, GLenum type, int channels = 1) {
        std::vector<T> values(static_cast<std::size_t>(Size) * Size * channels);
        glReadBuffer(GL_BACK);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, Size, Size, format, type, values.data());
        return values;
    }

    // Runs the frame's shadow path over the floor and the boxes; returns the stencil values the
    // volume left, read before the lit pass (with the depth buffer in Depth).
    std::vector<GLubyte> DrawAndCount(const TShadowVolume& volume, const std::vector<TBox>& boxes,
                                      const TMatrix4f& pose) {
        StartPicture();
        std::vector<GLubyte> stencil;
        RenderShadowPath([&](bool) { DrawFloorAndBoxes(boxes, pose); },
                         [&] {
                             volume.Render();
                             Depth = Read<GLfloat>(GL_DEPTH_COMPONENT, GL_FLOAT);
                             stencil = Read<GLubyte>(GL_STENCIL_INDEX, GL_UNSIGNED_BYTE);
                         });
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        return stencil;
    }

    // The world point seen at pixel (x, y) of the last picture.
    TVector3f WorldAt(int x, int y) const {
        GLdouble modelView[16], projection[16];
        GLint viewport[4];
        glGetDoublev(GL_MODELVIEW_MATRIX, modelView);
        glGetDoublev(GL_PROJECTION_MATRIX, projection);
        glGetIntegerv(GL_VIEWPORT, viewport);
        GLdouble wx, wy, wz;
        gluUnProject(x + 0.5, y + 0.5, Depth[y * Size + x], modelView, projection, viewport, &wx, &wy, &wz);
        return {static_cast<float>(wx), static_cast<float>(wy), static_cast<float>(wz)};
    }

    std::vector<GLfloat> Depth;
};

} // namespace

// Every floor pixel counts 1 exactly where the caster hides the floor from the light and 0
// elsewhere; on the caster, faces turned from the light count 1 and lit faces 0 (the
// polygon offset keeps them out of their own volume). The same for both windings.
TEST_F(ShadowVolumeStencil, CountsMatchTheShadowOnFloorAndCaster) {
    const std::vector<TBox> boxes = {{{-1.5f, 2.0f, -1.5f}, {1.5f, 4.0f, 1.5f}}};
    const TVector4f lights[] = {{-12.0f, 25.0f, 8.0f, 0.0f}, {-8.0f, 20.0f, 6.0f, 1.0f}};
    // Turned so that the eye sees an unlit side (+x) and a lit one (+z) well.
    const TMatrix4f pose = Pose({0.0f, 1.0f, 0.0f}, -20.0f, {0.5f, 0.0f, -0.5f});
    for (const bool clockwise : {false, true})
        for (const TVector4f& light : lights) {
            SCOPED_TRACE(std::string(clockwise ? "clockwise" : "counter-clockwise") +
                         ", w = " + std::to_string(light.w));
            TShadowVolume volume = VolumeOf(MeshOfBoxes(boxes, clockwise));
            volume.Update(pose, light);
            const std::vector<GLubyte> stencil = DrawAndCount(volume, boxes, pose);
            int floorShadow = 0, floorLit = 0, casterShadow = 0, casterLit = 0;
            for (int y = 0; y < Size; ++y)
                for (int x = 0; x < Size; ++x) {
                    const TVector3f p = WorldAt(x, y);
                    const int count = stencil[y * Size + x];
                    if (std::fabs(p.y) < 0.02f) {
                        const auto expected = BoxesTowardsLight(p, pose, light, boxes, 0.15f);
                        if (!expected)
                            continue;
                        EXPECT_EQ(count, *expected) << "floor pixel " << x << ", " << y;
                        (*expected > 0 ? floorShadow : floorLit)++;
                        continue;
                    }
                    // On the caster: the face under the pixel by its model-space coordinate.
                    const TVector3f q = MatrixUntransformPoint(pose, p);
                    const TBox& box = boxes[0];
                    const float along[3] = {q.x, q.y, q.z}, low[3] = {box.Low.x, box.Low.y, box.Low.z},
                                high[3] = {box.High.x, box.High.y, box.High.z};
                    int face = -1, near = 0;
                    for (int axis = 0; axis < 3; ++axis) {
                        if (std::fabs(along[axis] - low[axis]) < 0.02f)
                            face = 2 * axis, ++near;
                        else if (std::fabs(along[axis] - high[axis]) < 0.02f)
                            face = 2 * axis + 1, ++near;
                        else if (along[axis] < low[axis] + 0.15f || along[axis] > high[axis] - 0.15f)
                            near = 2; // close to an edge of the face
                    }
                    if (face < 0 || near != 1)
                        continue;
                    TVector3f normal{0, 0, 0};
                    (&normal.x)[face / 2] = face % 2 == 0 ? -1.0f : 1.0f;
                    MatrixRotateVector(pose, normal);
                    const TVector3f toLight = light.w == 0.0f
                                                  ? TVector3f{light.x, light.y, light.z}
                                                  : VectorSubtract({light.x, light.y, light.z}, p);
                    const bool lit = VectorDot(normal, toLight) > 0.0f;
                    EXPECT_EQ(count, lit ? 0 : 1) << "caster pixel " << x << ", " << y << ", face " << face;
                    (lit ? casterLit : casterShadow)++;
                }
            EXPECT_GT(floorShadow, 40);
            EXPECT_GT(floorLit, 400);
            EXPECT_GT(casterLit, 20);
            EXPECT_GT(casterShadow, 20);
        }
}

// An open volume draws nothing, and neither does an empty one.
TEST_F(ShadowVolumeStencil, OpenAndEmptyVolumesDrawNothing) {
    TMesh open = MeshOfBoxes({UnitCube}, false);
    open.Faces.pop_back();
    TShadowVolume volume = VolumeOf(open);
    const TMatrix4f pose = TranslationMatrix(0, 3, 0);
    volume.Update(pose, ProgramLight);
    ASSERT_FALSE(volume.VolumeIndices.empty());
    const TShadowVolume empty;
    for (const TShadowVolume* drawn : {static_cast<const TShadowVolume*>(&volume), &empty}) {
        const std::vector<GLubyte> stencil = DrawAndCount(*drawn, {}, pose);
        EXPECT_EQ(std::count(stencil.begin(), stencil.end(), 0), Size * Size);
    }
}

// The frame's shadow path with a scene of grey (unlit pass) and white (lit pass) surfaces: the
// floor keeps the unlit grey exactly where the box hides it from the light, everything else
// turns white, and the stencil is clear and its test off afterwards.
TEST_F(ShadowVolumeStencil, ShadowPathKeepsTheUnlitPassInTheShadowOnly) {
    const std::vector<TBox> boxes = {{{-1.5f, 2.0f, -1.5f}, {1.5f, 4.0f, 1.5f}}};
    const TVector4f light{-12.0f, 25.0f, 8.0f, 0.0f};
    const TMatrix4f pose = TranslationMatrix(0.5f, 0.0f, -0.5f);
    for (const bool clockwise : {false, true}) {
        SCOPED_TRACE(clockwise ? "clockwise" : "counter-clockwise");
        TShadowVolume volume = VolumeOf(MeshOfBoxes(boxes, clockwise));
        volume.Update(pose, light);
        StartPicture();
        int scenePasses = 0;
        RenderShadowPath(
            [&](bool lit) {
                ++scenePasses;
                glDisable(GL_TEXTURE_2D);
                glDisable(GL_LIGHTING);
                const float grey = lit ? 1.0f : 0.3f;
                glColor3f(grey, grey, grey);
                DrawFloorAndBoxes(boxes, pose);
            },
            [&] { volume.Render(); });
        EXPECT_EQ(scenePasses, 2);
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        EXPECT_FALSE(glIsEnabled(GL_STENCIL_TEST));
        EXPECT_FALSE(glIsEnabled(GL_LIGHTING));
        EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
        GLint depthFunction = 0;
        GLboolean depthWrites = GL_FALSE;
        glGetIntegerv(GL_DEPTH_FUNC, &depthFunction);
        glGetBooleanv(GL_DEPTH_WRITEMASK, &depthWrites);
        EXPECT_EQ(depthFunction, GL_LESS);
        EXPECT_TRUE(depthWrites);

        const std::vector<GLubyte> stencil = Read<GLubyte>(GL_STENCIL_INDEX, GL_UNSIGNED_BYTE);
        EXPECT_EQ(std::count(stencil.begin(), stencil.end(), 0), Size * Size);
        const std::vector<GLubyte> colour = Read<GLubyte>(GL_RED, GL_UNSIGNED_BYTE);
        Depth = Read<GLfloat>(GL_DEPTH_COMPONENT, GL_FLOAT);
        int shadowed = 0, lit = 0;
        for (int y = 0; y < Size; ++y)
            for (int x = 0; x < Size; ++x) {
                const TVector3f p = WorldAt(x, y);
                if (std::fabs(p.y) > 0.02f)
                    continue; // the box; its faces are the other test's matter
                const auto expected = BoxesTowardsLight(p, pose, light, boxes, 0.15f);
                if (!expected)
                    continue;
                EXPECT_NEAR(colour[y * Size + x], *expected > 0 ? 76.5 : 255.0, 1.0)
                    << "floor pixel " << x << ", " << y;
                (*expected > 0 ? shadowed : lit)++;
            }
        EXPECT_GT(shadowed, 40);
        EXPECT_GT(lit, 400);
    }
}
