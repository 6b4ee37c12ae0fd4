// The asset generator's cost: the whole package as the build makes it (assets in parallel),
// and the larger parts one at a time, so the parallel figure reads against their sum.
#include "tools/AssetGenerator.h"
#include "tools/HeightmapGenerator.h"
#include "tools/ImageEncoders.h"
#include "tools/LoadingPictureGenerator.h"
#include "tools/TankModelGenerator.h"
#include "tools/TankSkinGenerator.h"
#include "tools/TerrainTextureGenerator.h"

#include <benchmark/benchmark.h>

namespace {

// Each iteration generates every asset and writes the package from their File members, so both
// generation and packing are timed.
void WholePackage(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(WritePackage([] {
            std::vector<TPackageEntry> files;
            for (const TGeneratedAsset& asset : GenerateAssets())
                files.push_back(asset.File);
            return files;
        }()));
}

void TerrainTexture(benchmark::State& state) {
    // The heightmap is made once outside the loop, so only texture generation and JPEG encoding at
    // quality 90 are timed.
    const THeightmap heightmap = GenerateHeightmap();
    for (auto _ : state)
        benchmark::DoNotOptimize(EncodeJPEG(GenerateTerrainTexture(heightmap), 90));
}

void TankSkin(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(EncodeDDS(GenerateTankSkin(), EDxtFormat::Dxt1));
}

void LoadingPicture(benchmark::State& state) {
    // The tank model is built once. Only the picture and its JPEG encoding are timed.
    const TModel tank = GenerateTankModel();
    for (auto _ : state)
        benchmark::DoNotOptimize(EncodeJPEG(GenerateLoadingPicture(tank), 90));
}

void TankModel(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(WriteModel(GenerateTankModel()));
}

void Heightmap(benchmark::State& state) {
    // Unlike TerrainTexture, generating the heightmap is inside the loop here.
    for (auto _ : state)
        benchmark::DoNotOptimize(EncodeBMP(HeightmapImage(GenerateHeightmap())));
}

} // namespace

// Wall-clock time, because the assets are generated in parallel and the calling thread's CPU time
// would miss most of the work.
BENCHMARK(WholePackage)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(TerrainTexture)->Unit(benchmark::kMillisecond);
BENCHMARK(TankSkin)->Unit(benchmark::kMillisecond);
BENCHMARK(LoadingPicture)->Unit(benchmark::kMillisecond);
BENCHMARK(TankModel)->Unit(benchmark::kMillisecond);
BENCHMARK(Heightmap)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
