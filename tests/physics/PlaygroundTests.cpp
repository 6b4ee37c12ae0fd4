// The playground on the generated terrain with the generated tank and prop models: the start
// layout standing still and asleep, crates dropped and the oldest going, the gun's rate, cap,
// recoil and shells that never pass through the terrain, a track or a crate at 400 units/s,
// Backspace's reset, and a package without the props' models.
#include "app/Picking.h"
#include "physics/Playground.h"
#include "physics/Terrain.h"

#include "TankTestWorld.h"
#include "input/ControlInput.h"
#include "tools/HeightmapGenerator.h"
#include "tools/ModelWriter.h"
#include "tools/PropModelGenerator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

constexpr float StepSeconds = TPhysicsTestWorld::StepSeconds;

const TBytes& ModelBytes(TModel (*generate)()) {
    // One cache per generator.
    static std::vector<std::pair<TModel (*)(), TBytes>> cache;
    for (const auto& [made, bytes] : cache)
        if (made == generate)
            return bytes;
    cache.emplace_back(generate, WriteModel(generate()));
    return cache.back().second;
}

TVector3f Position(const NewtonBody* body) {
    return TPhysicsTestWorld::Position(body);
}

float Speed(const NewtonBody* body) {
    return VectorLength(TPhysicsTestWorld::Velocity(body));
}

class Playground : public TTankTestWorld {
protected:
    void SetUp() override {
        TTankTestWorld::SetUp();
        UseModels({{"heavy_mbt", GeneratedTankModel()},
                   {"crate", ModelBytes(GenerateCrateModel)},
                   {"barrel", ModelBytes(GenerateBarrelModel)},
                   {"shell", ModelBytes(GenerateShellModel)}});
        Terrain = AddGeneratedTerrain();
    }
    void TearDown() override {
        Props.reset(); // its bodies go before the world
        TTankTestWorld::TearDown();
    }

    TGroundHeight Ground() const {
        return [this](float x, float z) {
            return TerrainHeightAt(Physics.World, Terrain, x, z, 5000.0f, -5000.0f);
        };
    }
    float GroundAt(const TVector3f& p) const { return Ground()(p.x, p.z).value_or(-1e9f); }

    // The tank as loading makes it, then the playground, then the tank lands.
    void StartAsLoadingDoes() {
        Tank = &AddTank("heavy_mbt.3df", {TankStartX, 0.0f, TankStartZ});
        Props = std::make_unique<TPlayground>(Physics.World, Package);
        Props->PlaceProps(Ground());
    }
    void Step(int count = 1) {
        for (int i = 0; i < count; ++i) {
            Physics.Step();
            Props->Advance(StepSeconds);
        }
    }
    void Seconds(float seconds) { Step(static_cast<int>(std::lround(seconds / StepSeconds))); }
    bool AllPropsAsleep() const {
        return std::all_of(Props->Props().begin(), Props->Props().end(), [](const TPlaygroundBody& prop) {
            return NewtonBodyGetSleepState(prop.Body) == 1;
        });
    }

    NewtonBody* Terrain = nullptr;
    TTrackedTank* Tank = nullptr;
    std::unique_ptr<TPlayground> Props;
};

