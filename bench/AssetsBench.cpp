// Load-time costs of the asset readers: welding and edge pairing of a mesh (against the
// one-by-one searches they replace, tests/support/ConnectivityReference.h), and decoding a run-length TGA and
// a package directory.
#include "assets/TaggedValues.h"
#include "assets/TgaDecoder.h"
#include "assets/VirtualFileSystem.h"
#include "render/glConnectivity.h"
#include "tests/support/ConnectivityReference.h"

#include <benchmark/benchmark.h>

namespace {

// A grid of side x side quads whose every quad has its own four vertices (as texture seams
// split a mesh), two triangles each.
void SplitGrid(int side, TVertexArray& vertices, TTriangleList& triangles) {
    // Clears both outputs first, so the same containers can be filled again.
    vertices.clear();
    triangles.clear();
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            const auto first = static_cast<std::int32_t>(vertices.size());
            for (int k = 0; k < 4; ++k)
                vertices.push_back({static_cast<float>(x + (k & 1)), static_cast<float>(y + (k >> 1)), 0, 0});
            // The two triangles share the diagonal from first to first + 3, and both run
            // counter-clockwise seen from +z.
            triangles.push_back({first, first + 1, first + 3});
            triangles.push_back({first, first + 3, first + 2});
        }
}

void FastWeldAndPair(TTriangleList& triangles, const TVertexArray& vertices, TEdgeList& edges) {
    WeldTriangleIndices(triangles, vertices);
    BuildEdgeList(triangles, edges);
}

void OneByOneWeldAndPair(TTriangleList& triangles, const TVertexArray& vertices, TEdgeList& edges) {
    WeldOneByOne(triangles, vertices);
    EdgesOneByOne(triangles, edges);
}

// The function pointer chooses which weld-and-pair pipeline runs, so both are measured by the same
// harness.
template <void (*Connect)(TTriangleList&, const TVertexArray&, TEdgeList&)>
void WeldAndPair(benchmark::State& state) {
    TVertexArray vertices;
    TTriangleList triangles;
    // range(0) is the grid side. Arg(16) gives 1024 vertices and 512 triangles; Arg(64) gives
    // 16384 vertices.
    SplitGrid(static_cast<int>(state.range(0)), vertices, triangles);
    for (auto _ : state) {
        // The connect functions take the triangle list by non-const reference, so every iteration
        // starts from a fresh copy of the unwelded list.
        TTriangleList welded = triangles;
        TEdgeList edges;
        Connect(welded, vertices, edges);
        benchmark::DoNotOptimize(edges.data());
    }
    state.counters["vertices"] = static_cast<double>(vertices.size());
}

void DecodeRunLengthTga(benchmark::State& state) {
    // 1024 x 1024, 32 bits: rows alternating runs of 16 pixels and raw packets of 16.
    const int side = 1024;
    // An 18-byte TGA header: image type 10 is run-length true colour, width and height are
    // little-endian at bytes 12 and 14, and byte 16 is the bits per pixel. A side of 1024 has low
    // byte 0 and high byte 4.
    std::vector<std::uint8_t> file(18, 0);
    file[2] = 10;
    file[12] = file[14] = 0;
    file[13] = file[15] = side >> 8;
    file[16] = 32;
    // 1024 * 1024 / 16 = 65536 packets of 16 pixels each.
    for (int packet = 0; packet < side * side / 16; ++packet) {
        if (packet % 2 == 0) {
            // The high bit marks a run packet and the low seven bits hold the count minus one, so
            // 0x8F repeats the one 4-byte pixel that follows 16 times.
            file.insert(file.end(), {0x8F, 10, 20, 30, 255});
        } else {
            // A raw packet with count 15 + 1 = 16, followed by 16 pixels of 4 bytes each.
            file.push_back(0x0F);
            for (int i = 0; i < 16; ++i)
                file.insert(file.end(), {static_cast<std::uint8_t>(i), 1, 2, 3});
        }
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(DecodeTGA(file.data(), file.size(), "bench.tga").Pixels.data());
    // Counts the decoded output, 4 MiB per iteration, not the size of the file.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * side * side * 4);
}

void ParsePackageDirectory(benchmark::State& state) {
    // The directory is a count followed by three strings and two integers for each entry.
    TTaggedWriter writer;
    writer.WriteInteger(10000);
    for (int i = 0; i < 10000; ++i) {
        writer.WriteString("texture" + std::to_string(i));
        writer.WriteString(".png");
        writer.WriteString("data/tex/");
        writer.WriteInteger(1000 * i);
        writer.WriteInteger(1000);
    }
    const std::vector<std::uint8_t>& bytes = writer.Bytes();
    for (auto _ : state) {
        TTaggedReader reader(bytes.data(), bytes.size(), "bench.dat");
        // The :: prefix names the global parser, because the benchmark in this namespace has the
        // same name.
        benchmark::DoNotOptimize(::ParsePackageDirectory(reader).data());
    }
    state.counters["entries"] = 10000;
}

} // namespace

BENCHMARK(WeldAndPair<FastWeldAndPair>)->Arg(16)->Arg(64)->Unit(benchmark::kMillisecond);
BENCHMARK(WeldAndPair<OneByOneWeldAndPair>)->Arg(16)->Arg(64)->Unit(benchmark::kMillisecond);
BENCHMARK(DecodeRunLengthTga)->Unit(benchmark::kMillisecond);
BENCHMARK(ParsePackageDirectory)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
