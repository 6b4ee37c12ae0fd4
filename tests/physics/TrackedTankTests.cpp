// The tank's assembly from small models (start height, masses, mirrored turret, mesh classes,
// which parts collide, models the tank cannot be built from), Reset, and its drawing and the
// debug outlines through GL feedback.
#include "physics/TrackDrive.h"
#include "physics/TrackedTank.h"
#include "render/glDebugDraw.h"
#include "render/glTankDrawing.h"

#include "TankTestWorld.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <stdexcept>

namespace {

// Model units: the tank loads at scale 0.1, so these are ten times the world sizes.
TTestMesh BoxMesh(const std::string& name, TVector3f low, TVector3f high) {
    return CubeMesh(name, VectorScale(low, 10), VectorScale(high, 10), false);
}

// A small tank in world units: a hull box 4 high (y -1..3), a turret at x > 0, two tracks at
// +-x whose bottoms lie 1 below the origin, and a wheel on each side.
std::vector<TTestMesh> SmallTank(const char* leftTrackName = "track_left") {
    std::vector<TTestMesh> meshes = {
        BoxMesh("hull", {-6, -1, -10}, {6, 3, 10}),
        BoxMesh("turret", {1, 3, -3}, {5, 5, 3}),
        BoxMesh(leftTrackName, {7, -1, -9}, {10, 1, 9}),
        BoxMesh("track_right", {-10, -1, -9}, {-7, 1, 9}),
        BoxMesh("wheel_left", {7.5f, -0.5f, -1}, {9.5f, 0.5f, 1}),
        BoxMesh("wheel_right", {-9.5f, -0.5f, -1}, {-7.5f, 0.5f, 1}),
    };
    // The wheels' centres in their matrices, as the model places them.
    meshes[4].Matrix[12] = 85.0f;
    meshes[5].Matrix[12] = -85.0f;
    return meshes;
}

class TankAssembly : public TTankTestWorld {
protected:
    TTrackedTank& Build(const std::vector<TTestMesh>& meshes, TVector3f position = {-150, 0, -100}) {
        UseModels({{"tank", BuildModel({}, meshes)}});
        return AddTank("tank.3df", position);
    }
    static void Bounds(const NewtonBody* body, TVector3f& low, TVector3f& high) {
        NewtonBodyGetAABB(body, &low.x, &high.x);
    }
};

void ExpectAt(const NewtonBody* body, TVector3f p) {
    const TVector3f at = TPhysicsTestWorld::Position(body);
    EXPECT_EQ(at.x, p.x);
    EXPECT_EQ(at.y, p.y);
    EXPECT_EQ(at.z, p.z);
}

} // namespace

