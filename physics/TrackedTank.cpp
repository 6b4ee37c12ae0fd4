// The tracked tank's assembly and reset.
#include "physics/TrackedTank.h"

#include "app/ShellState.h"
#include "assets/VirtualFileSystem.h"
#include "physics/TrackDrive.h"

#include <stdexcept>

namespace {

// The model is authored in tenths of a world unit.
constexpr float ModelScale = 0.1f;
// The start position is raised by this many hull heights, so the tank falls onto the ground.
constexpr float StartRaiseFactor = 1.5f;
// Masses; the hull's and the tracks' weigh as much as each other, the turret less.
constexpr float HullMass = 25.0f, TurretMass = 15.0f, TrackMass = 25.0f;
// Friction of a track on the ground: high, so that the drive grips (static, kinetic).
constexpr float TrackStaticFriction = 4.0f, TrackKineticFriction = 6.0f;
constexpr float TrackSoftness = 1.0f, TrackElasticity = 0.1f;
// How far each track may pitch on its hinge, degrees either way.
constexpr float TrackHingeLimitDegrees = 25.0f;

bool NameContains(const TGLBinaryMesh& mesh, const char* part) {
    return mesh.Name.find(part) != std::string::npos;
}

NewtonCollision* ConvexHullOf(const TGLBinaryMesh& mesh) {
    return NewtonCreateConvexHull(PhysicsWorld, static_cast<int>(mesh.Vertices.size()), &mesh.Vertices[0].x,
                                  sizeof(TVector3f), 0, nullptr);
}

// The hull of the mesh mirrored in x; the mesh is left as it was.
NewtonCollision* MirroredConvexHullOf(TGLBinaryMesh& mesh) {
    for (TVector3f& v : mesh.Vertices)
        v.x = -v.x;
    NewtonCollision* hull = ConvexHullOf(mesh);
    for (TVector3f& v : mesh.Vertices)
        v.x = -v.x;
    return hull;
}

// A body of the compound of all parts; every collision of the list, the compound included,
// is given back (the body keeps its own reference).
NewtonBody* CompoundBody(std::vector<NewtonCollision*>& parts) {
    NewtonCollision* compound =
        NewtonCreateCompoundCollision(PhysicsWorld, static_cast<int>(parts.size()), parts.data());
    parts.push_back(compound);
    NewtonBody* body = NewtonCreateBody(PhysicsWorld, compound);
    for (NewtonCollision* collision : parts)
        NewtonReleaseCollision(PhysicsWorld, collision);
    parts.clear();
    return body;
}

// Mass times the exact inertia of the body's collision, centre of mass at the body's origin.
void SetMass(const NewtonBody* body, float mass) {
    float inertia[3] = {0, 0, 0}, centroid[3] = {0, 0, 0};
    NewtonConvexCollisionCalculateInertialMatrix(NewtonBodyGetCollision(body), inertia, centroid);
    NewtonBodySetMassMatrix(body, mass, mass * inertia[0], mass * inertia[1], mass * inertia[2]);
}

TMatrix4f StartMatrixAt(const TVector3f& position) {
    TMatrix4f matrix = MatrixIdentity();
    MatrixSetTranslation(matrix, position);
    return matrix;
}

} // namespace

bool IsHullMesh(const TGLBinaryMesh& mesh) {
    return !NameContains(mesh, "turret") && !NameContains(mesh, "track") && !NameContains(mesh, "wheel");
}

bool IsTurretMesh(const TGLBinaryMesh& mesh) {
    return NameContains(mesh, "turret");
}

bool IsWheelMesh(const TGLBinaryMesh& mesh) {
    return NameContains(mesh, "wheel");
}

bool IsTrackMesh(const TGLBinaryMesh& mesh) {
    return NameContains(mesh, "track");
}

TTrack::~TTrack() {
    delete Hinge;
}

TTrackedTank::TTrackedTank() : LeftTrack(std::make_unique<TTrack>()), RightTrack(std::make_unique<TTrack>()) {
    LeftTrack->Other = RightTrack.get();
    RightTrack->Other = LeftTrack.get();
    LeftTrack->Tank = RightTrack->Tank = this;
}