TEST_F(Playground, StartLayoutStandsOnTheGroundAsleepAndStaysPutWhenWoken) {
    StartAsLoadingDoes();
    // A wall of 5 x 3 crates, a pyramid of 4 + 3 + 2 + 1 and six barrels.
    ASSERT_EQ(Props->Props().size(), 31u);
    EXPECT_TRUE(AllPropsAsleep());
    for (const TPlaygroundBody& prop : Props->Props()) {
        TVector3f low, high;
        NewtonBodyGetAABB(prop.Body, &low.x, &high.x);
        // The bottom row stands on the highest ground under it; nothing starts in the ground.
        const float centreGround = GroundAt(VectorScale(VectorAdd(low, high), 0.5f));
        EXPECT_GE(low.y, centreGround) << "prop " << prop.Id;
    }
    std::vector<TMatrix4f> before;
    for (const TPlaygroundBody& prop : Props->Props())
        before.push_back(TPhysicsTestWorld::Matrix(prop.Body));

    // The tank lands and settles: asleep, the props do not move by a bit.
    Seconds(2.0f);
    for (std::size_t i = 0; i < before.size(); ++i)
        EXPECT_EQ(TPhysicsTestWorld::Matrix(Props->Props()[i].Body), before[i]) << "prop " << i;
    EXPECT_TRUE(AllPropsAsleep());

    // Woken, every prop settles where it stood (on slopes a bottom corner drops onto the
    // ground) and falls asleep again; no stack falls over.
    for (const TPlaygroundBody& prop : Props->Props())
        NewtonBodySetFreezeState(prop.Body, 0);
    float seconds = 0;
    while (!AllPropsAsleep() && seconds < 10.0f) {
        Step();
        seconds += StepSeconds;
    }
    RecordProperty("seconds_to_sleep_after_waking", std::to_string(seconds));
    EXPECT_TRUE(AllPropsAsleep());
    float moved = 0;
    for (std::size_t i = 0; i < before.size(); ++i) {
        const TMatrix4f& m = before[i];
        const float distance = VectorDistance({m[12], m[13], m[14]}, Position(Props->Props()[i].Body));
        EXPECT_LT(distance, 1.0f) << "prop " << i << " from (" << m[12] << ", " << m[13] << ", " << m[14]
                                  << ")";
        moved = std::max(moved, distance);
    }
    RecordProperty("largest_settling_move", std::to_string(moved));
}

TEST_F(Playground, DroppedCratesFallAheadOfTheTankAndTheOldestGoesAtTheLimit) {
    StartAsLoadingDoes();
    Seconds(2.0f);
    const TMatrix4f hull = TPhysicsTestWorld::Matrix(Tank->HullBody);
    ASSERT_TRUE(Props->DropCrate(hull, Ground()));
    const TPlaygroundBody first = Props->Props().back();
    const TVector3f at = Position(first.Body);
    // 60 units along the hull's -z, levelled, 30 above the ground there.
    EXPECT_NEAR(std::hypot(at.x - hull[12], at.z - hull[14]), DropDistance, 1e-3f);
    EXPECT_NEAR(at.z, hull[14] - DropDistance, 0.5f);
    EXPECT_NEAR(at.y, GroundAt(at) + DropHeight, 1e-3f);
    Seconds(3.0f);
    EXPECT_NEAR(Position(first.Body).y - GroundAt(Position(first.Body)), 0.5f * CrateSide, 0.5f);

    const std::size_t placed = 31;
    for (int i = 0; i < 40; ++i)
        Props->DropCrate(hull, Ground());
    EXPECT_EQ(Props->Props().size(), static_cast<std::size_t>(MaxProps));
    // The placed props all stay; of the 41 dropped the newest 33 remain, oldest first.
    std::size_t placedLeft = 0;
    for (const TPlaygroundBody& prop : Props->Props())
        placedLeft += prop.Dropped ? 0 : 1;
    EXPECT_EQ(placedLeft, placed);
    EXPECT_EQ(Props->Props()[placed].Id, first.Id + 8);
    EXPECT_EQ(Props->Props().back().Id, first.Id + 40);
}