TEST_F(TankAssembly, AllBodiesStartAtThePositionRaisedByOneAndAHalfHullHeights) {
    TTrackedTank& tank = Build(SmallTank());
    for (const NewtonBody* body :
         {tank.HullBody, tank.TurretBody, tank.LeftTrack->Body, tank.RightTrack->Body})
        ExpectAt(body, {-150, 6, -100});
    EXPECT_EQ(tank.HullStartMatrix, TPhysicsTestWorld::Matrix(tank.HullBody));
    EXPECT_EQ(tank.LeftTrack->StartMatrix, TPhysicsTestWorld::Matrix(tank.LeftTrack->Body));
    EXPECT_EQ(tank.Settings().BrakeFactor, 50.0f);
    EXPECT_EQ(tank.Settings().MaxTrackSpeed, 90.0f);

    // Masses times the exact inertia of each collision: the hull box alone is 12 x 4 x 20.
    float mass, ixx, iyy, izz;
    NewtonBodyGetMassMatrix(tank.HullBody, &mass, &ixx, &iyy, &izz);
    EXPECT_EQ(mass, 25.0f);
    EXPECT_NEAR(ixx, 25.0f * (4 * 4 + 20 * 20) / 12.0f, 0.05f);
    EXPECT_NEAR(iyy, 25.0f * (12 * 12 + 20 * 20) / 12.0f, 0.05f);
    NewtonBodyGetMassMatrix(tank.TurretBody, &mass, &ixx, &iyy, &izz);
    EXPECT_EQ(mass, 15.0f);
    EXPECT_NEAR(iyy, 15.0f * (4 * 4 + 6 * 6) / 12.0f, 0.05f);
    NewtonBodyGetMassMatrix(tank.RightTrack->Body, &mass, &ixx, &iyy, &izz);
    EXPECT_EQ(mass, 25.0f);
    EXPECT_NEAR(izz, 25.0f * (3 * 3 + 2 * 2) / 12.0f, 0.05f);

    EXPECT_EQ(tank.LeftTrack->Other, tank.RightTrack.get());
    EXPECT_EQ(tank.RightTrack->Other, tank.LeftTrack.get());
    EXPECT_EQ(NewtonBodyGetUserData(tank.LeftTrack->Body), tank.LeftTrack.get());
    EXPECT_EQ(NewtonBodyGetUserData(tank.HullBody), nullptr);
    EXPECT_EQ(NewtonBodyGetMaterialGroupID(tank.HullBody), TankMaterialGroup);
    EXPECT_EQ(NewtonBodyGetMaterialGroupID(tank.TurretBody), TankMaterialGroup);
    EXPECT_EQ(NewtonBodyGetMaterialGroupID(tank.LeftTrack->Body), tank.LeftTrack->MaterialGroup);
    EXPECT_NE(tank.LeftTrack->MaterialGroup, tank.RightTrack->MaterialGroup);
    EXPECT_EQ(tank.LeftTrack->Mesh->Name, "track_left");
}

TEST_F(TankAssembly, TurretCollisionIsTheMirrorImageInXAndTheMeshStaysAsStored) {
    TTrackedTank& tank = Build(SmallTank());
    TVector3f low, high;
    Bounds(tank.TurretBody, low, high);
    EXPECT_NEAR(low.x, -150 - 5, 1e-3f);
    EXPECT_NEAR(high.x, -150 - 1, 1e-3f);
    const TGLBinaryMesh& turret = tank.Model->GetMeshByName("turret");
    for (const TVector3f& v : turret.Vertices)
        EXPECT_GT(v.x, 0.0f);
    // The tracks are not mirrored: "track_left" lies at +x.
    Bounds(tank.LeftTrack->Body, low, high);
    EXPECT_NEAR(low.x, -150 + 7, 1e-3f);
}

TEST_F(TankAssembly, ShadowVolumesPerMeshClassFollowTheirBodies) {
    UseGLContext();
    ShadowLight = {0.0f, 25.0f, 0.0f, 0.0f};
    TTrackedTank& tank = Build(SmallTank());
    TTankDrawing drawing(tank, ShadowLight);
    // One volume per hull mesh, per turret mesh and per track; the wheels cast none.
    ASSERT_EQ(drawing.HullShadows.size(), 1u);
    ASSERT_EQ(drawing.TurretShadows.size(), 1u);
    ASSERT_NE(drawing.LeftTrackShadow, nullptr);
    ASSERT_NE(drawing.RightTrackShadow, nullptr);
    // The turret's volume comes from the mirrored mesh, as its collision does.
    for (const TVector4f& v : drawing.TurretShadows[0]->ModelVertices)
        EXPECT_LT(v.x, 0.0f);
    for (const TVector4f& v : drawing.LeftTrackShadow->ModelVertices)
        EXPECT_GT(v.x, 0.0f);

    // Built at the start poses already; each frame's update follows each body on its own.
    EXPECT_EQ(drawing.HullShadows[0]->Matrix, tank.HullStartMatrix);
    EXPECT_FALSE(drawing.HullShadows[0]->VolumeIndices.empty());
    Physics.Step(20);
    drawing.UpdateShadowVolumes(ShadowLight);
    EXPECT_EQ(drawing.HullShadows[0]->Matrix, TPhysicsTestWorld::Matrix(tank.HullBody));
    EXPECT_EQ(drawing.TurretShadows[0]->Matrix, TPhysicsTestWorld::Matrix(tank.TurretBody));
    EXPECT_EQ(drawing.LeftTrackShadow->Matrix, TPhysicsTestWorld::Matrix(tank.LeftTrack->Body));
    EXPECT_EQ(drawing.RightTrackShadow->Matrix, TPhysicsTestWorld::Matrix(tank.RightTrack->Body));
    for (const TShadowVolume* volume : {drawing.HullShadows[0].get(), drawing.TurretShadows[0].get()})
        EXPECT_FALSE(volume->IsOpen);
}

