// Builds every asset of the package "vorkatt.dat" procedurally: the textures the loading
// sequence names, the heightmap "hm256.bmp" and the tank model "heavy_mbt.3df". Each file is
// stored in the encoding its decoder expects; the result is the same, byte for byte, on every run.
#pragma once

#include "tools/Image.h"
#include "tools/PackageWriter.h"

#include <filesystem>
#include <string>
#include <vector>

constexpr const char* PackageFileName = "vorkatt.dat";

struct TGeneratedAsset {
    TPackageEntry File; // package entry name and encoded bytes
    TImage Preview;     // what the decoder gives back (DXT decoded); empty for non-pictures
};

// Every asset, sorted by entry name (the order `pack` gives a folder of them).
std::vector<TGeneratedAsset> GenerateAssets();

// Writes each asset's file into `folder` (created if needed), so that packing the folder gives
// the package. Throws EPackageWriteError, before writing anything, when the folder holds
// anything but files of the assets' names: they would be packed too.
void WriteAssetFiles(const std::vector<TGeneratedAsset>& assets, const std::filesystem::path& folder);