TEST_F(Playground, GunFiresOncePerIntervalAndTheOldestShellGoesAtTheCap) {
    StartAsLoadingDoes();
    Seconds(2.0f);
    EXPECT_TRUE(Props->Fire(*Tank));
    EXPECT_FALSE(Props->Fire(*Tank)); // at once again: too soon
    const int interval = static_cast<int>(std::ceil(FireInterval / StepSeconds));
    Step(interval - 1);
    EXPECT_FALSE(Props->Fire(*Tank));
    Step(1);
    EXPECT_TRUE(Props->Fire(*Tank));
    EXPECT_EQ(Props->Shots(), 2);

    // The shell left the muzzle along the gun at the muzzle speed (plus the turret's motion).
    const TPlaygroundBody& shell = Props->Shells().back();
    const TVector3f velocity = TPhysicsTestWorld::Velocity(shell.Body);
    const TMatrix4f turret = TPhysicsTestWorld::Matrix(Tank->TurretBody);
    EXPECT_NEAR(VectorDot(velocity, {-turret[8], -turret[9], -turret[10]}), MuzzleSpeed, 2.0f);

    // Launched without the rate limit, never more than MaxShells: the newest stay.
    for (int i = 0; i < 2 * MaxShells; ++i)
        Props->Launch(TranslationMatrix(0.0f, 500.0f + 5.0f * static_cast<float>(i), 0.0f), {0, 0, 0});
    ASSERT_EQ(Props->Shells().size(), static_cast<std::size_t>(MaxShells));
    EXPECT_EQ(Props->Shells().back().Id - Props->Shells().front().Id,
              static_cast<std::uint64_t>(MaxShells - 1));
    EXPECT_EQ(Props->Shots(), 2 + 2 * MaxShells);

    // Shells go after their lifetime at the latest (these fall through the sky and land).
    Seconds(ShellLifetime + 0.1f);
    EXPECT_TRUE(Props->Shells().empty());
}

// A shell fired straight down at the muzzle speed, its nose 1 unit above the ground: every step
// of its flight its centre of mass stays above the surface and its nose at most a little in it.
TEST_F(Playground, ShellFiredStraightDownIntoTheTerrainNeverEndsBelowTheSurface) {
    Props = std::make_unique<TPlayground>(Physics.World, Package);
    const TPropShape& shape = *Props->Shape(TPlaygroundKind::Shell);
    // Its -z, the nose, pointing down: rows are the images of x, y and z.
    TMatrix4f down = MatrixIdentity();
    down[4] = 0, down[5] = 0, down[6] = -1; // y -> -z
    down[8] = 0, down[9] = 1, down[10] = 0; // z -> +y
    float lowest = 1e9f, lowestCentre = 1e9f;
    // Flat ground, a slope and a ridge of the generated terrain.
    struct TSpot {
        float X, Z;
    };
    const TSpot spots[] = {{TankStartX, TankStartZ}, {300.0f, -420.0f}, {-700.0f, 650.0f}, {45.0f, 15.0f}};
    for (const TSpot& spot : spots) {
        const float ground = GroundAt({spot.X, 0, spot.Z});
        const float noseLength = -shape.Mesh().BoxMin.z;
        MatrixSetTranslation(down, {spot.X, ground + 1.0f + noseLength, spot.Z});
        ASSERT_TRUE(Props->Launch(down, {0.0f, -MuzzleSpeed, 0.0f}));
        const NewtonBody* shell = Props->Shells().back().Body;
        float slowest = MuzzleSpeed; // the downward speed left after a step
        while (!Props->Shells().empty()) {
            Step();
            if (Props->Shells().empty())
                break;
            TVector3f low, high;
            NewtonBodyGetAABB(shell, &low.x, &high.x);
            const TVector3f centre = VectorScale(VectorAdd(low, high), 0.5f);
            lowest = std::min(lowest, low.y - GroundAt(centre));
            const TVector3f mass = MatrixTransformPoint(TPhysicsTestWorld::Matrix(shell), shape.CentreOfMass);
            lowestCentre = std::min(lowestCentre, mass.y - GroundAt(mass));
            slowest = std::min(slowest, -TPhysicsTestWorld::Velocity(shell).y);
        }
        // The ground stopped it (rather than the shell lasting out its lifetime below).
        EXPECT_LT(slowest, 50.0f);
    }
    RecordProperty("lowest_point_below_surface", std::to_string(lowest));
    RecordProperty("lowest_centre_above_surface", std::to_string(lowestCentre));
    EXPECT_GT(lowestCentre, 0.0f);
    EXPECT_GT(lowest, -0.5f);
}

