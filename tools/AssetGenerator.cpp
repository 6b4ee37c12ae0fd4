// The list of generated assets and their encodings.
#include "tools/AssetGenerator.h"

#include "base/FileBytes.h"
#include "tools/ConcreteTextureGenerator.h"
#include "tools/DetailTextureGenerator.h"
#include "tools/HeightmapGenerator.h"
#include "tools/ImageEncoders.h"
#include "tools/LoadingPictureGenerator.h"
#include "tools/LogoGenerator.h"
#include "tools/PropModelGenerator.h"
#include "tools/PropTextureGenerator.h"
#include "tools/SkyTextureGenerator.h"
#include "tools/TankModelGenerator.h"
#include "tools/TankSkinGenerator.h"
#include "tools/TerrainTextureGenerator.h"
#include "tools/TrackTextureGenerator.h"

#include <algorithm>
#include <functional>
#include <future>

namespace {

// Dxt1 and Dxt5 both produce a DDS file and differ only in the EDxtFormat passed to EncodeDDS and
// DxtRoundTrip.
enum class EEncoding { Bmp, Jpeg, Tga, PngWithAlpha, Dxt1, Dxt5 };

// Each picture, the entry it is stored as and how its decoder expects it.
struct TPictureAsset {
    // Both the package entry name and the file name WriteAssetFiles writes; GenerateAssets sorts
    // by it.
    const char* Name;
    // A plain function pointer, so only capture-less lambdas fit here; each call paints the
    // picture from scratch, which is why the heightmap is generated anew by both entries that need
    // it.
    TImage (*Paint)();
    EEncoding Encoding;
};

const TPictureAsset Pictures[] = {
    {"hm256.bmp", [] { return HeightmapImage(GenerateHeightmap()); }, EEncoding::Bmp},
    {"tankterrain.jpg", [] { return GenerateTerrainTexture(GenerateHeightmap()); }, EEncoding::Jpeg},
    {"skysphere.jpg", GenerateSkyTexture, EEncoding::Jpeg},
    {"loading.jpg", [] { return GenerateLoadingPicture(GenerateTankModel()); }, EEncoding::Jpeg},
    {"detail.tga", GenerateDetailTexture, EEncoding::Tga},
    {"concrete.tga", GenerateConcreteTexture, EEncoding::Tga},
    {"newtonlogo.png", GenerateLogo, EEncoding::PngWithAlpha},
    {"unit_tank_heavy_skin0.dds", GenerateTankSkin, EEncoding::Dxt1},
    {"track.dds", GenerateTrackTexture, EEncoding::Dxt5},
    {"crate.jpg", GenerateCrateTexture, EEncoding::Jpeg},
    {"barrel.jpg", GenerateBarrelTexture, EEncoding::Jpeg},
};

// Every Jpeg entry is encoded at this quality.
constexpr int JpegQuality = 90;

// Runs on its own thread per picture: paints, encodes by the entry's Encoding, and keeps the
// painted image as the preview.
TGeneratedAsset EncodedPicture(const TPictureAsset& picture) {
    TImage image = picture.Paint();
    std::vector<std::uint8_t> bytes;
    switch (picture.Encoding) {
    case EEncoding::Bmp:
        bytes = EncodeBMP(image);
        break;
    case EEncoding::Jpeg:
        bytes = EncodeJPEG(image, JpegQuality);
        break;
    case EEncoding::Tga:
        bytes = EncodeTGA(image, false);
        break;
    case EEncoding::PngWithAlpha:
        bytes = EncodePNG(image, true);
        break;
    case EEncoding::Dxt1:
    case EEncoding::Dxt5: {
        const EDxtFormat format = picture.Encoding == EEncoding::Dxt1 ? EDxtFormat::Dxt1 : EDxtFormat::Dxt5;
        bytes = EncodeDDS(image, format);
        // Must come after EncodeDDS, which has to compress the painted image; the preview then
        // becomes what a DXT decoder returns, not what was painted.
        image = DxtRoundTrip(image, format);
        break;
    }
    }
    return {{picture.Name, std::move(bytes)}, std::move(image)};
}

} // namespace

// One std::async task per picture and per model; the futures are collected in launch order and
// sorted afterwards.
std::vector<TGeneratedAsset> GenerateAssets() {
    // Each asset depends only on its own code, so they are built in parallel; the result does
    // not depend on the order in which they finish.
    std::vector<std::future<TGeneratedAsset>> futures;
    // std::cref passes a reference to the static table entry instead of a copy of it.
    for (const TPictureAsset& picture : Pictures)
        futures.push_back(std::async(std::launch::async, EncodedPicture, std::cref(picture)));
    const struct {
        const char* Name;
        TModel (*Build)();
    } models[] = {{"heavy_mbt.3df", GenerateTankModel},
                  {"crate.3df", GenerateCrateModel},
                  {"barrel.3df", GenerateBarrelModel},
                  {"shell.3df", GenerateShellModel}};
    for (const auto& model : models)
        futures.push_back(std::async(std::launch::async, [model] {
            // Models get an empty preview, which the preview writer skips by its zero width.
            return TGeneratedAsset{{model.Name, WriteModel(model.Build())}, {}};
        }));
    std::vector<TGeneratedAsset> assets;
    // get() waits for each task in turn and rethrows any exception thrown inside it.
    for (auto& future : futures)
        assets.push_back(future.get());
    // All eleven picture names and four model names differ, so the order is fully fixed; for
    // example "barrel.3df" sorts before "barrel.jpg".
    std::sort(assets.begin(), assets.end(),
              [](const TGeneratedAsset& a, const TGeneratedAsset& b) { return a.File.Name < b.File.Name; });
    return assets;
}

void WriteAssetFiles(const std::vector<TGeneratedAsset>& assets, const std::filesystem::path& folder) {
    namespace fs = std::filesystem;
    std::error_code error;
    // The error_code overloads do not throw; a failed check reads as false.
    if (fs::exists(folder, error)) {
        if (!fs::is_directory(folder, error))
            throw EPackageWriteError(folder.string() + ": not a folder");
        for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
            const std::string name = entry.path().filename().string();
            const bool generated =
                std::any_of(assets.begin(), assets.end(),
                            [&](const TGeneratedAsset& asset) { return asset.File.Name == name; });
            // Rejects both unknown names and an entry with an asset's name that is not a regular
            // file, such as a folder.
            if (!generated || !entry.is_regular_file(error))
                throw EPackageWriteError(folder.string() + ": holds " + name +
                                         ", which the generator does not write; give it a folder of its own");
        }
    }
    // Does nothing when the folder already exists.
    fs::create_directories(folder);
    for (const TGeneratedAsset& asset : assets)
        WriteFileReplacing(folder / asset.File.Name, asset.File.Data);
}
