// The tracked tank's assembly and reset.
#include "physics/TrackedTank.h"

#include "assets/VirtualFileSystem.h"
#include "physics/TrackDrive.h"

#include <stdexcept>

namespace {

// A case-sensitive substring test, so "track_left" counts as a track mesh and "wheel_track" counts
// as both a wheel and a track.
bool NameContains(const TGLBinaryMesh& mesh, const char* part) {
    return mesh.Name.find(part) != std::string::npos;
}

// The hull is built in the mesh's own vertex coordinates with no offset matrix, reading the
// vertices as float triples at TVector3f stride.
NewtonCollision* ConvexHullOf(NewtonWorld* world, const TGLBinaryMesh& mesh) {
    return NewtonCreateConvexHull(world, static_cast<int>(mesh.Vertices.size()), &mesh.Vertices[0].x,
                                  sizeof(TVector3f), 0, nullptr);
}

// The hull of the mesh mirrored in x; the mesh is left as it was.
NewtonCollision* MirroredConvexHullOf(NewtonWorld* world, TGLBinaryMesh& mesh) {
    // The turret's collision is the mirror image of its drawn mesh. Negating x twice restores each
    // value exactly, because a sign flip is exact in floating point.
    for (TVector3f& v : mesh.Vertices)
        v.x = -v.x;
    NewtonCollision* hull = ConvexHullOf(world, mesh);
    for (TVector3f& v : mesh.Vertices)
        v.x = -v.x;
    return hull;
}

// A body of the compound of all parts; every collision of the list, the compound included,
// is given back (the body keeps its own reference).
NewtonBody* CompoundBody(NewtonWorld* world, std::vector<NewtonCollision*>& parts) {
    NewtonCollision* compound =
        NewtonCreateCompoundCollision(world, static_cast<int>(parts.size()), parts.data());
    // Appending the compound lets the one loop below release it along with its parts.
    parts.push_back(compound);
    NewtonBody* body = NewtonCreateBody(world, compound);
    for (NewtonCollision* collision : parts)
        NewtonReleaseCollision(world, collision);
    // Clearing the list leaves the caller holding no released pointers.
    parts.clear();
    return body;
}

// Mass times the exact inertia of the body's collision, centre of mass at the body's origin.
void SetMass(const NewtonBody* body, float mass) {
    float inertia[3] = {0, 0, 0}, centroid[3] = {0, 0, 0};
    NewtonConvexCollisionCalculateInertialMatrix(NewtonBodyGetCollision(body), inertia, centroid);
    // Scales each diagonal term by the mass; for example, a unit-mass term of 2 with a HullMass of
    // 25 gives 50.
    NewtonBodySetMassMatrix(body, mass, mass * inertia[0], mass * inertia[1], mass * inertia[2]);
}

TMatrix4f StartMatrixAt(const TVector3f& position) {
    TMatrix4f matrix = MatrixIdentity();
    MatrixSetTranslation(matrix, position);
    return matrix;
}

} // namespace

// A mesh is hull only when its name holds none of the three words, so any mesh that is not turret,
// track or wheel ends up in the hull's compound.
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

// This constructor creates no bodies, so HullBody keeps the null value that Reset checks for.
TTrackedTank::TTrackedTank(const TTankSettings& settings) : Settings_(settings) {
    LinkTracks();
}

// The contact callbacks reach the other track's command and measured speed through Other, so both
// links must exist before any contact. Calling this function replaces both tracks, so it must run
// before BuildTrack fills them.
void TTrackedTank::LinkTracks() {
    LeftTrack = std::make_unique<TTrack>();
    RightTrack = std::make_unique<TTrack>();
    LeftTrack->Other = RightTrack.get();
    RightTrack->Other = LeftTrack.get();
    LeftTrack->Tank = RightTrack->Tank = this;
}

