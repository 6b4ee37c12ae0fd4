// The list of generated assets and their encodings.
#include "tools/AssetGenerator.h"

#include "assets/FileBytes.h"
#include "tools/ConcreteTextureGenerator.h"
#include "tools/DetailTextureGenerator.h"
#include "tools/HeightmapGenerator.h"
#include "tools/ImageEncoders.h"
#include "tools/LoadingPictureGenerator.h"
#include "tools/LogoGenerator.h"
#include "tools/SkyTextureGenerator.h"
#include "tools/TankModelGenerator.h"
#include "tools/TankSkinGenerator.h"
#include "tools/TerrainTextureGenerator.h"
#include "tools/TrackTextureGenerator.h"

#include <algorithm>
#include <functional>
#include <future>

namespace {

TGeneratedAsset Picture(std::string name, std::vector<std::uint8_t> bytes, TImage preview) {
    return {{std::move(name), std::move(bytes)}, std::move(preview)};
}

TGeneratedAsset Heightmap() {
    const THeightmap heightmap = GenerateHeightmap();
    TImage image = HeightmapImage(heightmap);
    std::vector<std::uint8_t> bytes = EncodeBMP(image);
    return Picture("hm256.bmp", std::move(bytes), std::move(image));
}

TGeneratedAsset TerrainTexture() {
    TImage image = GenerateTerrainTexture(GenerateHeightmap());
    std::vector<std::uint8_t> bytes = EncodeJPEG(image, 90);
    return Picture("tankterrain.jpg", std::move(bytes), std::move(image));
}

TGeneratedAsset SkyTexture() {
    TImage image = GenerateSkyTexture();
    std::vector<std::uint8_t> bytes = EncodeJPEG(image, 90);
    return Picture("skysphere.jpg", std::move(bytes), std::move(image));
}

TGeneratedAsset DetailTexture() {
    TImage image = GenerateDetailTexture();
    std::vector<std::uint8_t> bytes = EncodeTGA(image, false);
    return Picture("detail.tga", std::move(bytes), std::move(image));
}

TGeneratedAsset ConcreteTexture() {
    TImage image = GenerateConcreteTexture();
    std::vector<std::uint8_t> bytes = EncodeTGA(image, false);
    return Picture("concrete.tga", std::move(bytes), std::move(image));
}

TGeneratedAsset TankSkin() {
    const TImage image = GenerateTankSkin();
    std::vector<std::uint8_t> bytes = EncodeDDS(image, EDxtFormat::Dxt1);
    return Picture("unit_tank_heavy_skin0.dds", std::move(bytes), DxtRoundTrip(image, EDxtFormat::Dxt1));
}

TGeneratedAsset TrackTexture() {
    const TImage image = GenerateTrackTexture();
    std::vector<std::uint8_t> bytes = EncodeDDS(image, EDxtFormat::Dxt5);
    return Picture("track.dds", std::move(bytes), DxtRoundTrip(image, EDxtFormat::Dxt5));
}

TGeneratedAsset LoadingPicture() {
    TImage image = GenerateLoadingPicture(GenerateTankModel());
    std::vector<std::uint8_t> bytes = EncodeJPEG(image, 90);
    return Picture("loading.jpg", std::move(bytes), std::move(image));
}

TGeneratedAsset Logo() {
    TImage image = GenerateLogo();
    std::vector<std::uint8_t> bytes = EncodePNG(image, true);
    return Picture("newtonlogo.png", std::move(bytes), std::move(image));
}

TGeneratedAsset TankModel() {
    return {{"heavy_mbt.3df", WriteModel(GenerateTankModel())}, {}};
}

} // namespace

std::vector<TGeneratedAsset> GenerateAssets() {
    // Each asset depends only on its own code, so they are built in parallel; the result does
    // not depend on the order in which they finish.
    const std::vector<std::function<TGeneratedAsset()>> makers = {
        TankSkin,        TerrainTexture, Heightmap, SkyTexture,     DetailTexture,
        ConcreteTexture, TrackTexture,   TankModel, LoadingPicture, Logo,
    };
    std::vector<std::future<TGeneratedAsset>> futures;
    for (const auto& maker : makers)
        futures.push_back(std::async(std::launch::async, maker));
    std::vector<TGeneratedAsset> assets;
    for (auto& future : futures)
        assets.push_back(future.get());
    std::sort(assets.begin(), assets.end(),
              [](const TGeneratedAsset& a, const TGeneratedAsset& b) { return a.File.Name < b.File.Name; });
    return assets;
}

std::vector<TPackageEntry> WriteAssetFiles(const std::vector<TGeneratedAsset>& assets,
                                           const std::filesystem::path& folder) {
    std::filesystem::create_directories(folder);
    std::vector<TPackageEntry> files;
    for (const TGeneratedAsset& asset : assets) {
        WriteFileReplacing(folder / asset.File.Name, asset.File.Data);
        files.push_back(asset.File);
    }
    return files;
}
