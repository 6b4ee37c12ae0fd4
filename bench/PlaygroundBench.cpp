// The playground's physics cost, on the world as loading builds it from the generated package
// (terrain, tank, start layout of props): the tank standing among sleeping props against the
// tank alone (what sleeping props cost), then 60 s of firing at the crate wall (a shell every
// 0.75 s), then quiet until every prop sleeps and the last shell is gone. Every step is checked:
// no more than 16 shells, no non-finite number, no prop or shell with its centre of mass below
// the terrain surface under it.
//
// Last line: playground: step_ms_median=<firing> step_ms_p95=<firing> max_shells=<n>
//            asleep_s=<after the last shot> asleep_ratio=<tank with sleeping props / tank alone>
//            firing_ratio=<firing / tank alone> violations=<n>
// The ratios are measured in one run, so they hold on a loaded machine where the times do not.
#include "assets/VirtualFileSystem.h"
#include "physics/Playground.h"
#include "physics/Terrain.h"
#include "physics/TrackDrive.h"
#include "physics/TrackedTank.h"
#include "physics/World.h"
#include "platform/physics/Newton.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr float StepSeconds = 0.012f;
constexpr float WorldBox = 5000.0f;
constexpr float FiringSeconds = 60.0f;
constexpr float QuietLimitSeconds = 30.0f; // give up waiting for sleep after this
constexpr int RestSteps = 600;             // the tank standing, timed with and without props
const TVector3f TankStart{-150.0f, 0.0f, -100.0f};

double Median(std::vector<double> values) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double Percentile95(std::vector<double> values) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, values.size() * 95 / 100)];
}

// One world as loading makes it, with or without the playground.
struct TScene {
    explicit TScene(TVirtualFileSystem& package, bool withPlayground) {
        World.CreateMaterialGroups();
        BuildTerrain(World.World, package, "hm256.bmp", Triangles, Terrain);
        const float low[3] = {-WorldBox, -WorldBox, -WorldBox}, high[3] = {WorldBox, WorldBox, WorldBox};
        NewtonSetWorldSize(World.World, low, high);
        TTankSettings settings;
        settings.TrackGravity = LightTrackGravity;
        Tank = std::make_unique<TTrackedTank>(World.World, World.Groups, package, "heavy_mbt.3df", TankStart,
                                              settings);
        NewtonBodySetMaterialGroupID(Terrain, NewtonMaterialGetDefaultGroupID(World.World));
        NewtonSetSolverModel(World.World, 0);
        NewtonSetFrictionModel(World.World, 0);
        if (withPlayground) {
            Playground = std::make_unique<TPlayground>(World.World, package);
            Playground->PlaceProps(Ground());
        }
    }
    ~TScene() {
        Playground.reset();
        Tank.reset();
    }
    TGroundHeight Ground() const {
        NewtonWorld* world = World.World;
        const NewtonBody* terrain = Terrain;
        return [world, terrain](float x, float z) {
            return TerrainHeightAt(world, terrain, x, z, WorldBox, -WorldBox);
        };
    }
    double Step() {
        const auto start = std::chrono::steady_clock::now();
        NewtonUpdate(World.World, StepSeconds);
        const double ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        if (Playground)
            Playground->Advance(StepSeconds);
        return ms;
    }

    TWorld World;
    TTerrainVertices Triangles;
    NewtonBody* Terrain = nullptr;
    std::unique_ptr<TTrackedTank> Tank;
    std::unique_ptr<TPlayground> Playground;
};

bool Finite(const TMatrix4f& m) {
    return std::all_of(m.begin(), m.end(), [](float v) { return std::isfinite(v); });
}

} // namespace

