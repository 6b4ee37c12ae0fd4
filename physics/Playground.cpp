// The playground's props and shells (see Playground.h).
#include "physics/Playground.h"

#include "assets/VirtualFileSystem.h"
#include "physics/TrackDrive.h"
#include "physics/TrackedTank.h"

#include <algorithm>
#include <cmath>

namespace {

// The models are authored, like the tank, in tenths of a world unit.
constexpr float ModelScale = 0.1f;
constexpr const char* CrateModelFileName = "crate.3df";
constexpr const char* BarrelModelFileName = "barrel.3df";
constexpr const char* ShellModelFileName = "shell.3df";

// Masses, against the tank's 90 (hull 25, turret 15, tracks 25 each). A crate (6 units a side)
// and a barrel (4 across, 5.5 high) are light enough for the tank to shove a row of them and
// for a shell to knock one over; the shell (0.7 across, 1.8 long) is by far the densest thing
// in the world, so it hits hard for its size, and its 600 units of momentum give a recoil
// that shows on the hull without sending the tank rolling.
constexpr float CrateMass = 6.0f;
constexpr float BarrelMass = 4.0f;
constexpr float ShellMass = 1.5f;
// Props on props and on the ground: wood and steel, a little grip, hardly any bounce, so that
// a wall collapses into a heap rather than bouncing apart.
constexpr float PropStaticFriction = 0.8f, PropKineticFriction = 0.6f, PropElasticity = 0.1f;
// A shell skids rather than bounces off what it hits: at 400 units/s even 0.2 of it threw a
// shell fired into the ground 30 units back up.
constexpr float ShellElasticity = 0.05f;
// Room left between stacked props and under the bottom ones (units), so no two start touching
// through rounding.
constexpr float PlacementGap = 0.02f;

// The start layout, in world units, on the flat ground around the start (about 3.75 below 0).
// The tank starts at (-150, -100) facing -z. The wall stands square across its path 95 units
// ahead, the pyramid to its right, the barrels to its left: the timedemo's drives never take
// the hull or the swinging gun within 7 units of any of them (the gun's tip reaches z -184.7
// and x -196.4 to -97.1 in them).
constexpr float WallCentreX = -150.0f, WallZ = -195.0f;
constexpr int WallColumns = 5, WallRows = 3;
constexpr float PyramidCentreX = -68.0f, PyramidZ = -110.0f;
constexpr int PyramidBase = 4;
struct TSpot {
    float X, Z;
};
constexpr TSpot BarrelSpots[] = {{-214.0f, -95.0f},  {-222.0f, -104.0f}, {-215.0f, -116.0f},
                                 {-223.0f, -122.0f}, {-216.0f, -134.0f}, {-222.0f, -145.0f}};

float ModelBottom(const TPropShape& shape) {
    return shape.Mesh().BoxMin.y;
}

TVector3f ShapeSize(const TPropShape& shape) {
    return VectorSubtract(shape.Mesh().BoxMax, shape.Mesh().BoxMin);
}

// The highest ground under a footprint of half size (hx, hz) around (x, z): its corners and
// centre. Nothing when the terrain is missing anywhere there.
std::optional<float> HighestGround(const TGroundHeight& ground, float x, float z, float hx, float hz) {
    std::optional<float> highest;
    const float offsets[5][2] = {{0, 0}, {-hx, -hz}, {hx, -hz}, {-hx, hz}, {hx, hz}};
    for (const auto& offset : offsets) {
        const std::optional<float> height = ground(x + offset[0], z + offset[1]);
        if (!height)
            return std::nullopt;
        highest = highest ? std::max(*highest, *height) : *height;
    }
    return highest;
}

TMatrix4f MatrixAt(const TVector3f& position) {
    TMatrix4f matrix = MatrixIdentity();
    MatrixSetTranslation(matrix, position);
    return matrix;
}

void LoadShape(TPropShape& shape, NewtonWorld* world, TVirtualFileSystem& package, const char* fileName,
               float mass) {
    TMemoryStream stream;
    if (!package.ExtractFile(fileName, stream))
        return; // an older package: no such prop
    auto model = std::make_unique<TGLBinaryModel>();
    model->LoadFromStream(stream, ModelScale, fileName);
    if (model->Meshes.empty() || model->Meshes.front().Vertices.size() < 4)
        throw std::runtime_error(std::string("Model ") + fileName + " has no mesh to build a body from");
    const TGLBinaryMesh& mesh = model->Meshes.front();
    shape.Collision = NewtonCreateConvexHull(world, static_cast<int>(mesh.Vertices.size()),
                                             &mesh.Vertices[0].x, sizeof(TVector3f), 0, nullptr);
    float inertia[3] = {0, 0, 0}, centroid[3] = {0, 0, 0};
    NewtonConvexCollisionCalculateInertialMatrix(shape.Collision, inertia, centroid);
    shape.Mass = mass;
    shape.Inertia = {mass * inertia[0], mass * inertia[1], mass * inertia[2]};
    shape.CentreOfMass = {centroid[0], centroid[1], centroid[2]};
    shape.Model = std::move(model);
}

} // namespace

