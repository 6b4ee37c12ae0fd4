// The whole generated package: every asset the program loads is there in the format its
// decoder reads; read back through the program's own readers it gives what was written (the
// package and every entry, the model field by field, each picture decoded to what was painted,
// every mesh closed as the shadow volumes' edge pairing sees it); and the generation gives the
// same bytes every time, also across processes (the build's own package).
#include "assets/BmpDecoder.h"
#include "assets/DDS.h"
#include "assets/JpegDecoder.h"
#include "assets/PngDecoder.h"
#include "assets/TgaDecoder.h"
#include "assets/VirtualFileSystem.h"
#include "assets/glBinaryModel.h"
#include "base/FileBytes.h"
#include "platform/FontFiles.h"
#include "render/glConnectivity.h"
#include "support/AssetFiles.h"
#include "tools/AssetGenerator.h"
#include "tools/ImageEncoders.h"
#include "tools/InfoCommand.h"
#include "tools/TankModelGenerator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <sstream>
#include <sys/wait.h>

namespace {

using TBytes = std::vector<std::uint8_t>;

// Generated once per process on first call and shared by every test below, so the costly
// generation runs only once. Tests that need a fresh run call GenerateAssets themselves.
const std::vector<TGeneratedAsset>& Assets() {
    static const std::vector<TGeneratedAsset> assets = GenerateAssets();
    return assets;
}

// By plain pointer, not std::string: a reference returned from a call that took a temporary
// looks dangling to GCC 14, though it points into the static list.
const TGeneratedAsset& Asset(const char* name) {
    // Linear search by exact name in generation order. An unknown name throws std::runtime_error,
    // which fails the calling test instead of returning a bad reference.
    for (const TGeneratedAsset& asset : Assets())
        if (asset.File.Name == name)
            return asset;
    throw std::runtime_error(std::string("no asset ") + name);
}

// The bytes exactly as they go into the package under that name.
const TBytes& File(const char* name) {
    return Asset(name).File.Data;
}

// The package the build wrote into its run folder, made by a separate build step rather than by
// this process.
std::filesystem::path BuiltPackage() {
    return std::filesystem::path(VORKATT_BINARY_DIR) / "run" / PackageFileName;
}

// Reads count bytes from the highest address down, so the last byte read is the least significant.
// For example, bytes 36 00 00 00 at `at` give 54. bytes.at throws if the field runs past the end.
std::uint32_t LittleEndian(const TBytes& bytes, std::size_t at, int count) {
    std::uint32_t value = 0;
    for (int i = count - 1; i >= 0; --i)
        value = value << 8 | bytes.at(at + i);
    return value;
}

// Network order as PNG stores it. For example, 00 00 01 00 gives 256.
std::uint32_t BigEndian(const TBytes& bytes, std::size_t at) {
    return std::uint32_t(bytes.at(at)) << 24 | std::uint32_t(bytes.at(at + 1)) << 16 | bytes.at(at + 2) << 8 |
           bytes.at(at + 3);
}

// FNV-1a, 64 bits: enough to tell two packages apart in a message.
std::uint64_t Hash(const TBytes& bytes) {
    // The 64-bit FNV-1a offset basis and prime. Each byte is xored in, then multiplied, so the
    // result depends on byte order as well as content.
    std::uint64_t h = 14695981039346656037ULL;
    for (std::uint8_t b : bytes)
        h = (h ^ b) * 1099511628211ULL;
    return h;
}

// Keeps the generation order, so two package writes from equal asset lists see the same entry
// sequence.
std::vector<TPackageEntry> Files(const std::vector<TGeneratedAsset>& assets) {
    std::vector<TPackageEntry> files;
    for (const TGeneratedAsset& asset : assets)
        files.push_back(asset.File);
    return files;
}

// The decoded picture's pixel (x, y from the top) as R, G, B, A.
std::array<int, 4> DecodedPixel(const TDecodedImage& image, int x, int y) {
    // Decoded pictures keep their rows bottom-up, so a row counted from the top maps to row Height
    // - 1 - y. With a height of 256, y = 0 reads the last stored row.
    const int bytes = BytesPerPixel(image.Layout);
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
    // largest and mean keep their starting zeros.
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
    // Averages over every channel of every pixel. For 256 x 256 the divisor is 4 * 65536 = 262144.
    mean = sum / (4.0 * painted.Width() * painted.Height());
}

} // namespace

