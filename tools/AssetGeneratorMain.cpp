// vorkatt-assetgen: builds every asset procedurally, writes the files into a folder of their own
// and packs that folder into the package. The build runs it to make build/run/vorkatt.dat.
//
//   vorkatt-assetgen FOLDER PACKAGE [--preview PREVIEW_FOLDER] [--icons ICON_FOLDER]
//
// --preview also writes each picture as PNG, as its decoder will see it (DXT decoded).
// --icons writes the program's icon as ICON_FOLDER/<size>x<size>/apps/vorkatt.png, the layout
// of the hicolor icon theme that `make install` copies it into.
#include "base/FileBytes.h"
#include "tools/AssetGenerator.h"
#include "tools/IconGenerator.h"
#include "tools/ImageEncoders.h"
#include "tools/PackageWriter.h"

#include <chrono>
#include <cstdio>
#include <exception>
#include <string>

int main(int argc, char** argv) {
    std::string folder, package, preview, icons;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--preview" && i + 1 < argc)
            preview = argv[++i];
        else if (argument == "--icons" && i + 1 < argc)
            icons = argv[++i];
        else if (folder.empty())
            folder = argument;
        else if (package.empty())
            package = argument;
        else
            folder.clear(), i = argc; // too many arguments
    }
    if (folder.empty() || package.empty()) {
        std::fprintf(
            stderr,
            "usage: vorkatt-assetgen FOLDER PACKAGE [--preview PREVIEW_FOLDER] [--icons ICON_FOLDER]\n");
        return 2;
    }
    try {
        const auto start = std::chrono::steady_clock::now();
        const std::vector<TGeneratedAsset> assets = GenerateAssets();
        WriteAssetFiles(assets, folder);
        const TPackSummary summary = PackFolder(folder, package);
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::printf("vorkatt-assetgen: %zu assets, %s of %llu bytes, in %.2f s\n", summary.Entries,
                    package.c_str(), static_cast<unsigned long long>(summary.Bytes), seconds);
        if (!preview.empty()) {
            std::filesystem::create_directories(preview);
            for (const TGeneratedAsset& asset : assets)
                if (asset.Preview.Width() > 0)
                    WriteFileReplacing(std::filesystem::path(preview) / (asset.File.Name + ".png"),
                                       EncodePNG(asset.Preview, true));
        }
        for (const TIcon& icon : icons.empty() ? std::vector<TIcon>() : GenerateIcons()) {
            const std::string size = std::to_string(icon.Size);
            const std::filesystem::path apps = std::filesystem::path(icons) / (size + "x" + size) / "apps";
            std::filesystem::create_directories(apps);
            WriteFileReplacing(apps / "vorkatt.png", EncodePNG(icon.Picture, true));
        }
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "vorkatt-assetgen: %s\n", error.what());
        return 1;
    }
}
