// Test inputs for the asset readers: packages and models written with the tagged value
// writer, images made or decoded by ImageMagick (an independent decoder), and a scratch
// folder that can be the current directory for the duration of a test.
#pragma once

#include "assets/DecodedImage.h"
#include "base/glMath.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

using TBytes = std::vector<std::uint8_t>;

// A fresh folder under the system's temporary folder, removed afterwards. With
// `enter` it is the current directory until destruction.
class TScratchFolder {
public:
    explicit TScratchFolder(bool enter = false);
    ~TScratchFolder();
    TScratchFolder(const TScratchFolder&) = delete;
    TScratchFolder& operator=(const TScratchFolder&) = delete;

    std::filesystem::path operator/(const std::string& name) const { return Path / name; }
    void Write(const std::string& name, const TBytes& bytes) const;

    std::filesystem::path Path;

private:
    std::filesystem::path Previous_;
};

// ---- Packages ----
struct TTestEntry {
    std::string FileName, FileExt, FileDir;
    TBytes Data;
};
// Directory with offsets pointing at the data that follows it, in entry order.
TBytes BuildPackage(const std::vector<TTestEntry>& entries);
// The package file's bytes without the playground's entries (the props' and the shell's models
// and textures): a package as it was before the playground.
TBytes PackageWithoutPlayground(const std::filesystem::path& package);

// ---- Models ----
struct TTestMaterial {
    std::array<float, 11> Values{1, 1, 1, 0, 1, 0, 0, 0, 0, 0, 0}; // white, opaque
    std::string Texture;
};

struct TTestMesh {
    std::vector<TTestMaterial> Materials{TTestMaterial{}};
    std::string Name = "mesh";
    std::vector<TVector3f> Vertices;
    std::vector<std::array<std::int32_t, 3>> Faces;
    std::vector<TVector3f> Normals{{0, 1, 0}};
    std::vector<std::array<std::int32_t, 3>> FaceNormals; // empty: every corner uses normal 0
    std::vector<std::array<float, 2>> TexCoords;
    std::vector<std::int32_t> FaceMaterials; // empty: material 0 for every face
    std::array<float, 16> Matrix{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // Counts written instead of the arrays' sizes, by name: "materials", "vertices", "faces",
    // "normals", "face-normals", "texcoords", "face-materials" (the arrays are written as
    // they are).
    std::map<std::string, std::int32_t> CountOverrides;
};

TBytes BuildModel(const std::vector<std::string>& textures, const std::vector<TTestMesh>& meshes);

// A closed, consistently wound (outward, counter-clockwise) axis-aligned cube of 12 triangles
// from `low` to `high`. With `splitCorners` every face has its own four vertices (24 in all),
// as a mesh with per-face normals and texture coordinates stores them.
TTestMesh CubeMesh(const std::string& name, TVector3f low, TVector3f high, bool splitCorners);

// One triangle (10, 20, 30), (-10, 0, 5), (0, -4, 0) with the default material.
TTestMesh Triangle(const std::string& name);

// ---- ImageMagick ----
// Runs `convert <arguments>`; fails the test (ADD_FAILURE) and returns false on an error.
bool Convert(const std::string& arguments);
// The picture as R, G, B, A bytes, top row first, decoded by ImageMagick at 8 bits per channel.
TBytes ImageMagickRGBA(const std::filesystem::path& file);
// A decoded image as R, G, B, A bytes, top row first (alpha 255 for RGB layouts).
TBytes TopFirstRGBA(const TDecodedImage& image);
// The largest difference between two byte arrays of equal size (255 when sizes differ).
int LargestDifference(const TBytes& a, const TBytes& b);

TBytes FileContents(const std::filesystem::path& file);

// A kilobyte figure of /proc/self/status ("VmRSS", "VmSize", ...), -1 when it is missing.
std::int64_t StatusKilobytes(const std::string& field);
// The peak resident memory while `run` runs, in MB above what was resident before it
// (Linux: the peak is reset through /proc/self/clear_refs and read from /proc/self/status).
double PeakMegabytesOf(const std::function<void()>& run);

// Writes a little-endian 32-bit value into a header being patched.
void PutLE32(TBytes& bytes, std::size_t at, std::uint32_t value);

// The fault a decoder reports for bytes that must not decode (a test failure when they do).
// The message must start "<fileName>: <format>".
template <typename TDecoded>
TImageFault DecodingFault(TDecoded (*decode)(const std::uint8_t*, std::size_t, const std::string&),
                          const TBytes& bytes, const std::string& fileName, const std::string& format) {
    try {
        decode(bytes.data(), bytes.size(), fileName);
    } catch (const EImageError& error) {
        EXPECT_EQ(std::string(error.what()).rfind(fileName + ": " + format, 0), 0u) << error.what();
        return error.Fault;
    }
    ADD_FAILURE() << "decoded without error";
    return TImageFault::Malformed;
}
