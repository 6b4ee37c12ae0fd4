// The whole generated package: every asset the program loads is there in the format its
// decoder reads, the generation gives the same bytes every time (also across processes: the
// build's own package).
#include "tools/AssetGenerator.h"

#include "assets/FileBytes.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>

namespace {

using TBytes = std::vector<std::uint8_t>;

const std::vector<TGeneratedAsset>& Assets() {
    static const std::vector<TGeneratedAsset> assets = GenerateAssets();
    return assets;
}

const TBytes& File(const std::string& name) {
    for (const TGeneratedAsset& asset : Assets())
        if (asset.File.Name == name)
            return asset.File.Data;
    throw std::runtime_error("no asset " + name);
}

std::uint32_t LittleEndian(const TBytes& bytes, std::size_t at, int count) {
    std::uint32_t value = 0;
    for (int i = count - 1; i >= 0; --i)
        value = value << 8 | bytes.at(at + i);
    return value;
}

std::uint32_t BigEndian(const TBytes& bytes, std::size_t at) {
    return std::uint32_t(bytes.at(at)) << 24 | std::uint32_t(bytes.at(at + 1)) << 16 | bytes.at(at + 2) << 8 |
           bytes.at(at + 3);
}

// FNV-1a, 64 bits: enough to tell two packages apart in a message.
std::uint64_t Hash(const TBytes& bytes) {
    std::uint64_t h = 14695981039346656037ULL;
    for (std::uint8_t b : bytes)
        h = (h ^ b) * 1099511628211ULL;
    return h;
}

std::vector<TPackageEntry> Files(const std::vector<TGeneratedAsset>& assets) {
    std::vector<TPackageEntry> files;
    for (const TGeneratedAsset& asset : assets)
        files.push_back(asset.File);
    return files;
}

} // namespace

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
                                                         {"track", ".dds"}};
    std::map<std::string, int> names;
    for (const TGeneratedAsset& asset : Assets())
        ++names[asset.File.Name];
    for (const auto& [base, extension] : textures) {
        std::string found;
        for (const char* probe : {".png", ".dds", ".jpg", ".tga"})
            if (found.empty() && names.count(base + probe))
                found = probe;
        EXPECT_EQ(found, extension) << base;
    }
    EXPECT_EQ(names.count("hm256.bmp"), 1u);
    EXPECT_EQ(names.count("heavy_mbt.3df"), 1u);
    EXPECT_EQ(names.size(), textures.size() + 2);
    for (const auto& [name, count] : names)
        EXPECT_EQ(count, 1) << name;
}

TEST(AssetGenerator, FileHeadersAreWhatTheDecodersRead) {
    // PNG with alpha: signature, IHDR 256 x 72, 8 bits, colour type 6 (RGBA).
    const TBytes& logo = File("newtonlogo.png");
    EXPECT_EQ(std::memcmp(logo.data(), "\x89PNG\r\n\x1a\n", 8), 0);
    EXPECT_EQ(BigEndian(logo, 16), 256u);
    EXPECT_EQ(BigEndian(logo, 20), 72u);
    EXPECT_EQ(logo.at(24), 8);
    EXPECT_EQ(logo.at(25), 6);

    // JPEGs: start of image, and a baseline frame with three components.
    for (const char* name : {"loading.jpg", "tankterrain.jpg", "skysphere.jpg"}) {
        const TBytes& jpeg = File(name);
        EXPECT_EQ(jpeg.at(0), 0xFF);
        EXPECT_EQ(jpeg.at(1), 0xD8);
        bool baseline = false;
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
    EXPECT_EQ(LittleEndian(bmp, 10, 4), 54u);
    EXPECT_EQ(LittleEndian(bmp, 14, 4), 40u);
    EXPECT_EQ(LittleEndian(bmp, 18, 4), 256u);
    EXPECT_EQ(LittleEndian(bmp, 22, 4), 256u);
    EXPECT_EQ(LittleEndian(bmp, 28, 2), 24u);
    EXPECT_EQ(LittleEndian(bmp, 30, 4), 0u);
    EXPECT_EQ(LittleEndian(bmp, 34, 4), 256u * 256u * 3u);
    EXPECT_EQ(LittleEndian(bmp, 46, 4), 0u);
    EXPECT_EQ(bmp.size(), 54u + 256u * 256u * 3u);

    // TGAs: run-length true colour whose packets cover the picture exactly, with run packets.
    for (const char* name : {"detail.tga", "concrete.tga"}) {
        const TBytes& tga = File(name);
        EXPECT_EQ(tga.at(1), 0);
        EXPECT_EQ(tga.at(2), 10);
        EXPECT_EQ(tga.at(16), 24);
        const std::size_t pixels = LittleEndian(tga, 12, 2) * LittleEndian(tga, 14, 2);
        std::size_t at = 18, done = 0, runs = 0;
        while (done < pixels && at < tga.size()) {
            const int header = tga[at++];
            const std::size_t count = (header & 0x7F) + 1;
            runs += header >= 128;
            at += header >= 128 ? 3 : 3 * count;
            done += count;
        }
        EXPECT_EQ(done, pixels) << name;
        EXPECT_EQ(at, tga.size()) << name;
        EXPECT_GT(runs, 0u) << name;
    }

    // DDS: DXT1 skin and DXT5 track, each with every level down to 1 x 1.
    for (const auto& [name, code] : {std::pair{"unit_tank_heavy_skin0.dds", '1'}, {"track.dds", '5'}}) {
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
        EXPECT_EQ(1u << (levels - 1), std::max(width, height)) << "a full chain";
        std::size_t size = 128;
        for (std::uint32_t level = 0; level < levels; ++level) {
            size += std::max(1u, (width + 3) / 4) * std::max(1u, (height + 3) / 4) * (code == '1' ? 8 : 16);
            width = std::max(1u, width / 2), height = std::max(1u, height / 2);
        }
        EXPECT_EQ(dds.size(), size) << name;
    }
}

TEST(AssetGenerator, GeneratingTwiceGivesTheSameBytes) {
    const std::vector<TGeneratedAsset> again = GenerateAssets();
    ASSERT_EQ(again.size(), Assets().size());
    for (std::size_t i = 0; i < again.size(); ++i)
        EXPECT_TRUE(again[i].File.Data == Assets()[i].File.Data) << again[i].File.Name;
    const TBytes package = WritePackage(Files(Assets()));
    EXPECT_EQ(Hash(WritePackage(Files(again))), Hash(package));
    std::printf("package: %zu bytes, FNV-1a %016llx\n", package.size(),
                static_cast<unsigned long long>(Hash(package)));

    // The package the build made (another process, maybe another build type) is the same.
    const std::filesystem::path built = std::filesystem::path(VORKATT_BINARY_DIR) / "run" / PackageFileName;
    ASSERT_TRUE(std::filesystem::exists(built)) << built;
    EXPECT_EQ(Hash(ReadFileBytes(built)), Hash(package)) << built;
}