// Checks names only: each texture base resolves to the intended extension, the heightmap and four
// models exist, and nothing is duplicated or extra.
TEST(AssetGenerator, EveryAssetTheProgramLoadsIsThereInItsFormat) {
    // The loading sequence asks for textures by base name and takes the first of .png, .dds,
    // .jpg, .tga that exists; each must find the one file meant for it.
    const std::map<std::string, std::string> textures = {{"loading", ".jpg"},
                                                         {"newtonlogo", ".png"},
                                                         {"tankterrain", ".jpg"},
                                                         {"skysphere", ".jpg"},
                                                         {"concrete", ".tga"},
                                                         {"detail", ".tga"},
                                                         {"unit_tank_heavy_skin0", ".dds"},
                                                         {"track", ".dds"},
                                                         {"crate", ".jpg"},
                                                         {"barrel", ".jpg"}};
    // Counting per name catches a name generated twice, which a set would hide.
    std::map<std::string, int> names;
    for (const TGeneratedAsset& asset : Assets())
        ++names[asset.File.Name];
    for (const auto& [base, extension] : textures) {
        std::string found;
        // Probes in the loading sequence's order and keeps the first hit. A stray loading.png
        // would therefore shadow loading.jpg and fail here.
        for (const char* probe : {".png", ".dds", ".jpg", ".tga"})
            if (found.empty() && names.count(base + probe))
                found = probe;
        EXPECT_EQ(found, extension) << base;
    }
    EXPECT_EQ(names.count("hm256.bmp"), 1u);
    const char* models[] = {"heavy_mbt.3df", "crate.3df", "barrel.3df", "shell.3df"};
    for (const char* model : models)
        EXPECT_EQ(names.count(model), 1u) << model;
    // 10 textures + 1 heightmap + 4 models = 15 names; any extra file breaks this count.
    EXPECT_EQ(names.size(), textures.size() + 1 + std::size(models));
    for (const auto& [name, count] : names)
        EXPECT_EQ(count, 1) << name;
}