int main(int argc, char** argv) {
    const std::string packagePath = argc > 1 ? argv[1] : VORKATT_BINARY_DIR "/run/vorkatt.dat";
    TVirtualFileSystem package;
    package.OpenPackage(packagePath);

    // The tank standing: alone, then among the sleeping props. Both measured in this run.
    std::vector<double> alone, amongProps;
    {
        TScene scene(package, false);
        for (int i = 0; i < 2 * RestSteps; ++i) {
            const double ms = scene.Step();
            if (i >= RestSteps)
                alone.push_back(ms);
        }
    }
    TScene scene(package, true);
    TPlayground& playground = *scene.Playground;
    if (!playground.HasProps() || !playground.HasGun()) {
        std::fprintf(stderr, "bench_playground: %s has no prop or shell models\n", packagePath.c_str());
        return 1;
    }
    for (int i = 0; i < 2 * RestSteps; ++i) {
        const double ms = scene.Step();
        if (i >= RestSteps)
            amongProps.push_back(ms);
    }

    // Firing at the wall straight ahead, then quiet.
    int violations = 0, maxShells = 0;
    std::string firstViolation;
    const auto violation = [&](const std::string& what) {
        if (violations++ == 0)
            firstViolation = what;
    };
    const auto check = [&](float time) {
        maxShells = std::max(maxShells, static_cast<int>(playground.Shells().size()));
        if (playground.Shells().size() > static_cast<std::size_t>(MaxShells))
            violation("more than 16 shells at " + std::to_string(time) + " s");
        for (const auto* list : {&playground.Props(), &playground.Shells()})
            for (const TPlaygroundBody& body : *list) {
                TMatrix4f m;
                NewtonBodyGetMatrix(body.Body, m.data());
                if (!Finite(m)) {
                    violation("non-finite body at " + std::to_string(time) + " s");
                    continue;
                }
                const TPropShape& shape = *playground.Shape(body.Kind);
                const TVector3f centre = MatrixTransformPoint(m, shape.CentreOfMass);
                const std::optional<float> ground = scene.Ground()(centre.x, centre.z);
                if (ground && centre.y < *ground)
                    violation("body " + std::to_string(body.Id) + " below the terrain at " +
                              std::to_string(time) + " s");
            }
    };
    std::vector<double> firing;
    const int firingSteps = static_cast<int>(std::lround(FiringSeconds / StepSeconds));
    for (int i = 0; i < firingSteps; ++i) {
        playground.Fire(*scene.Tank);
        firing.push_back(scene.Step());
        check(static_cast<float>(i) * StepSeconds);
    }
    const int shots = playground.Shots();
    float quiet = 0;
    const auto asleep = [&] {
        return playground.Shells().empty() &&
               std::all_of(
                   playground.Props().begin(), playground.Props().end(),
                   [](const TPlaygroundBody& prop) { return NewtonBodyGetSleepState(prop.Body) == 1; });
    };
    while (!asleep() && quiet < QuietLimitSeconds) {
        scene.Step();
        quiet += StepSeconds;
        check(FiringSeconds + quiet);
    }
    int awake = 0;
    for (const TPlaygroundBody& prop : playground.Props())
        awake += NewtonBodyGetSleepState(prop.Body) == 0 ? 1 : 0;

    std::printf("tank standing, %d steps: alone %.4f ms, among %zu sleeping props %.4f ms (median)\n",
                RestSteps, Median(alone), playground.Props().size(), Median(amongProps));
    std::printf(
        "firing %.0f s at the wall: %d shots, at most %d shells, step median %.4f ms, p95 %.4f ms, max "
        "%.4f ms\n",
        FiringSeconds, shots, maxShells, Median(firing), Percentile95(firing),
        *std::max_element(firing.begin(), firing.end()));
    std::printf("after the last shot: %s after %.2f s (%d props still awake)\n",
                asleep() ? "everything asleep" : "NOT asleep", quiet, awake);
    if (violations > 0)
        std::printf("violations: %d, first: %s\n", violations, firstViolation.c_str());
    std::printf(
        "playground: step_ms_median=%.4f step_ms_p95=%.4f max_shells=%d asleep_s=%.2f asleep_ratio=%.3f "
        "firing_ratio=%.2f violations=%d\n",
        Median(firing), Percentile95(firing), maxShells, quiet, Median(amongProps) / Median(alone),
        Median(firing) / Median(alone), violations);
    return violations == 0 && asleep() ? 0 : 1;
}
