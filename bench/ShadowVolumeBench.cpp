// The CPU side of the tank's stencil shadows: building its volumes from the generated model
// (once, at load), updating all of them for a moving tank (every frame it moves) and for a
// resting one (every frame it does not), with the volumes' sizes. The GL side is measured
// in the whole frame (bench_frame_loop, shadows on against off).
#include "assets/glBinaryModel.h"
#include "base/FileBytes.h"
#include "physics/TrackedTank.h"
#include "render/glShadowVolumes.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

namespace {

const TVector4f ProgramLight{0.0f, 25.0f, 0.0f, 0.0f};

// The tank's volumes as the tank builds them: hull meshes, turret meshes mirrored in x, then
// the two tracks.
struct TTankVolumes {
    std::vector<std::unique_ptr<TShadowVolume>> Volumes;
};

TGLBinaryModel& TankModel() {
    static TGLBinaryModel model = [] {
        TGLBinaryModel m;
        const auto bytes = ReadFileBytes(VORKATT_BINARY_DIR "/generated-assets/heavy_mbt.3df");
        m.ReadFromBytes(bytes.data(), bytes.size(), "heavy_mbt.3df");
        m.ScaleModel(0.1f);
        return m;
    }();
    return model;
}

TTankVolumes BuildVolumes(TGLBinaryModel& model) {
    TTankVolumes tank;
    for (const TGLBinaryMesh& mesh : model.Meshes) {
        if (!IsHullMesh(mesh) && !IsTurretMesh(mesh))
            continue;
        auto volume = std::make_unique<TShadowVolume>();
        if (IsTurretMesh(mesh)) {
            std::vector<TVector3f> mirrored = mesh.Vertices;
            for (TVector3f& v : mirrored)
                v.x = -v.x;
            volume->BuildFromMesh(mirrored, mesh.Faces);
        } else {
            volume->BuildFromMesh(mesh);
        }
        tank.Volumes.push_back(std::move(volume));
    }
    for (const char* name : {"track_left", "track_right"}) {
        auto volume = std::make_unique<TShadowVolume>();
        volume->BuildFromMesh(model.GetMeshByName(name));
        tank.Volumes.push_back(std::move(volume));
    }
    return tank;
}

// A driving pose: turning slowly about y and rocking a little, at frame i.
TMatrix4f PoseAt(int i) {
    const float yaw = 0.01f * static_cast<float>(i), pitch = 0.05f * std::sin(0.1f * static_cast<float>(i));
    const float cy = std::cos(yaw), sy = std::sin(yaw), cp = std::cos(pitch), sp = std::sin(pitch);
    // Rows: images of x, y, z (yaw about y, then pitch about x), then the position.
    return {cy,      0.0f, -sy,     0.0f, sy * sp,  cp,    cy * sp,   0.0f,
            sy * cp, -sp,  cy * cp, 0.0f, 0.5f * i, 30.0f, -0.3f * i, 1.0f};
}

void BuildTankVolumes(benchmark::State& state) {
    TGLBinaryModel& model = TankModel();
    for (auto _ : state) {
        TTankVolumes tank = BuildVolumes(model);
        benchmark::DoNotOptimize(tank.Volumes.data());
    }
}

void UpdateMovingTank(benchmark::State& state) {
    TTankVolumes tank = BuildVolumes(TankModel());
    int frame = 1;
    for (auto _ : state) {
        const TMatrix4f pose = PoseAt(frame++);
        for (auto& volume : tank.Volumes)
            volume->Update(pose, ProgramLight);
        benchmark::DoNotOptimize(tank.Volumes.front()->VolumeVertices.data());
    }
    std::size_t triangles = 0, sides = 0, meshTriangles = 0;
    for (const auto& volume : tank.Volumes) {
        triangles += volume->TriangleCount();
        sides += 2 * volume->Silhouette.size();
        meshTriangles += volume->CapIndices.size() / 3;
    }
    state.counters["volumes"] = static_cast<double>(tank.Volumes.size());
    state.counters["mesh_tris"] = static_cast<double>(meshTriangles);
    state.counters["volume_tris"] = static_cast<double>(triangles);
    state.counters["side_tris"] = static_cast<double>(sides);
}

void UpdateRestingTank(benchmark::State& state) {
    TTankVolumes tank = BuildVolumes(TankModel());
    const TMatrix4f pose = PoseAt(7);
    for (auto& volume : tank.Volumes)
        volume->Update(pose, ProgramLight);
    for (auto _ : state) {
        for (auto& volume : tank.Volumes)
            volume->Update(pose, ProgramLight);
        benchmark::DoNotOptimize(tank.Volumes.front()->VolumeVertices.data());
    }
}

} // namespace

BENCHMARK(BuildTankVolumes)->Unit(benchmark::kMicrosecond);
BENCHMARK(UpdateMovingTank)->Unit(benchmark::kMicrosecond);
BENCHMARK(UpdateRestingTank)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