TEST(AssetGenerator, FileHeadersAreWhatTheDecodersRead) {
    // PNG with alpha: signature, IHDR 256 x 72, 8 bits, colour type 6 (RGBA).
    const TBytes& logo = File("newtonlogo.png");
    // PNG signature, then the IHDR fields at fixed offsets: width at 16, height at 20, bit depth
    // at 24, colour type at 25.
    EXPECT_EQ(std::memcmp(logo.data(), "\x89PNG\r\n\x1a\n", 8), 0);
    EXPECT_EQ(BigEndian(logo, 16), 256u);
    EXPECT_EQ(BigEndian(logo, 20), 72u);
    EXPECT_EQ(logo.at(24), 8);
    EXPECT_EQ(logo.at(25), 6);

    // JPEGs: start of image, and a baseline frame with three components.
    for (const char* name : {"loading.jpg", "tankterrain.jpg", "skysphere.jpg", "crate.jpg", "barrel.jpg"}) {
        const TBytes& jpeg = File(name);
        EXPECT_EQ(jpeg.at(0), 0xFF);
        EXPECT_EQ(jpeg.at(1), 0xD8);
        bool baseline = false;
        // Scans for the first SOF0 marker (FF C0). Its component count sits 9 bytes on, after the
        // 2-byte marker, 2-byte length, 1-byte precision and the 2-byte height and width. A file
        // with only another frame type leaves baseline false.
        for (std::size_t i = 2; i + 9 < jpeg.size(); ++i)
            if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0) {
                baseline = jpeg[i + 9] == 3;
                break;
            }
        EXPECT_TRUE(baseline) << name;
    }

    // Heightmap: 24-bit uncompressed 256 x 256 bottom-up BMP without colour table.
    const TBytes& bmp = File("hm256.bmp");
    EXPECT_EQ(bmp.at(0), 'B');
    EXPECT_EQ(bmp.at(1), 'M');
    // BMP header fields: pixel data offset 54 (14-byte file header + 40-byte info header), info
    // size 40, width, height, bits per pixel, compression 0, image size, and colours used 0 (no
    // table).
    EXPECT_EQ(LittleEndian(bmp, 10, 4), 54u);
    EXPECT_EQ(LittleEndian(bmp, 14, 4), 40u);
    EXPECT_EQ(LittleEndian(bmp, 18, 4), 256u);
    EXPECT_EQ(LittleEndian(bmp, 22, 4), 256u);
    EXPECT_EQ(LittleEndian(bmp, 28, 2), 24u);
    EXPECT_EQ(LittleEndian(bmp, 30, 4), 0u);
    EXPECT_EQ(LittleEndian(bmp, 34, 4), 256u * 256u * 3u);
    EXPECT_EQ(LittleEndian(bmp, 46, 4), 0u);
    // 256 * 256 * 3 = 196608 pixel bytes need no row padding, since a 768-byte row is already a
    // multiple of 4.
    EXPECT_EQ(bmp.size(), 54u + 256u * 256u * 3u);

    // TGAs: run-length true colour whose packets cover the picture exactly, with run packets.
    for (const char* name : {"detail.tga", "concrete.tga"}) {
        const TBytes& tga = File(name);
        EXPECT_EQ(tga.at(1), 0);
        EXPECT_EQ(tga.at(2), 10);
        EXPECT_EQ(tga.at(16), 24);
        // The width and height fields of the 18-byte TGA header; packets start right after it.
        const std::size_t pixels = LittleEndian(tga, 12, 2) * LittleEndian(tga, 14, 2);
        std::size_t at = 18, done = 0, runs = 0;
        // Walks the packets. The low 7 bits of a header hold count - 1. For example, header 0x85
        // is a run of 6 pixels stored as one 3-byte colour, and 0x05 is 6 literal pixels taking 18
        // bytes.
        while (done < pixels && at < tga.size()) {
            const int header = tga[at++];
            const std::size_t count = (header & 0x7F) + 1;
            // At least one run packet must appear, so a file of only literal packets still fails.
            runs += header >= 128;
            at += header >= 128 ? 3 : 3 * count;
            done += count;
        }
        EXPECT_EQ(done, pixels) << name;
        // The walk must end exactly at the file's end, which rules out both trailing bytes and a
        // truncated last packet.
        EXPECT_EQ(at, tga.size()) << name;
        EXPECT_GT(runs, 0u) << name;
    }

    // DDS: DXT1 skin and DXT5 track, each with every level down to 1 x 1.
    for (const auto& [name, code] : {std::pair{"unit_tank_heavy_skin0.dds", '1'}, {"track.dds", '5'}}) {
        // DDS header fields: size 124 at 4, flags at 8, height at 12, width at 16, mipmap count at
        // 28, pixel format flags at 80 (bit 0x4, a four-character code) and the code itself at 84.
        const TBytes& dds = File(name);
        EXPECT_EQ(std::memcmp(dds.data(), "DDS ", 4), 0);
        EXPECT_EQ(LittleEndian(dds, 4, 4), 124u);
        const std::uint32_t flags = LittleEndian(dds, 8, 4);
        EXPECT_EQ(flags & 0x21001u, 0x21001u) << "caps, pixel format, mipmap count";
        EXPECT_EQ(LittleEndian(dds, 80, 4) & 0x4u, 0x4u);
        EXPECT_EQ(std::memcmp(&dds[84], "DXT", 3), 0);
        EXPECT_EQ(dds[87], code);
        std::uint32_t width = LittleEndian(dds, 16, 4), height = LittleEndian(dds, 12, 4);
        const std::uint32_t levels = LittleEndian(dds, 28, 4);
        // A full chain halves down to 1 x 1, so 256 wide gives 2^(9-1) = 256 and needs 9 levels.
        EXPECT_EQ(1u << (levels - 1), std::max(width, height)) << "a full chain";
        // 4-byte magic plus the 124-byte header, before the first level's blocks.
        std::size_t size = 128;
        for (std::uint32_t level = 0; level < levels; ++level) {
            // Levels are stored in 4 x 4 blocks of 8 bytes (DXT1) or 16 bytes (DXT5), with at
            // least one block per axis. 256 x 256 DXT1 gives 64 * 64 * 8 = 32768 bytes, and a 2 x
            // 2 level still takes one block.
            size += std::max(1u, (width + 3) / 4) * std::max(1u, (height + 3) / 4) * (code == '1' ? 8 : 16);
            width = std::max(1u, width / 2), height = std::max(1u, height / 2);
        }
        EXPECT_EQ(dds.size(), size) << name;
    }
}

TEST(AssetGenerator, GeneratingTwiceGivesTheSameBytes) {
    // A second, uncached generation in the same process, compared entry by entry so a failure
    // names the differing asset.
    const std::vector<TGeneratedAsset> again = GenerateAssets();
    ASSERT_EQ(again.size(), Assets().size());
    for (std::size_t i = 0; i < again.size(); ++i)
        EXPECT_TRUE(again[i].File.Data == Assets()[i].File.Data) << again[i].File.Name;
    // Hashes are compared instead of byte vectors so that a failure message stays short; the
    // printed line records the package size and hash in the test log.
    const TBytes package = WritePackage(Files(Assets()));
    EXPECT_EQ(Hash(WritePackage(Files(again))), Hash(package));
    std::printf("package: %zu bytes, FNV-1a %016llx\n", package.size(),
                static_cast<unsigned long long>(Hash(package)));

    // The package the build made (another process, maybe another build type) is the same.
    const std::filesystem::path built = BuiltPackage();
    // Asserted first so that a missing built package reports its path instead of a read failure.
    ASSERT_TRUE(std::filesystem::exists(built)) << built;
    EXPECT_EQ(Hash(ReadFileBytes(built)), Hash(package)) << built;
}