TTrackedTank::TTrackedTank(NewtonWorld* world, const TMaterialGroups& groups, TVirtualFileSystem& package,
                           const std::string& modelFileName, const TVector3f& position,
                           const TTankSettings& settings)
    : Settings_(settings), World_(world), Groups_(groups), ModelFileName_(modelFileName) {
    // BuildHull raises p.y, so the turret and the tracks start at the same raised point as the
    // hull.
    TVector3f p = position;
    Model = std::make_unique<TGLBinaryModel>();
    TMemoryStream stream;
    package.ExtractFile(modelFileName, stream); // a missing model reads as an empty file
    // Scaling at load time puts every mesh vertex, and so every hull built from the meshes, in
    // world units.
    Model->LoadFromStream(stream, Settings_.ModelScale, modelFileName);

    // The hull comes first because its box height sets the start height, and the turret joint and
    // the track hinges attach to HullBody.
    BuildHull(p.y, position);
    BuildTurret(p);
    // Wheels turn about their own box centre, placed where the model puts them.
    for (TGLBinaryMesh& mesh : Model->Meshes)
        if (IsWheelMesh(mesh)) {
            mesh.CenterVertices();
            // Takes elements 12 to 14 of the mesh's matrix as its offset.
            mesh.Offset = {mesh.Matrix[12], mesh.Matrix[13], mesh.Matrix[14]};
        }

    // Must come before the tracks are built, because BuildTrack fills the tracks that this call
    // creates.
    LinkTracks();
    BuildTrack(*LeftTrack, "track_left", p);
    BuildTrack(*RightTrack, "track_right", p);
    // Each group is created inside BuildTrack, so it can only be assigned once that has run.
    for (TTrack* track : {LeftTrack.get(), RightTrack.get()})
        NewtonBodySetMaterialGroupID(track->Body, track->MaterialGroup);
    // The hull and turret carry no user data, so they weigh HullGravity; the tracks carry their
    // TTrack, so they weigh TrackGravity.
    for (NewtonBody* body : {HullBody, TurretBody, LeftTrack->Body, RightTrack->Body})
        NewtonBodySetForceAndTorqueCallback(body, GravityForceCallback);
    // Runs last, because it needs both tracks' material groups.
    SetUpMaterials();
}

void TTrackedTank::BuildHull(float& startY, const TVector3f& position) {
    std::vector<NewtonCollision*> parts;
    for (const TGLBinaryMesh& mesh : Model->Meshes)
        if (IsHullMesh(mesh))
            parts.push_back(ConvexHullOf(World_, mesh));
    // A model with no hull mesh stops the construction here, before any body exists.
    if (parts.empty())
        throw std::runtime_error("Model " + ModelFileName_ +
                                 " has no hull mesh (one without \"turret\", "
                                 "\"track\" or \"wheel\" in its name), so there is no tank to build");
    HullBody = CompoundBody(World_, parts);
    float low[3], high[3];
    NewtonBodyGetAABB(HullBody, low, high);
    // With a hull box 20 units high, a factor of 1.5 and position.y of 0, the tank starts at y =
    // 30.
    startY = position.y + Settings_.StartRaiseFactor * (high[1] - low[1]);
    SetMass(HullBody, Settings_.HullMass);
    const float origin[3] = {0, 0, 0};
    NewtonBodySetCentreOfMass(HullBody, origin);
    NewtonBodySetMaterialGroupID(HullBody, Groups_.Tank);
    // With auto-sleep off, the body is stepped even at rest, so commands set while it is still
    // take effect.
    NewtonBodySetAutoSleep(HullBody, 0);
    HullStartMatrix = StartMatrixAt({position.x, startY, position.z});
    NewtonBodySetMatrix(HullBody, HullStartMatrix.data());
}

void TTrackedTank::BuildTurret(const TVector3f& position) {
    std::vector<NewtonCollision*> parts;
    for (TGLBinaryMesh& mesh : Model->Meshes)
        if (IsTurretMesh(mesh))
            parts.push_back(MirroredConvexHullOf(World_, mesh));
    if (parts.empty())
        throw std::runtime_error("Model " + ModelFileName_ +
                                 " has no turret mesh (one with \"turret\" in its name), so there is no "
                                 "tank to build");
    TurretBody = CompoundBody(World_, parts);
    SetMass(TurretBody, Settings_.TurretMass);
    const float origin[3] = {0, 0, 0};
    NewtonBodySetCentreOfMass(TurretBody, origin);
    NewtonBodySetMaterialGroupID(TurretBody, Groups_.Tank);
    NewtonBodySetAutoSleep(TurretBody, 0);
    TurretStartMatrix = StartMatrixAt(position);
    NewtonBodySetMatrix(TurretBody, TurretStartMatrix.data());
    // Pinned along world y at the turret's start point, linking TurretBody with HullBody; Drive
    // turns it through TargetAngle.
    TurretJoint =
        std::make_unique<TJointTankTurrent>(position, TVector3f{0.0f, 1.0f, 0.0f}, TurretBody, HullBody);
}