// Fired level at 400 units/s from 100 units away, a shell stops at a crate (and knocks it
// away) or at the tank's track; it never comes out the other side.
TEST_F(Playground, ShellFromAHundredUnitsNeverPassesThroughACrateOrATrack) {
    StartAsLoadingDoes();
    Seconds(2.0f);
    struct TTarget {
        const char* Name;
        const NewtonBody* Body;
    };
    // A crate dropped onto open ground 80 units to the tank's side (+x), 40 ahead of it, and the
    // tank's left track (at +x): both are shot at from +x along -x.
    Props->DropCrate(TranslationMatrix(TankStartX + 80.0f, 0.0f, TankStartZ + 20.0f), Ground());
    Seconds(3.0f);
    const TTarget targets[] = {{"crate", Props->Props().back().Body}, {"left track", Tank->LeftTrack->Body}};
    for (const TTarget& target : targets) {
        const TVector3f aim = Position(target.Body);
        TVector3f low, high;
        NewtonBodyGetAABB(target.Body, &low.x, &high.x);
        const float height = target.Body == Tank->LeftTrack->Body ? low.y + 2.5f : aim.y;
        const TVector3f from = {aim.x + 100.0f, height, aim.z};
        TMatrix4f alongMinusX = MatrixIdentity(); // its -z along world -x
        alongMinusX[0] = 0, alongMinusX[2] = -1;  // x -> -z
        alongMinusX[8] = 1, alongMinusX[10] = 0;  // z -> +x
        MatrixSetTranslation(alongMinusX, from);
        ASSERT_TRUE(Props->Launch(alongMinusX, {-MuzzleSpeed, 0.0f, 0.0f})) << target.Name;
        const NewtonBody* shell = Props->Shells().back().Body;
        // Every step: the shell is never beyond the far side of what it hit, where that is now
        // (a crate knocked away takes the shell along).
        float deepest = 1e9f; // the shell's x less the far side's
        for (int i = 0; i < 60 && !Props->Shells().empty(); ++i) {
            Step();
            if (Props->Shells().empty())
                break;
            TVector3f nowLow, nowHigh;
            NewtonBodyGetAABB(target.Body, &nowLow.x, &nowHigh.x);
            deepest = std::min(deepest, Position(shell).x - nowLow.x);
        }
        EXPECT_GT(deepest, 0.0f) << target.Name;
        while (!Props->Shells().empty())
            Step();
        if (target.Body != Tank->LeftTrack->Body) {
            EXPECT_GT(VectorDistance(Position(target.Body), aim), 0.5f * CrateSide)
                << "the crate was not moved";
        }
    }
}

TEST_F(Playground, RecoilPushesTheTankBackAndItSettles) {
    StartAsLoadingDoes();
    Seconds(3.0f);
    const TVector3f before = Position(Tank->HullBody);
    const TMatrix4f turret = TPhysicsTestWorld::Matrix(Tank->TurretBody);
    const TVector3f gun = {-turret[8], -turret[9], -turret[10]};
    ASSERT_TRUE(Props->Fire(*Tank));
    float largestSpeed = 0, settled = -1, seconds = 0;
    float quietFor = 0;
    while (seconds < 5.0f) {
        Step();
        seconds += StepSeconds;
        const float speed = Speed(Tank->HullBody);
        largestSpeed = std::max(largestSpeed, speed);
        quietFor = speed < 0.05f ? quietFor + StepSeconds : 0.0f;
        if (quietFor >= 0.25f && settled < 0) {
            settled = seconds - quietFor;
            break;
        }
    }
    const TVector3f moved = VectorSubtract(Position(Tank->HullBody), before);
    const float backwards = -VectorDot(moved, gun);
    RecordProperty("recoil_distance", std::to_string(backwards));
    RecordProperty("recoil_top_speed", std::to_string(largestSpeed));
    RecordProperty("settle_seconds", std::to_string(settled));
    EXPECT_GT(backwards, 0.01f); // backwards, away from where the gun points
    EXPECT_LT(backwards, 3.0f);
    EXPECT_GT(settled, 0.0f) << "the tank did not settle within 5 s";
}