// Packing the generator's folder must give exactly the generated package: a folder holding
// anything else is refused before a file is written.
TEST(AssetGenerator, WritesOnlyIntoAFolderOfItsOwn) {
    const TScratchFolder folder;
    folder.Write("notes.txt", {'x'});
    // The folder holds a foreign file, so writing must throw and leave the single entry
    // (notes.txt) as the only thing there.
    EXPECT_THROW(WriteAssetFiles(Assets(), folder.Path), EPackageWriteError);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path), {}), 1);

    // Writing into a folder that does not exist yet must work, and writing again over its own
    // files must not be refused.
    WriteAssetFiles(Assets(), folder / "fresh");
    WriteAssetFiles(Assets(), folder / "fresh"); // again over its own files
    PackFolder(folder / "fresh", folder / "v.dat");
    // Packing the written folder must reproduce the in-memory package byte for byte, as the equal
    // hashes show.
    EXPECT_EQ(Hash(ReadFileBytes(folder / "v.dat")), Hash(WritePackage(Files(Assets()))));
}

TEST(AssetGenerator, AMissingFontIsNamedWithTheDebianPackageThatCarriesIt) {
    // Only the core DejaVu fonts: the logo's condensed face is missing.
    const TScratchFolder folder;
    // A fontconfig file that points font lookup and its cache into the scratch folder, so only the
    // two faces copied below can be found.
    const std::string conf = "<?xml version=\"1.0\"?>\n<fontconfig><dir>" + folder.Path.string() +
                             "/fonts</dir><cachedir>" + folder.Path.string() +
                             "/cache</cachedir></fontconfig>\n";
    folder.Write("fonts.conf", std::vector<std::uint8_t>(conf.begin(), conf.end()));
    std::filesystem::create_directories(folder / "fonts");
    for (const TFontFace& face : {DejaVuSans, DejaVuSansBold})
        std::filesystem::copy_file(FindFontFile(face),
                                   folder / "fonts" / std::filesystem::path(FindFontFile(face)).filename());
    // Runs the generator as a child process with that configuration, paths single-quoted for the
    // shell and stderr captured to a file. The test then checks the exit status, the exact message
    // and the absence of a package.
    const std::string command = "FONTCONFIG_FILE='" + (folder / "fonts.conf").string() + "' '" +
                                VORKATT_BINARY_DIR + "/vorkatt-assetgen' '" + (folder / "out").string() +
                                "' '" + (folder / "out.dat").string() + "' 2> '" +
                                (folder / "stderr.txt").string() + "'";
    const int status = std::system(command.c_str());
    // std::system returns a wait status, so normal termination is checked before the exit code is
    // read.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    const std::vector<std::uint8_t> error = ReadFileBytes(folder / "stderr.txt");
    EXPECT_EQ(std::string(error.begin(), error.end()),
              "vorkatt-assetgen: font \"DejaVu Sans Condensed\" not found (install the Debian package "
              "fonts-dejavu-extra)\n");
    // A failed run must not leave a package behind.
    EXPECT_FALSE(std::filesystem::exists(folder / "out.dat"));
}

TEST(AssetRoundTrip, PackageReaderFindsEveryEntryWithItsBytes) {
    TVirtualFileSystem package;
    package.OpenPackage(BuiltPackage());
    // The directory read from the built package holds as many entries as the generator produced.
    ASSERT_EQ(package.Files.size(), Assets().size());
    for (const TGeneratedAsset& asset : Assets()) {
        TMemoryStream stream;
        // Each entry is found by its generated name and extracted whole; the bytes must equal the
        // generated ones.
        ASSERT_TRUE(package.ExtractFile(asset.File.Name, stream)) << asset.File.Name;
        EXPECT_TRUE(stream.Bytes == asset.File.Data) << asset.File.Name;
    }
}