void TTrackedTank::BuildTrack(TTrack& track, const char* meshName, const TVector3f& position) {
    track.Mesh = &Model->GetMeshByName(meshName);
    track.Tank = this;
    NewtonCollision* hull = ConvexHullOf(World_, *track.Mesh);
    track.Body = NewtonCreateBody(World_, hull);
    SetMass(track.Body, Settings_.TrackMass);
    NewtonBodySetAutoSleep(track.Body, 0);
    // Unfreezes the body so the solver steps it from the start.
    NewtonBodySetFreezeState(track.Body, 0);
    track.StartMatrix = StartMatrixAt(position);
    NewtonBodySetMatrix(track.Body, track.StartMatrix.data());
    // Continuous collision is also set for the track's pair with the default group below, for
    // contacts with the ground.
    NewtonBodySetContinuousCollisionMode(track.Body, 1);
    // Safe to release here, because the body took its own reference to the hull.
    NewtonReleaseCollision(World_, hull);

    // Each track gets its own group so that its pair with the default group can carry that track
    // as the callback's user data.
    track.MaterialGroup = NewtonMaterialCreateGroupID(World_);
    NewtonMaterialSetDefaultFriction(World_, track.MaterialGroup, Groups_.Default, Settings_.TrackStaticFriction,
                                     Settings_.TrackKineticFriction);
    NewtonMaterialSetContinuousCollisionMode(World_, track.MaterialGroup, Groups_.Default, 1);
    // This user data is how GravityForceCallback tells a track from the hull and turret.
    NewtonBodySetUserData(track.Body, &track);
    // The hull is the hinge's child: its pitch relative to the track is what the limits bound.
    track.Hinge = std::make_unique<TNewtonCustomJointHinge>(position, TVector3f{1.0f, 0.0f, 0.0f}, HullBody,
                                                            track.Body);
    // With the default settings the hull may pitch 25 degrees either way relative to each track.
    track.Hinge->SetLimits(-Settings_.TrackHingeLimitDegrees, Settings_.TrackHingeLimitDegrees);
    track.Hinge->EnableLimits(true);
}

void TTrackedTank::SetUpMaterials() {
    const int left = LeftTrack->MaterialGroup, right = RightTrack->MaterialGroup;
    // The track passed here is the pair user data that ProcessTrackContact reads.
    NewtonMaterialSetCollisionCallback(World_, left, Groups_.Default, LeftTrack.get(), nullptr,
                                       TrackContactCallback, nullptr);
    NewtonMaterialSetCollisionCallback(World_, right, Groups_.Default, RightTrack.get(), nullptr,
                                       TrackContactCallback, nullptr);
    // The tracks touch only the ground (and whatever else lies in the default group).
    NewtonMaterialSetDefaultCollidable(World_, left, left, 0);
    NewtonMaterialSetDefaultCollidable(World_, right, right, 0);
    NewtonMaterialSetDefaultCollidable(World_, left, right, 0);
    NewtonMaterialSetDefaultCollidable(World_, right, left, 0);
    // The hull and turret, both in Groups_.Tank, pass through the tracks; only the hinges tie them
    // together.
    NewtonMaterialSetDefaultCollidable(World_, Groups_.Tank, left, 0);
    NewtonMaterialSetDefaultCollidable(World_, Groups_.Tank, right, 0);
    NewtonMaterialSetDefaultCollidable(World_, Groups_.Default, left, 1);
    NewtonMaterialSetDefaultCollidable(World_, Groups_.Default, right, 1);
    for (int group : {left, right}) {
        // Softness and elasticity apply only to a track's contacts with the default group.
        NewtonMaterialSetDefaultSoftness(World_, group, Groups_.Default, Settings_.TrackSoftness);
        NewtonMaterialSetDefaultElasticity(World_, group, Groups_.Default, Settings_.TrackElasticity);
    }
}

// Only stores the command; the contact callbacks read Speed and the brake flag during the
// following physics steps.
void TTrackedTank::Drive(const TTankCommand& command) {
    LeftTrack->Speed = command.LeftTrack;
    RightTrack->Speed = command.RightTrack;
    Brake_ = command.Brake;
    // A tank built from settings alone has no joint, yet still takes the track commands and the
    // brake.
    if (TurretJoint != nullptr)
        for (float step : command.TurretSteps)
            TurretJoint->TargetAngle += step;
}

// Brake_ and the turret's target angle keep their values; only the track commands and the four
// start matrices are put back.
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