TPlayground::TPlayground(NewtonWorld* world, TVirtualFileSystem& package) : World_(world) {
    LoadShape(Crate_, world, package, CrateModelFileName, CrateMass);
    LoadShape(Barrel_, world, package, BarrelModelFileName, BarrelMass);
    LoadShape(Shell_, world, package, ShellModelFileName, ShellMass);
    // Without a crate there is nothing to drop, so no props at all.
    if (Crate_.Model == nullptr && Barrel_.Model != nullptr) {
        NewtonReleaseCollision(world, Barrel_.Collision);
        Barrel_ = TPropShape();
    }
    // Made after the tank's groups, so the tank's group ids are those of a world without props.
    PropGroup_ = NewtonMaterialCreateGroupID(world);
    ShellGroup_ = NewtonMaterialCreateGroupID(world);
    const int ground = NewtonMaterialGetDefaultGroupID(world);
    for (int other : {ground, PropGroup_}) {
        NewtonMaterialSetDefaultFriction(world, PropGroup_, other, PropStaticFriction, PropKineticFriction);
        NewtonMaterialSetDefaultElasticity(world, PropGroup_, other, PropElasticity);
    }
    for (int other : {ground, PropGroup_, ShellGroup_})
        NewtonMaterialSetDefaultElasticity(world, ShellGroup_, other, ShellElasticity);
}

TPlayground::~TPlayground() {
    for (const TPlaygroundBody& body : Props_)
        NewtonDestroyBody(World_, body.Body);
    for (const TPlaygroundBody& body : Shells_)
        NewtonDestroyBody(World_, body.Body);
    for (TPropShape* shape : {&Crate_, &Barrel_, &Shell_})
        if (shape->Collision != nullptr)
            NewtonReleaseCollision(World_, shape->Collision);
}

const TPropShape* TPlayground::Shape(TPlaygroundKind kind) const {
    const TPropShape& shape = kind == TPlaygroundKind::Crate    ? Crate_
                              : kind == TPlaygroundKind::Barrel ? Barrel_
                                                                : Shell_;
    return shape.Model != nullptr ? &shape : nullptr;
}

NewtonBody* TPlayground::MakeBody(const TPropShape& shape, const TMatrix4f& matrix) {
    NewtonBody* body = NewtonCreateBody(World_, shape.Collision);
    NewtonBodySetMassMatrix(body, shape.Mass, shape.Inertia.x, shape.Inertia.y, shape.Inertia.z);
    NewtonBodySetCentreOfMass(body, &shape.CentreOfMass.x);
    NewtonBodySetMatrix(body, matrix.data());
    // No user data: the tank's gravity callback then gives the full weight, and the pick's
    // release puts that same callback back.
    NewtonBodySetForceAndTorqueCallback(body, GravityForceCallback);
    return body;
}

void TPlayground::AddProp(TPlaygroundKind kind, const TMatrix4f& matrix, bool dropped) {
    const TPropShape* shape = Shape(kind);
    if (shape == nullptr)
        return;
    if (Props_.size() >= static_cast<std::size_t>(MaxProps)) {
        const auto oldest = std::find_if(Props_.begin(), Props_.end(),
                                         [](const TPlaygroundBody& prop) { return prop.Dropped; });
        if (oldest == Props_.end())
            return; // all placed: nothing may go
        Remove(Props_, static_cast<std::size_t>(oldest - Props_.begin()));
    }
    TPlaygroundBody prop;
    prop.Id = NextId_++;
    prop.Kind = kind;
    prop.Body = MakeBody(*shape, matrix);
    prop.Dropped = dropped;
    prop.StartMatrix = matrix;
    NewtonBodySetMaterialGroupID(prop.Body, PropGroup_);
    if (!dropped)
        NewtonBodySetFreezeState(prop.Body, 1); // standing still until something wakes it
    Props_.push_back(prop);
}