TEST_F(Playground, BackspaceResetPutsPlacedPropsBackAndRemovesTheRest) {
    StartAsLoadingDoes();
    std::vector<TMatrix4f> start;
    for (const TPlaygroundBody& prop : Props->Props())
        start.push_back(TPhysicsTestWorld::Matrix(prop.Body));
    const std::size_t placed = start.size();
    // Knock things about: drop crates onto the wall, wake everything, fire.
    for (const TPlaygroundBody& prop : Props->Props())
        NewtonBodySetFreezeState(prop.Body, 0);
    Props->DropCrate(TPhysicsTestWorld::Matrix(Tank->HullBody), Ground());
    Props->Fire(*Tank);
    Seconds(0.5f);
    ASSERT_FALSE(Props->Shells().empty());
    Props->Reset();
    EXPECT_TRUE(Props->Shells().empty());
    ASSERT_EQ(Props->Props().size(), placed);
    for (std::size_t i = 0; i < placed; ++i) {
        EXPECT_EQ(TPhysicsTestWorld::Matrix(Props->Props()[i].Body), start[i]) << "prop " << i;
        EXPECT_EQ(Speed(Props->Props()[i].Body), 0.0f);
    }
    EXPECT_TRUE(AllPropsAsleep());
}

// Props are bodies like the tank's: the left mouse button's pick finds a crate (not the ground
// under it) and drags it, waking it; the tank driving into the wall shoves its crates.
TEST_F(Playground, APropIsPickedAndDraggedAndTheTankShovesTheWall) {
    StartAsLoadingDoes();
    Seconds(1.0f);
    const TPlaygroundBody top = Props->Props()[2]; // the wall's first column, top row
    const TVector3f at = Position(top.Body);
    TPicking picking;
    PickBody(picking, Physics.World, {at.x, at.y + 50.0f, at.z}, {at.x, at.y - 50.0f, at.z});
    ASSERT_EQ(picking.PickedBody, top.Body);
    // The cursor moves 10 units toward -x at the grab's depth.
    DragPickedBody(picking, {at.x - 10.0f, at.y + 50.0f, at.z}, {at.x - 10.0f, at.y - 50.0f, at.z});
    Seconds(0.5f);
    EXPECT_EQ(NewtonBodyGetSleepState(top.Body), 0);
    EXPECT_LT(Position(top.Body).x, at.x - 2.0f);
    ReleasePickedBody(picking);

    // Both tracks forward for 7 s: 95 units to the wall and on into it.
    std::vector<TVector3f> wall;
    for (int i = 3; i < 15; ++i)
        wall.push_back(Position(Props->Props()[static_cast<std::size_t>(i)].Body));
    for (int i = 0; i < static_cast<int>(7.0f / StepSeconds); ++i) {
        const float keys = TrackKeyCommand * TrackSpeedPerCommand;
        Tank->Drive({keys, keys, false, {}});
        Step();
    }
    float shoved = 0;
    for (std::size_t i = 0; i < wall.size(); ++i)
        shoved = std::max(shoved, VectorDistance(wall[i], Position(Props->Props()[i + 3].Body)));
    RecordProperty("largest_crate_shove", std::to_string(shoved));
    EXPECT_GT(shoved, CrateSide);
}

TEST_F(Playground, APackageWithoutThePropModelsHasNoPropsAndNoGun) {
    UseModels({{"heavy_mbt", GeneratedTankModel()}});
    StartAsLoadingDoes();
    EXPECT_FALSE(Props->HasProps());
    EXPECT_FALSE(Props->HasGun());
    EXPECT_TRUE(Props->Props().empty());
    EXPECT_FALSE(Props->DropCrate(TPhysicsTestWorld::Matrix(Tank->HullBody), Ground()));
    EXPECT_FALSE(Props->Fire(*Tank));
    Seconds(1.0f);
    EXPECT_EQ(Props->Shots(), 0);
}

} // namespace