TTrackedTank::TTrackedTank(const std::string& modelFileName, const TVector3f& position)
    : ModelFileName_(modelFileName) {
    TVector3f p = position;
    Model = std::make_unique<TGLBinaryModel>();
    TMemoryStream stream;
    PackageFS->ExtractFile(modelFileName, stream); // a missing model reads as an empty file
    Model->LoadFromStream(stream, ModelScale, modelFileName);

    BuildHull(p.y, position);
    BuildTurret(p);
    // Wheels turn about their own box centre, placed where the model puts them.
    for (TGLBinaryMesh& mesh : Model->Meshes)
        if (IsWheelMesh(mesh)) {
            mesh.CenterVertices();
            mesh.Offset = {mesh.Matrix[12], mesh.Matrix[13], mesh.Matrix[14]};
        }

    LeftTrack = std::make_unique<TTrack>();
    RightTrack = std::make_unique<TTrack>();
    LeftTrack->Other = RightTrack.get();
    RightTrack->Other = LeftTrack.get();
    BuildTrack(*LeftTrack, "track_left", p);
    BuildTrack(*RightTrack, "track_right", p);
    for (TTrack* track : {LeftTrack.get(), RightTrack.get()})
        NewtonBodySetMaterialGroupID(track->Body, track->MaterialGroup);
    for (NewtonBody* body : {HullBody, TurretBody, LeftTrack->Body, RightTrack->Body})
        NewtonBodySetForceAndTorqueCallback(body, GravityForceCallback);
    SetUpMaterials();
}

void TTrackedTank::BuildHull(float& startY, const TVector3f& position) {
    std::vector<NewtonCollision*> parts;
    for (const TGLBinaryMesh& mesh : Model->Meshes)
        if (IsHullMesh(mesh))
            parts.push_back(ConvexHullOf(mesh));
    if (parts.empty())
        throw std::runtime_error("Model " + ModelFileName_ +
                                 " has no hull mesh (one without \"turret\", "
                                 "\"track\" or \"wheel\" in its name), so there is no tank to build");
    HullBody = CompoundBody(parts);
    float low[3], high[3];
    NewtonBodyGetAABB(HullBody, low, high);
    startY = position.y + StartRaiseFactor * (high[1] - low[1]);
    SetMass(HullBody, HullMass);
    const float origin[3] = {0, 0, 0};
    NewtonBodySetCentreOfMass(HullBody, origin);
    NewtonBodySetMaterialGroupID(HullBody, TankMaterialGroup);
    NewtonBodySetAutoSleep(HullBody, 0);
    HullStartMatrix = StartMatrixAt({position.x, startY, position.z});
    NewtonBodySetMatrix(HullBody, HullStartMatrix.data());
}

void TTrackedTank::BuildTurret(const TVector3f& position) {
    std::vector<NewtonCollision*> parts;
    for (TGLBinaryMesh& mesh : Model->Meshes)
        if (IsTurretMesh(mesh))
            parts.push_back(MirroredConvexHullOf(mesh));
    if (parts.empty())
        throw std::runtime_error("Model " + ModelFileName_ +
                                 " has no turret mesh (one with \"turret\" in its name), so there is no "
                                 "tank to build");
    TurretBody = CompoundBody(parts);
    SetMass(TurretBody, TurretMass);
    const float origin[3] = {0, 0, 0};
    NewtonBodySetCentreOfMass(TurretBody, origin);
    NewtonBodySetMaterialGroupID(TurretBody, TankMaterialGroup);
    NewtonBodySetAutoSleep(TurretBody, 0);
    TurretStartMatrix = StartMatrixAt(position);
    NewtonBodySetMatrix(TurretBody, TurretStartMatrix.data());
    TurretJoint = new TJointTankTurrent(position, {0.0f, 1.0f, 0.0f}, TurretBody, HullBody);
}