void TPlayground::Remove(std::vector<TPlaygroundBody>& list, std::size_t index) {
    NewtonDestroyBody(World_, list[index].Body);
    list.erase(list.begin() + static_cast<std::ptrdiff_t>(index));
}

void TPlayground::PlaceProps(const TGroundHeight& ground) {
    if (!HasProps())
        return;
    const TVector3f crate = ShapeSize(Crate_);
    const float crateStep = crate.y + PlacementGap;
    // The wall: each column stands on the highest ground under its own crate.
    for (int column = 0; column < WallColumns; ++column) {
        const float x =
            WallCentreX + (static_cast<float>(column) - 0.5f * (WallColumns - 1)) * (crate.x + PlacementGap);
        const std::optional<float> base = HighestGround(ground, x, WallZ, 0.5f * crate.x, 0.5f * crate.z);
        if (!base)
            continue;
        for (int row = 0; row < WallRows; ++row)
            AddProp(
                TPlaygroundKind::Crate,
                MatrixAt({x, *base + PlacementGap - ModelBottom(Crate_) + static_cast<float>(row) * crateStep,
                          WallZ}),
                false);
    }
    // The pyramid: every row lies level on the one below, so the base stands on the highest
    // ground under all of it.
    const float baseHalfWidth = 0.5f * static_cast<float>(PyramidBase) * (crate.x + PlacementGap);
    if (const std::optional<float> base =
            HighestGround(ground, PyramidCentreX, PyramidZ, baseHalfWidth, 0.5f * crate.z))
        for (int row = 0; row < PyramidBase; ++row)
            for (int i = 0; i < PyramidBase - row; ++i) {
                const float x = PyramidCentreX +
                                (static_cast<float>(i) - 0.5f * static_cast<float>(PyramidBase - row - 1)) *
                                    (crate.x + PlacementGap);
                AddProp(
                    TPlaygroundKind::Crate,
                    MatrixAt(
                        {x, *base + PlacementGap - ModelBottom(Crate_) + static_cast<float>(row) * crateStep,
                         PyramidZ}),
                    false);
            }
    // Barrels stand upright, each on its own spot.
    if (Barrel_.Model != nullptr) {
        const TVector3f barrel = ShapeSize(Barrel_);
        for (const TSpot& spot : BarrelSpots)
            if (const std::optional<float> base =
                    HighestGround(ground, spot.X, spot.Z, 0.5f * barrel.x, 0.5f * barrel.z))
                AddProp(TPlaygroundKind::Barrel,
                        MatrixAt({spot.X, *base + PlacementGap - ModelBottom(Barrel_), spot.Z}), false);
    }
}

bool TPlayground::DropCrate(const TMatrix4f& hullMatrix, const TGroundHeight& ground) {
    if (!HasProps())
        return false;
    // Ahead: the hull's -z axis, levelled (a tank on its side still drops ahead of its nose).
    TVector3f ahead{-hullMatrix[8], 0.0f, -hullMatrix[10]};
    if (VectorLength(ahead) < 1e-3f)
        ahead = {0.0f, 0.0f, -1.0f};
    VectorNormalize(ahead);
    const float x = hullMatrix[12] + DropDistance * ahead.x, z = hullMatrix[14] + DropDistance * ahead.z;
    const float floor = ground(x, z).value_or(hullMatrix[13]);
    AddProp(TPlaygroundKind::Crate, MatrixAt({x, floor + DropHeight, z}), true);
    return true;
}