TEST_F(TankAssembly, MeshClassesByNameRespectCaseButTrackLookupDoesNot) {
    std::vector<TTestMesh> meshes = SmallTank("TRACK_LEFT");
    // "Wheel" with a capital is no wheel: a hull mesh, part of the hull's collision.
    meshes.push_back(BoxMesh("Wheel_spare", {-1, 3, 9}, {1, 8, 11}));
    TTrackedTank& tank = Build(meshes);
    EXPECT_EQ(tank.LeftTrack->Mesh->Name, "TRACK_LEFT");
    const TGLBinaryMesh& spare = tank.Model->GetMeshByName("Wheel_spare");
    EXPECT_TRUE(IsHullMesh(spare));
    EXPECT_FALSE(IsWheelMesh(spare));
    EXPECT_FALSE(IsTurretMesh(spare));
    TVector3f low, high;
    Bounds(tank.HullBody, low, high);
    EXPECT_NEAR(high.y - low.y, 9.0f, 1e-3f); // hull -1..3 and the spare wheel up to 8
    EXPECT_NEAR(high.z, -100 + 11, 1e-3f);
    // Real wheels are centred on their boxes and placed at their matrices' translation.
    const TGLBinaryMesh& wheel = tank.Model->GetMeshByName("wheel_left");
    EXPECT_EQ(wheel.Offset.x, 8.5f);
    EXPECT_NEAR(wheel.Vertices[0].x, -1.0f, 1e-5f);
    EXPECT_TRUE(IsWheelMesh(wheel));
    EXPECT_FALSE(IsHullMesh(tank.Model->GetMeshByName("track_right")));
}