void TTrackedTank::BuildTrack(TTrack& track, const char* meshName, const TVector3f& position) {
    track.Mesh = &Model->GetMeshByName(meshName);
    track.Tank = this;
    NewtonCollision* hull = ConvexHullOf(*track.Mesh);
    track.Body = NewtonCreateBody(PhysicsWorld, hull);
    SetMass(track.Body, TrackMass);
    NewtonBodySetAutoSleep(track.Body, 0);
    NewtonBodySetFreezeState(track.Body, 0);
    track.StartMatrix = StartMatrixAt(position);
    NewtonBodySetMatrix(track.Body, track.StartMatrix.data());
    NewtonBodySetContinuousCollisionMode(track.Body, 1);
    NewtonReleaseCollision(PhysicsWorld, hull);

    track.MaterialGroup = NewtonMaterialCreateGroupID(PhysicsWorld);
    NewtonMaterialSetDefaultFriction(PhysicsWorld, track.MaterialGroup, DefaultMaterialGroup,
                                     TrackStaticFriction, TrackKineticFriction);
    NewtonMaterialSetContinuousCollisionMode(PhysicsWorld, track.MaterialGroup, DefaultMaterialGroup, 1);
    NewtonBodySetUserData(track.Body, &track);
    // The hull is the hinge's child: its pitch relative to the track is what the limits bound.
    track.Hinge = new TNewtonCustomJointHinge(position, {1.0f, 0.0f, 0.0f}, HullBody, track.Body);
    track.Hinge->SetLimits(-TrackHingeLimitDegrees, TrackHingeLimitDegrees);
    track.Hinge->EnableLimits(true);
}

void TTrackedTank::SetUpMaterials() {
    const int left = LeftTrack->MaterialGroup, right = RightTrack->MaterialGroup;
    NewtonMaterialSetCollisionCallback(PhysicsWorld, left, DefaultMaterialGroup, LeftTrack.get(), nullptr,
                                       TrackContactCallback, nullptr);
    NewtonMaterialSetCollisionCallback(PhysicsWorld, right, DefaultMaterialGroup, RightTrack.get(), nullptr,
                                       TrackContactCallback, nullptr);
    // The tracks touch only the ground (and whatever else lies in the default group).
    NewtonMaterialSetDefaultCollidable(PhysicsWorld, left, left, 0);
    NewtonMaterialSetDefaultCollidable(PhysicsWorld, right, right, 0);
    NewtonMaterialSetDefaultCollidable(PhysicsWorld, left, right, 0);
    NewtonMaterialSetDefaultCollidable(PhysicsWorld, right, left, 0);
    NewtonMaterialSetDefaultCollidable(PhysicsWorld, TankMaterialGroup, left, 0);
    NewtonMaterialSetDefaultCollidable(PhysicsWorld, TankMaterialGroup, right, 0);
    NewtonMaterialSetDefaultCollidable(PhysicsWorld, DefaultMaterialGroup, left, 1);
    NewtonMaterialSetDefaultCollidable(PhysicsWorld, DefaultMaterialGroup, right, 1);
    for (int group : {left, right}) {
        NewtonMaterialSetDefaultSoftness(PhysicsWorld, group, DefaultMaterialGroup, TrackSoftness);
        NewtonMaterialSetDefaultElasticity(PhysicsWorld, group, DefaultMaterialGroup, TrackElasticity);
    }
}

TTrackedTank::~TTrackedTank() {
    // The tracks free their hinges; bodies and the turret joint stay with the world.
    LeftTrack.reset();
    RightTrack.reset();
    Model.reset();
}

void TTrackedTank::Reset() {
    LeftTrack->Speed = 0;
    RightTrack->Speed = 0;
    if (HullBody == nullptr)
        return; // an empty tank has nothing to put back
    NewtonBodySetMatrix(HullBody, HullStartMatrix.data());
    NewtonBodySetMatrix(TurretBody, TurretStartMatrix.data());
    NewtonBodySetMatrix(LeftTrack->Body, LeftTrack->StartMatrix.data());
    NewtonBodySetMatrix(RightTrack->Body, RightTrack->StartMatrix.data());
}