void GunMuzzle(const TTrackedTank& tank, TVector3f& muzzle, TVector3f& direction) {
    direction = {0.0f, 0.0f, -1.0f};
    muzzle = {0.0f, 0.0f, 0.0f};
    if (tank.Model == nullptr)
        return;
    const TGLBinaryMesh* gun = nullptr;
    for (const TGLBinaryMesh& mesh : tank.Model->Meshes)
        if (mesh.Name == "turret_gun")
            gun = &mesh;
    TVector3f low{1e30f, 1e30f, 1e30f}, high{-1e30f, -1e30f, -1e30f};
    for (const TGLBinaryMesh& mesh : tank.Model->Meshes)
        if (gun == &mesh || (gun == nullptr && IsTurretMesh(mesh))) {
            low = {std::min(low.x, mesh.BoxMin.x), std::min(low.y, mesh.BoxMin.y),
                   std::min(low.z, mesh.BoxMin.z)};
            high = {std::max(high.x, mesh.BoxMax.x), std::max(high.y, mesh.BoxMax.y),
                    std::max(high.z, mesh.BoxMax.z)};
        }
    if (low.x > high.x)
        return;
    // Mirrored in x, as the turret's collision and drawing are.
    muzzle = {-0.5f * (low.x + high.x), 0.5f * (low.y + high.y), low.z};
}

bool TPlayground::Fire(TTrackedTank& tank) {
    if (!HasGun() || tank.TurretBody == nullptr)
        return false;
    if (LastShotTime_ && Time_ - *LastShotTime_ < FireInterval)
        return false;
    TVector3f muzzle, direction;
    GunMuzzle(tank, muzzle, direction);
    TMatrix4f turret;
    NewtonBodyGetMatrix(tank.TurretBody, turret.data());
    const TVector3f muzzleWorld = MatrixTransformPoint(turret, muzzle);
    MatrixRotateVector(turret, direction);
    // The shell starts clear of the muzzle, nose first: its -z along the gun, as the turret's.
    const float clearance = Shell_.Mesh().BoxMax.z + 0.1f;
    TMatrix4f matrix = turret;
    MatrixSetTranslation(matrix, VectorAdd(muzzleWorld, VectorScale(direction, clearance)));
    // The turret's own motion carries over, as it would for a real gun.
    float turretVelocity[3];
    NewtonBodyGetVelocity(tank.TurretBody, turretVelocity);
    const TVector3f velocity = VectorAdd({turretVelocity[0], turretVelocity[1], turretVelocity[2]},
                                         VectorScale(direction, MuzzleSpeed));
    Launch(matrix, velocity);
    const TVector3f recoil = VectorScale(direction, -Shell_.Mass * MuzzleSpeed);
    NewtonBodyAddImpulse(tank.TurretBody, &recoil.x, &muzzleWorld.x);
    LastShotTime_ = Time_;
    return true;
}

bool TPlayground::Launch(const TMatrix4f& matrix, const TVector3f& velocity) {
    if (!HasGun())
        return false;
    if (Shells_.size() >= static_cast<std::size_t>(MaxShells))
        Remove(Shells_, 0);
    TPlaygroundBody shell;
    shell.Id = NextId_++;
    shell.Kind = TPlaygroundKind::Shell;
    shell.Body = MakeBody(Shell_, matrix);
    NewtonBodySetMaterialGroupID(shell.Body, ShellGroup_);
    NewtonBodySetContinuousCollisionMode(shell.Body, 1);
    NewtonBodySetVelocity(shell.Body, &velocity.x);
    Shells_.push_back(shell);
    ++Shots_;
    return true;
}

void TPlayground::Advance(float dt) {
    Time_ += dt;
    for (std::size_t i = 0; i < Shells_.size();) {
        TPlaygroundBody& shell = Shells_[i];
        shell.Age += dt;
        float velocity[3];
        NewtonBodyGetVelocity(shell.Body, velocity);
        const bool slow = VectorLength({velocity[0], velocity[1], velocity[2]}) < ShellRestSpeed;
        shell.SlowSeconds = slow ? shell.SlowSeconds + dt : 0.0f;
        if (shell.Age >= ShellLifetime || shell.SlowSeconds >= ShellRestSeconds ||
            NewtonBodyGetSleepState(shell.Body) == 1)
            Remove(Shells_, i);
        else
            ++i;
    }
}

void TPlayground::Reset() {
    while (!Shells_.empty())
        Remove(Shells_, Shells_.size() - 1);
    for (std::size_t i = Props_.size(); i-- > 0;)
        if (Props_[i].Dropped)
            Remove(Props_, i);
    const float still[3] = {0.0f, 0.0f, 0.0f};
    for (const TPlaygroundBody& prop : Props_) {
        NewtonBodySetMatrix(prop.Body, prop.StartMatrix.data());
        NewtonBodySetVelocity(prop.Body, still);
        NewtonBodySetOmega(prop.Body, still);
        NewtonBodySetFreezeState(prop.Body, 1);
    }
}
