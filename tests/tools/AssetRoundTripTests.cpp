// The generated assets read back through the program's own readers: the package directory and
// every entry, the model field by field, each picture decoded to what was painted, and every
// mesh closed as the shadow volumes' edge pairing sees it.
#include "assets/BmpDecoder.h"
#include "assets/DDS.h"
#include "assets/JpegDecoder.h"
#include "assets/PngDecoder.h"
#include "assets/TgaDecoder.h"
#include "assets/VirtualFileSystem.h"
#include "assets/glBinaryModel.h"
#include "render/glConnectivity.h"
#include "tools/AssetGenerator.h"
#include "tools/ImageEncoders.h"
#include "tools/InfoCommand.h"
#include "tools/TankModelGenerator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <sstream>

namespace {

// Generated once per process on first call and shared by every test below.
const std::vector<TGeneratedAsset>& Assets() {
    static const std::vector<TGeneratedAsset> assets = GenerateAssets();
    return assets;
}

// Linear search by exact name; an unknown name throws std::runtime_error, which fails the calling
// test.
const TGeneratedAsset& Asset(const std::string& name) {
    for (const TGeneratedAsset& asset : Assets())
        if (asset.File.Name == name)
            return asset;
    throw std::runtime_error("no asset " + name);
}

// The package the build wrote into its run folder in a separate build step.
std::filesystem::path BuiltPackage() {
    return std::filesystem::path(VORKATT_BINARY_DIR) / "run" / PackageFileName;
}

// The decoded picture's pixel (x, y from the top) as R, G, B, A.
std::array<int, 4> DecodedPixel(const TDecodedImage& image, int x, int y) {
    const int bytes = BytesPerPixel(image.Layout);
    // Decoded rows are stored bottom-up, so a row counted from the top maps to row Height - 1 - y.
    // With a height of 256, y = 0 reads the last stored row.
    const std::uint8_t* p =
        &image.Pixels[(static_cast<std::size_t>(image.Height - 1 - y) * image.Width + x) * bytes];
    switch (image.Layout) {
    case TPixelLayout::RGB:
        return {p[0], p[1], p[2], 255};
    case TPixelLayout::RGBA:
        return {p[0], p[1], p[2], p[3]};
    case TPixelLayout::BGRA:
        return {p[2], p[1], p[0], p[3]};
    }
    // Reached only for a layout not listed above, giving all-zero channels.
    return {};
}

// Largest and mean difference of any channel between the decoded picture and the painted one.
void Compare(const TDecodedImage& decoded, const TImage& painted, int& largest, double& mean) {
    // An ASSERT here returns from this helper only; the test is marked failed, and the caller's
    // largest and mean stay at zero.
    ASSERT_EQ(decoded.Width, painted.Width());
    ASSERT_EQ(decoded.Height, painted.Height());
    largest = 0;
    double sum = 0;
    for (int y = 0; y < painted.Height(); ++y)
        for (int x = 0; x < painted.Width(); ++x) {
            const std::array<int, 4> d = DecodedPixel(decoded, x, y);
            const std::uint8_t* p =
                &painted.Pixels()[(static_cast<std::size_t>(y) * painted.Width() + x) * 4];
            for (int c = 0; c < 4; ++c) {
                const int difference = std::abs(d[c] - p[c]);
                largest = std::max(largest, difference);
                sum += difference;
            }
        }
    // Mean over every channel of every pixel. For 256 x 256 the divisor is 262144.
    mean = sum / (4.0 * painted.Width() * painted.Height());
}

} // namespace

TEST(AssetRoundTrip, PackageReaderFindsEveryEntryWithItsBytes) {
    TVirtualFileSystem package;
    package.OpenPackage(BuiltPackage());
    // The package directory holds exactly as many entries as the generator produced.
    ASSERT_EQ(package.Files.size(), Assets().size());
    for (const TGeneratedAsset& asset : Assets()) {
        TMemoryStream stream;
        // Each generated name must be found and extracted whole, with bytes equal to the generated
        // ones.
        ASSERT_TRUE(package.ExtractFile(asset.File.Name, stream)) << asset.File.Name;
        EXPECT_TRUE(stream.Bytes == asset.File.Data) << asset.File.Name;
    }
}

