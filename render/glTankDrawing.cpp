// The tracked tank's drawing (see glTankDrawing.h).
#include "render/glTankDrawing.h"

#include "physics/BodyMatrix.h"
#include "render/glBinaryModelDrawing.h"

#include <GL/gl.h>

namespace {

// Animation per Render call and unit of track command: wheel turn in degrees, texture scroll.
constexpr float WheelDegreesPerSpeed = 0.1f;
constexpr float TrackScrollPerSpeed = 0.003f;

std::unique_ptr<TShadowVolume> VolumeOf(const TGLBinaryMesh& mesh) {
    auto volume = std::make_unique<TShadowVolume>();
    volume->BuildFromMesh(mesh);
    return volume;
}

} // namespace

TTankDrawing::TTankDrawing(TTrackedTank& tank, const TVector4f& light)
    : Tank(tank), HullList(CompileMeshes(*tank.Model, IsHullMesh)),
      TurretList(CompileMeshes(*tank.Model, IsTurretMesh)) {
    for (TGLBinaryMesh& mesh : Tank.Model->Meshes)
        if (IsWheelMesh(mesh) || IsTrackMesh(mesh)) {
            TGLDisplayList faces(glGenLists(1));
            glNewList(faces.Name(), GL_COMPILE);
            DrawFaces(mesh);
            glEndList();
            AnimatedMeshes.push_back({&mesh, std::move(faces)});
        }
    for (TGLBinaryMesh& mesh : Tank.Model->Meshes) {
        if (IsHullMesh(mesh)) {
            HullShadows.push_back(VolumeOf(mesh));
        } else if (IsTurretMesh(mesh)) {
            // The turret's shadow matches its collision: built from the mirrored mesh.
            for (TVector3f& v : mesh.Vertices)
                v.x = -v.x;
            TurretShadows.push_back(VolumeOf(mesh));
            for (TVector3f& v : mesh.Vertices)
                v.x = -v.x;
        }
    }
    LeftTrackShadow = VolumeOf(*Tank.LeftTrack->Mesh);
    RightTrackShadow = VolumeOf(*Tank.RightTrack->Mesh);
    UpdateShadowVolumes(light);
}

void TTankDrawing::UpdateShadowVolumes(const TVector4f& light) {
    const TMatrix4f hull = BodyMatrix(Tank.HullBody);
    for (const auto& volume : HullShadows)
        volume->Update(hull, light);
    const TMatrix4f turret = BodyMatrix(Tank.TurretBody);
    for (const auto& volume : TurretShadows)
        volume->Update(turret, light);
    LeftTrackShadow->Update(BodyMatrix(Tank.LeftTrack->Body), light);
    RightTrackShadow->Update(BodyMatrix(Tank.RightTrack->Body), light);
}

void TTankDrawing::RenderShadowVolumes() const {
    for (const auto& volume : HullShadows)
        volume->Render();
    for (const auto& volume : TurretShadows)
        volume->Render();
    RightTrackShadow->Render();
    LeftTrackShadow->Render();
}

void TTankDrawing::Render() {
    TTrack& left = *Tank.LeftTrack;
    TTrack& right = *Tank.RightTrack;
    glPushMatrix();
    glCullFace(GL_FRONT); // the model's drawing mirrors x, which turns its faces inside out
    glPushMatrix();
    const TMatrix4f hull = BodyMatrix(Tank.HullBody);
    glMultMatrixf(hull.data());

    // The animation follows the commands. Wheels at +x belong to the left track; the track
    // meshes are drawn mirrored, so "track_left" shows at -x and scrolls with the right track.
    for (TGLBinaryMesh& mesh : Tank.Model->Meshes)
        if (IsWheelMesh(mesh))
            mesh.Rotation.x -= WheelDegreesPerSpeed * (mesh.Offset.x > 0 ? left.Speed : right.Speed);
    left.Mesh->TexOffset.x -= TrackScrollPerSpeed * right.Speed;
    right.Mesh->TexOffset.x -= TrackScrollPerSpeed * left.Speed;

    for (const TAnimatedMesh& animated : AnimatedMeshes)
        if (!animated.Mesh->Materials.empty()) {
            PlaceMesh(*animated.Mesh);
            glCallList(animated.Faces.Name());
            UnplaceMesh();
        }
    glCallList(HullList.Name());
    glPopMatrix();

    glPushMatrix();
    const TMatrix4f turret = BodyMatrix(Tank.TurretBody);
    glMultMatrixf(turret.data());
    glCallList(TurretList.Name());
    glPopMatrix();
    glCullFace(GL_BACK);
    glPopMatrix();
}