TEST(AssetRoundTrip, ModelReadsBackFieldForField) {
    const TModel written = GenerateTankModel();
    TGLBinaryModel model;
    const std::vector<std::uint8_t>& bytes = Asset("heavy_mbt.3df").File.Data;
    // ReadFromBytes returns the bytes it consumed, so equality means the reader used the whole
    // file with nothing left over.
    EXPECT_EQ(model.ReadFromBytes(bytes.data(), bytes.size(), "heavy_mbt.3df"), bytes.size());
    EXPECT_EQ(model.TextureFiles, written.Textures);
    ASSERT_EQ(model.Meshes.size(), written.Meshes.size());
    for (std::size_t m = 0; m < written.Meshes.size(); ++m) {
        const TModelMesh& w = written.Meshes[m];
        const TGLBinaryMesh& r = model.Meshes[m];
        SCOPED_TRACE(w.Name);
        EXPECT_EQ(r.Name, w.Name);
        ASSERT_EQ(r.Materials.size(), w.Materials.size());
        // The file keeps only the base name, so the written texture file is reduced the same way
        // before comparing.
        EXPECT_EQ(r.Materials[0].TextureName, TextureBaseName(w.Materials[0].TextureFile));
        EXPECT_EQ(r.Materials[0].Opacity, w.Materials[0].Opacity);
        // memcmp compares the floats bit for bit, so a value must survive writing and reading
        // exactly, including the sign of zero.
        EXPECT_EQ(std::memcmp(&r.Materials[0].Color, &w.Materials[0].Color, sizeof(TVector3f)), 0);
        ASSERT_EQ(r.Vertices.size(), w.Vertices.size());
        EXPECT_EQ(std::memcmp(r.Vertices.data(), w.Vertices.data(), w.Vertices.size() * sizeof(TVector3f)),
                  0);
        EXPECT_EQ(r.Faces, w.Faces);
        ASSERT_EQ(r.Normals.size(), w.Normals.size());
        EXPECT_EQ(std::memcmp(r.Normals.data(), w.Normals.data(), w.Normals.size() * sizeof(TVector3f)), 0);
        EXPECT_EQ(r.FaceNormals, w.FaceNormals);
        ASSERT_EQ(r.TexCoords.size(), w.TexCoords.size());
        // 8 bytes per texture coordinate entry, compared bitwise like the vertices and normals.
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
    // Lossless formats must decode to the painted pixels exactly. The JPEGs are bounded by a
    // largest single-channel difference and a mean over all channels.
    const Case cases[] = {
        {"hm256.bmp", DecodeBMP, 0, 0.0},         {"detail.tga", DecodeTGA, 0, 0.0},
        {"concrete.tga", DecodeTGA, 0, 0.0},      {"newtonlogo.png", DecodePNG, 0, 0.0},
        {"tankterrain.jpg", DecodeJPEG, 40, 1.2}, {"skysphere.jpg", DecodeJPEG, 40, 1.0},
        {"loading.jpg", DecodeJPEG, 64, 1.0},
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
        // A full chain from a width of 256 has log2(256) + 1 = 9 levels, ending at 1 pixel wide.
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
        // Welding merges vertices at equal positions, so faces that touch but were written with
        // separate vertices share indices before edges are paired. w is set to 0.
        WeldTriangleIndices(triangles, vertices);
        TEdgeList edges;
        BuildEdgeList(triangles, edges);
        EXPECT_EQ(CountOpenEdges(triangles, edges), 0u) << mesh.Name;
        // In a closed mesh each edge borders exactly two triangles, so 2E = 3T. For example, a
        // cube's 12 triangles give 18 edges.
        EXPECT_EQ(edges.size() * 2, triangles.size() * 3)
            << mesh.Name << ": every edge shared by two triangles";
    }
}

TEST(AssetRoundTrip, InfoShowsNoOpenEdgesInAnyMesh) {
    const std::filesystem::path model = std::filesystem::path(VORKATT_ASSET_FOLDER) / "heavy_mbt.3df";
    std::ostringstream out, error;
    // Runs the info command in-process on the model in the asset folder, capturing its standard
    // output and error streams.
    ASSERT_EQ(RunInfoCommand({model.string()}, out, error), ExitSuccess) << error.str();
    std::istringstream lines(out.str());
    std::string line;
    int meshes = 0;
    while (std::getline(lines, line))
        if (line.rfind("mesh ", 0) == 0) {
            ++meshes;
            EXPECT_NE(line.find(" open-edges=0"), std::string::npos) << line;
        }
    // One mesh line per generated mesh, so a mesh the info command skipped would fail here.
    EXPECT_EQ(meshes, static_cast<int>(GenerateTankModel().Meshes.size()));
}