TEST_F(TankAssembly, ModelsWithoutAPartGiveOneClearErrorAndNoTank) {
    struct TCase {
        const char* Name;
        std::vector<TTestMesh> Meshes;
        const char* Message;
    };
    std::vector<TTestMesh> noRight = SmallTank();
    noRight.erase(noRight.begin() + 3);
    std::vector<TTestMesh> noHull = SmallTank();
    noHull.erase(noHull.begin());
    std::vector<TTestMesh> noTurret = SmallTank();
    noTurret.erase(noTurret.begin() + 1);
    const TCase cases[] = {
        {"no right track", noRight, "Mesh \"track_right\" not in found"},
        {"no hull", noHull, "tank.3df has no hull mesh"},
        {"no turret", noTurret, "tank.3df has no turret mesh"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        UseModels({{"tank", BuildModel({}, c.Meshes)}});
        try {
            AddTank("tank.3df", {0, 0, 0});
            ADD_FAILURE() << "built";
        } catch (const std::exception& error) {
            EXPECT_NE(std::string(error.what()).find(c.Message), std::string::npos) << error.what();
        }
        EXPECT_TRUE(Tanks.empty());
        Physics.Step(2); // what was built stays with the world and does no harm
    }
    // A model missing from the package reads as an empty file: the model reader's error.
    EXPECT_ANY_THROW(AddTank("missing.3df", {0, 0, 0}));
    EXPECT_TRUE(Tanks.empty());
}

TEST_F(TankAssembly, PartsNeverCollideWithEachOtherButTheTracksRestOnTheGround) {
    // Everything overlapping: the tracks cross the hull and each other.
    const std::vector<TTestMesh> meshes = {
        BoxMesh("hull", {-6, -0.5f, -10}, {6, 3, 10}),
        BoxMesh("turret", {-5, 2, -3}, {5, 5, 3}),
        BoxMesh("track_left", {-8, -1, -9}, {8, 1, 9}),
        BoxMesh("track_right", {-8, -1, -8}, {8, 1, 8}),
    };
    Physics.AddFloor(-5.0f);
    TTrackedTank& tank = Build(meshes, {0, -5, 0});
    Physics.Step(250); // 3 s: fall 5.25 units and settle
    for (const NewtonBody* body :
         {tank.HullBody, tank.TurretBody, tank.LeftTrack->Body, tank.RightTrack->Body}) {
        EXPECT_LT(VectorLength(TPhysicsTestWorld::Velocity(body)), 0.05f);
        const TVector3f at = TPhysicsTestWorld::Position(body);
        EXPECT_NEAR(at.x, 0.0f, 0.05f);
        EXPECT_NEAR(at.y, -4.0f, 0.1f); // the tracks' bottoms on the floor
        EXPECT_NEAR(at.z, 0.0f, 0.05f);
    }
    EXPECT_FALSE(DebugContacts.empty());
}

TEST_F(TankAssembly, ResetPutsTheBodiesBackAndStopsTheCommandsButKeepsVelocities) {
    Physics.AddFloor(-20.0f);
    TTrackedTank& tank = Build(SmallTank(), {0, -20, 0});
    tank.Drive({19.2f, -19.2f, true, {0.5f}});
    Physics.Step(40);
    const TVector3f velocity = TPhysicsTestWorld::Velocity(tank.HullBody);
    ASSERT_NE(tank.HullStartMatrix, TPhysicsTestWorld::Matrix(tank.HullBody));
    tank.Reset();
    EXPECT_EQ(tank.LeftTrack->Speed, 0.0f);
    EXPECT_EQ(tank.RightTrack->Speed, 0.0f);
    EXPECT_TRUE(tank.Braking());
    EXPECT_EQ(tank.TurretJoint->TargetAngle, 0.5f);
    EXPECT_EQ(TPhysicsTestWorld::Matrix(tank.HullBody), tank.HullStartMatrix);
    EXPECT_EQ(TPhysicsTestWorld::Matrix(tank.TurretBody), tank.TurretStartMatrix);
    EXPECT_EQ(TPhysicsTestWorld::Matrix(tank.LeftTrack->Body), tank.LeftTrack->StartMatrix);
    EXPECT_EQ(TPhysicsTestWorld::Matrix(tank.RightTrack->Body), tank.RightTrack->StartMatrix);
    const TVector3f after = TPhysicsTestWorld::Velocity(tank.HullBody);
    EXPECT_EQ(after.x, velocity.x);
    EXPECT_EQ(after.y, velocity.y);
    EXPECT_EQ(after.z, velocity.z);
}

// ---- Drawing ----

namespace {

TMatrix4f CurrentModelView() {
    TMatrix4f m;
    glGetFloatv(GL_MODELVIEW_MATRIX, m.data());
    return m;
}

// The vertices of the lines drawn by `draw` between glBegin(GL_LINES) and glEnd, captured with
// GL feedback under identity matrices (so window coordinates are the vertices' x, y scaled).
std::vector<std::pair<TVector3f, TVector3f>> FeedbackLines(const std::function<void()>& draw) {
    std::vector<GLfloat> buffer(1 << 16);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-1000, 1000, -1000, 1000, -1000, 1000);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glViewport(0, 0, 64, 64);
    glFeedbackBuffer(static_cast<GLsizei>(buffer.size()), GL_3D, buffer.data());
    glRenderMode(GL_FEEDBACK);
    glBegin(GL_LINES);
    draw();
    glEnd();
    const GLint count = glRenderMode(GL_RENDER);
    // Back from window coordinates of the 64 x 64 viewport to the ortho box.
    const auto point = [&](GLint at) {
        return TVector3f{buffer[at] / 32.0f * 1000 - 1000, buffer[at + 1] / 32.0f * 1000 - 1000,
                         -(buffer[at + 2] * 2 - 1) * 1000};
    };
    std::vector<std::pair<TVector3f, TVector3f>> lines;
    for (GLint at = 0; at < count;) {
        const GLfloat token = buffer[at];
        if (token == GL_LINE_TOKEN || token == GL_LINE_RESET_TOKEN) {
            lines.push_back({point(at + 1), point(at + 4)});
            at += 7;
        } else {
            ADD_FAILURE() << "unexpected feedback token " << token;
            break;
        }
    }
    return lines;
}

} // namespace