TEST(AssetRoundTrip, ModelReadsBackFieldForField) {
    const TModel written = GenerateTankModel();
    TGLBinaryModel model;
    const std::vector<std::uint8_t>& bytes = Asset("heavy_mbt.3df").File.Data;
    // The return value is the byte count consumed, so equality means the whole file was read with
    // nothing left over.
    EXPECT_EQ(model.ReadFromBytes(bytes.data(), bytes.size(), "heavy_mbt.3df"), bytes.size());
    EXPECT_EQ(model.TextureFiles, written.Textures);
    ASSERT_EQ(model.Meshes.size(), written.Meshes.size());
    for (std::size_t m = 0; m < written.Meshes.size(); ++m) {
        const TModelMesh& w = written.Meshes[m];
        const TGLBinaryMesh& r = model.Meshes[m];
        SCOPED_TRACE(w.Name);
        EXPECT_EQ(r.Name, w.Name);
        ASSERT_EQ(r.Materials.size(), w.Materials.size());
        // The file keeps only the texture's base name, so the written file name is reduced the
        // same way before comparing.
        EXPECT_EQ(r.Materials[0].TextureName, TextureBaseName(w.Materials[0].TextureFile));
        EXPECT_EQ(r.Materials[0].Opacity, w.Materials[0].Opacity);
        // memcmp compares bit for bit, so every float must survive writing and reading exactly.
        EXPECT_EQ(std::memcmp(&r.Materials[0].Color, &w.Materials[0].Color, sizeof(TVector3f)), 0);
        ASSERT_EQ(r.Vertices.size(), w.Vertices.size());
        EXPECT_EQ(std::memcmp(r.Vertices.data(), w.Vertices.data(), w.Vertices.size() * sizeof(TVector3f)),
                  0);
        EXPECT_EQ(r.Faces, w.Faces);
        ASSERT_EQ(r.Normals.size(), w.Normals.size());
        EXPECT_EQ(std::memcmp(r.Normals.data(), w.Normals.data(), w.Normals.size() * sizeof(TVector3f)), 0);
        EXPECT_EQ(r.FaceNormals, w.FaceNormals);
        ASSERT_EQ(r.TexCoords.size(), w.TexCoords.size());
        // 8 bytes per texture coordinate entry, compared bitwise like vertices and normals.
        EXPECT_EQ(std::memcmp(r.TexCoords.data(), w.TexCoords.data(), w.TexCoords.size() * 8), 0);
        EXPECT_EQ(r.FaceMaterials, w.FaceMaterials);
        EXPECT_EQ(r.Matrix, w.Matrix);
    }
}

TEST(AssetRoundTrip, PicturesDecodeToWhatWasPainted) {
    struct Case {
        const char* Name;
        TDecodedImage (*Decode)(const std::uint8_t*, std::size_t, const std::string&);
        int Largest; // lossless formats: 0
        double Mean;
    };
    // Lossless formats must match the painted pixels exactly; the JPEGs are bounded by a largest
    // and a mean per-channel difference.
    const Case cases[] = {
        {"hm256.bmp", DecodeBMP, 0, 0.0},         {"detail.tga", DecodeTGA, 0, 0.0},
        {"concrete.tga", DecodeTGA, 0, 0.0},      {"newtonlogo.png", DecodePNG, 0, 0.0},
        {"tankterrain.jpg", DecodeJPEG, 80, 3.0}, {"skysphere.jpg", DecodeJPEG, 40, 1.5},
        {"loading.jpg", DecodeJPEG, 120, 2.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const TGeneratedAsset& asset = Asset(c.Name);
        int largest = 0;
        double mean = 0;
        Compare(c.Decode(asset.File.Data.data(), asset.File.Data.size(), c.Name), asset.Preview, largest,
                mean);
        EXPECT_LE(largest, c.Largest);
        EXPECT_LE(mean, c.Mean);
    }
    for (const auto& [name, kind] :
         {std::pair{"unit_tank_heavy_skin0.dds", TDDSKind::DXT1}, {"track.dds", TDDSKind::DXT5}}) {
        const TGeneratedAsset& asset = Asset(name);
        const TDDSImage image = ParseDDS(asset.File.Data.data(), asset.File.Data.size(), name);
        EXPECT_EQ(image.Kind, kind) << name;
        // A full chain from a width of 256 has log2(256) + 1 = 9 levels, down to 1 pixel wide.
        EXPECT_EQ(image.Levels.size(), static_cast<std::size_t>(std::log2(image.Width)) + 1) << name;
        EXPECT_EQ(image.Levels.back().Width, 1u);
        EXPECT_EQ(static_cast<int>(image.Width), asset.Preview.Width());
    }
}

TEST(AssetRoundTrip, EveryMeshIsClosedForTheShadowVolumes) {
    const TModel tank = GenerateTankModel();
    for (const TModelMesh& mesh : tank.Meshes) {
        TVertexArray vertices;
        for (const TVector3f& v : mesh.Vertices)
            vertices.push_back({v.x, v.y, v.z, 0.0f});
        TTriangleList triangles(mesh.Faces.begin(), mesh.Faces.end());
        // Welding merges vertices at equal positions so that touching faces share indices before
        // edges are paired.
        WeldTriangleIndices(triangles, vertices);
        TEdgeList edges;
        BuildEdgeList(triangles, edges);
        EXPECT_EQ(CountOpenEdges(triangles, edges), 0u) << mesh.Name;
        // A closed mesh has each edge on exactly two triangles, so 2E = 3T. For example, 12
        // triangles give 18 edges.
        EXPECT_EQ(edges.size() * 2, triangles.size() * 3)
            << mesh.Name << ": every edge shared by two triangles";
    }
}

TEST(AssetRoundTrip, InfoShowsNoOpenEdgesInAnyMesh) {
    const std::filesystem::path model =
        std::filesystem::path(VORKATT_ASSET_FOLDER) / "heavy_mbt.3df";
    std::ostringstream out, error;
    // The info command runs in-process on the model file from the asset folder.
    ASSERT_EQ(RunInfoCommand({model.string()}, out, error), ExitSuccess) << error.str();
    std::istringstream lines(out.str());
    std::string line;
    int meshes = 0;
    while (std::getline(lines, line))
        if (line.rfind("mesh ", 0) == 0) {
            ++meshes;
            EXPECT_NE(line.find(" open-edges=0"), std::string::npos) << line;
        }
    // One mesh line per generated mesh, so a skipped mesh fails the count.
    EXPECT_EQ(meshes, static_cast<int>(GenerateTankModel().Meshes.size()));
}