TEST_F(TankAssembly, RenderAnimatesByCommandAndLeavesTheMatrixAndCulling) {
    UseGLContext();
    TTrackedTank& tank = Build(SmallTank());
    TTankDrawing drawing(tank, ShadowLight);
    TGLBinaryMesh& leftWheel = tank.Model->GetMeshByName("wheel_left");   // Offset.x > 0
    TGLBinaryMesh& rightWheel = tank.Model->GetMeshByName("wheel_right"); // Offset.x < 0
    glEnable(GL_CULL_FACE);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glTranslatef(1, 2, -50);
    const TMatrix4f before = CurrentModelView();

    drawing.Render(); // commands 0: nothing turns
    EXPECT_EQ(leftWheel.Rotation.x, 0.0f);
    EXPECT_EQ(tank.LeftTrack->Mesh->TexOffset.x, 0.0f);

    tank.Drive({10.0f, -20.0f, false, {}});
    drawing.Render();
    drawing.Render();
    EXPECT_FLOAT_EQ(leftWheel.Rotation.x, -2.0f); // -1 degree per call for command 10
    EXPECT_FLOAT_EQ(rightWheel.Rotation.x, 4.0f);
    // Crossed: the mesh "track_left" is drawn at -x and scrolls with the right track.
    EXPECT_FLOAT_EQ(tank.LeftTrack->Mesh->TexOffset.x, 0.12f);
    EXPECT_FLOAT_EQ(tank.RightTrack->Mesh->TexOffset.x, -0.06f);

    EXPECT_EQ(CurrentModelView(), before);
    GLint cullFace = 0;
    glGetIntegerv(GL_CULL_FACE_MODE, &cullFace);
    EXPECT_EQ(cullFace, GL_BACK);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(TankAssembly, DebugOutlinesCloseEveryPolygonFromItsLastVertex) {
    UseGLContext();
    const float triangle[9] = {0, 0, 0, 100, 0, 0, 0, 100, 0};
    const auto lines = FeedbackLines([&] { DebugDrawPolygonCallback(nullptr, 3, triangle, 0); });
    ASSERT_EQ(lines.size(), 3u); // c-a, a-b, b-c
    const TVector3f expected[3][2] = {
        {{0, 100, 0}, {0, 0, 0}}, {{0, 0, 0}, {100, 0, 0}}, {{100, 0, 0}, {0, 100, 0}}};
    for (int i = 0; i < 3; ++i)
        for (int end = 0; end < 2; ++end) {
            const TVector3f got = end == 0 ? lines[i].first : lines[i].second;
            EXPECT_NEAR(got.x, expected[i][end].x, 0.5f) << i;
            EXPECT_NEAR(got.y, expected[i][end].y, 0.5f) << i;
        }
    EXPECT_TRUE(FeedbackLines([&] { DebugDrawPolygonCallback(nullptr, 0, triangle, 0); }).empty());

    // A body: one segment per polygon edge, in world space (a cube 20 wide at x 300).
    NewtonBody* box = Physics.AddBody(Physics.MakeBox({20, 20, 20}), 1.0f, TranslationMatrix(300, 0, 0));
    int edges = 0;
    NewtonCollisionForEachPolygonDo(
        NewtonBodyGetCollision(box), nullptr,
        [](void* count, int vertexCount, const float*, int) { *static_cast<int*>(count) += vertexCount; },
        &edges);
    const auto outline = FeedbackLines([&] { DebugDrawBodyCallback(box); });
    EXPECT_GE(edges, 24);
    EXPECT_EQ(static_cast<int>(outline.size()), edges);
    for (const auto& [a, b] : outline)
        for (const TVector3f& p : {a, b}) {
            const float onSurface = std::max({std::fabs(p.x - 300), std::fabs(p.y), std::fabs(p.z)});
            EXPECT_NEAR(onSurface, 10.0f, 0.5f);
        }
}
