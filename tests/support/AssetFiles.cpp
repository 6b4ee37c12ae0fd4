// Test inputs for the asset readers.
#include "support/AssetFiles.h"

#include "assets/TaggedValues.h"
#include "assets/VirtualFileSystem.h"
#include "base/FileBytes.h"
#include "base/MemoryStream.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <unistd.h>

namespace fs = std::filesystem;

// Each folder gets a distinct name from the running test's name (or "scratch" outside a test), the
// process id and a process-wide counter, so two folders in one test or in parallel test processes
// never collide; a name repeated from an earlier run with the same pid is emptied first by
// remove_all.
TScratchFolder::TScratchFolder(bool enter) {
    static std::atomic<int> counter{0};
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string label = test != nullptr ? std::string(test->name()) : std::string("scratch");
    Path = fs::temp_directory_path() /
           ("vorkatt-" + label + "-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    fs::remove_all(Path);
    fs::create_directories(Path);
    // Previous_ is set only when entering, and the destructor restores the directory only when it
    // is non-empty.
    if (enter) {
        Previous_ = fs::current_path();
        fs::current_path(Path);
    }
}

// Uses the error_code overloads so nothing throws during stack unwinding, and leaves the folder
// before removing it so the process is not left in a deleted current directory.
TScratchFolder::~TScratchFolder() {
    std::error_code ignored;
    if (!Previous_.empty())
        fs::current_path(Previous_, ignored);
    fs::remove_all(Path, ignored);
}

void TScratchFolder::Write(const std::string& name, const TBytes& bytes) const {
    WriteFileReplacing(Path / name, bytes);
}

// The package is a directory followed by every entry's data back to back, so the first entry's
// offset equals the directory's length.
TBytes BuildPackage(const std::vector<TTestEntry>& entries) {
    // The directory's length depends on the offsets' encoding: write it with 64-bit offsets of
    // a fixed size (tag 0x13), so it can be measured before the offsets are known.
    auto directory = [&](std::int64_t dataStart) {
        TTaggedWriter writer;
        writer.WriteInteger(static_cast<std::int32_t>(entries.size()));
        std::int64_t offset = dataStart;
        for (const TTestEntry& entry : entries) {
            writer.WriteString(entry.FileName);
            writer.WriteString(entry.FileExt);
            writer.WriteString(entry.FileDir);
            for (std::int64_t value : {offset, static_cast<std::int64_t>(entry.Data.size())}) {
                // A tag byte and then the value's eight bytes, least significant first, e.g. 300
                // gives 13 2C 01 00 00 00 00 00 00.
                std::uint8_t bytes[9] = {0x13};
                for (int i = 0; i < 8; ++i)
                    bytes[1 + i] = static_cast<std::uint8_t>(static_cast<std::uint64_t>(value) >> (8 * i));
                writer.WriteRaw(bytes, sizeof bytes);
            }
            offset += static_cast<std::int64_t>(entry.Data.size());
        }
        return writer.Bytes();
    };
    // The first call measures: with fixed-size offsets its length does not depend on dataStart, so
    // the second call's offsets are right, e.g. a 40-byte directory with data sizes 3 and 5 gives
    // offsets 40 and 43.
    TBytes package = directory(static_cast<std::int64_t>(directory(0).size()));
    for (const TTestEntry& entry : entries)
        package.insert(package.end(), entry.Data.begin(), entry.Data.end());
    return package;
}

// Entries are extracted and passed back through BuildPackage, so the kept entries get offsets
// recomputed for the smaller package; a failed extraction is reported as a test failure.
TBytes PackageWithoutPlayground(const std::filesystem::path& packageFile) {
    TVirtualFileSystem package;
    package.OpenPackage(packageFile);
    std::vector<TTestEntry> kept;
    for (const TVirtualFile& file : package.Files) {
        const std::string name = file.Header.FullName();
        // rfind(prefix, 0) == 0 is a starts-with test on the full name.
        if (name.rfind("crate.", 0) == 0 || name.rfind("barrel.", 0) == 0 || name.rfind("shell.", 0) == 0)
            continue;
        TMemoryStream bytes;
        if (!package.ExtractFile(name, bytes))
            ADD_FAILURE() << name << " cannot be extracted from " << packageFile;
        kept.push_back({file.Header.FileName, file.Header.FileExt, file.Header.FileDir, bytes.Bytes});
    }
    return BuildPackage(kept);
}

// Writes the texture names, then per mesh its materials, name, arrays and matrix; CountOverrides
// replaces only the count integers while the arrays are written in full, so tests can produce
// counts that disagree with the data.
TBytes BuildModel(const std::vector<std::string>& textures, const std::vector<TTestMesh>& meshes) {
    TTaggedWriter writer;
    writer.WriteInteger(static_cast<std::int32_t>(textures.size()));
    for (const std::string& texture : textures)
        writer.WriteString(texture);
    writer.WriteInteger(static_cast<std::int32_t>(meshes.size()));
    // A tag byte followed by the float's four bytes in host order.
    auto single = [&](float value) {
        std::uint8_t bytes[5] = {0x0F};
        std::memcpy(bytes + 1, &value, 4);
        writer.WriteRaw(bytes, sizeof bytes);
    };
    for (const TTestMesh& mesh : meshes) {
        auto count = [&](const char* field, std::size_t size) {
            const auto found = mesh.CountOverrides.find(field);
            writer.WriteInteger(found != mesh.CountOverrides.end() ? found->second
                                                                   : static_cast<std::int32_t>(size));
        };
        count("materials", mesh.Materials.size());
        for (const TTestMaterial& material : mesh.Materials) {
            for (float value : material.Values)
                single(value);
            writer.WriteString(material.Texture);
        }
        writer.WriteString(mesh.Name);
        count("vertices", mesh.Vertices.size());
        // 12 bytes per element: three 4-byte components, copied raw from the vector's storage.
        writer.WriteRaw(mesh.Vertices.data(), mesh.Vertices.size() * 12);
        count("faces", mesh.Faces.size());
        writer.WriteRaw(mesh.Faces.data(), mesh.Faces.size() * 12);
        count("normals", mesh.Normals.size());
        writer.WriteRaw(mesh.Normals.data(), mesh.Normals.size() * 12);
        std::vector<std::array<std::int32_t, 3>> faceNormals = mesh.FaceNormals;
        // The defaults are sized by the face count so the per-face arrays always match the faces
        // written.
        if (faceNormals.empty())
            faceNormals.assign(mesh.Faces.size(), {0, 0, 0});
        count("face-normals", faceNormals.size());
        writer.WriteRaw(faceNormals.data(), faceNormals.size() * 12);
        count("texcoords", mesh.TexCoords.size());
        // Two 4-byte floats per texture coordinate.
        writer.WriteRaw(mesh.TexCoords.data(), mesh.TexCoords.size() * 8);
        std::vector<std::int32_t> faceMaterials = mesh.FaceMaterials;
        if (faceMaterials.empty())
            faceMaterials.assign(mesh.Faces.size(), 0);
        count("face-materials", faceMaterials.size());
        writer.WriteRaw(faceMaterials.data(), faceMaterials.size() * 4);
        // Sixteen 4-byte floats, 64 bytes.
        writer.WriteRaw(mesh.Matrix.data(), 64);
    }
    return writer.Bytes();
}

TTestMesh Triangle(const std::string& name) {
    TTestMesh mesh;
    mesh.Name = name;
    mesh.Vertices = {{10, 20, 30}, {-10, 0, 5}, {0, -4, 0}};
    mesh.Faces = {{0, 1, 2}};
    return mesh;
}

// With shared corners the face table's corner numbers are the vertex indices directly; with split
// corners each face appends four copies, so faces use 0-3, 4-7 and so on up to 24 vertices.
TTestMesh CubeMesh(const std::string& name, TVector3f low, TVector3f high, bool splitCorners) {
    // Corner k has x from bit 0, y from bit 1, z from bit 2.
    auto corner = [&](int k) -> TVector3f {
        // For example k = 5 (binary 101) gives (high.x, low.y, high.z).
        return {(k & 1) ? high.x : low.x, (k & 2) ? high.y : low.y, (k & 4) ? high.z : low.z};
    };
    // Each face's corners counter-clockwise seen from outside.
    const int faces[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4},
                             {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
    TTestMesh mesh;
    mesh.Name = name;
    if (!splitCorners)
        for (int k = 0; k < 8; ++k)
            mesh.Vertices.push_back(corner(k));
    for (const auto& face : faces) {
        int index[4];
        for (int i = 0; i < 4; ++i) {
            if (splitCorners) {
                index[i] = static_cast<int>(mesh.Vertices.size());
                mesh.Vertices.push_back(corner(face[i]));
            } else {
                index[i] = face[i];
            }
        }
        // Splitting the quad a, b, c, d into a-b-c and a-c-d keeps both triangles wound the same
        // way as the quad.
        mesh.Faces.push_back({index[0], index[1], index[2]});
        mesh.Faces.push_back({index[0], index[2], index[3]});
    }
    return mesh;
}

// Arguments go to the shell unquoted, so callers must quote paths themselves; stderr is merged
// into stdout so ImageMagick's messages land in the test log.
bool Convert(const std::string& arguments) {
    const std::string command = "convert " + arguments + " 2>&1";
    const int status = std::system(command.c_str());
    if (status != 0) {
        ADD_FAILURE() << "ImageMagick failed (" << status << "): " << command;
        return false;
    }
    return true;
}

// Reads raw 8-bit RGBA from the pipe in 64 KiB chunks until end of file; on a failed exit status
// the bytes read so far are still returned.
TBytes ImageMagickRGBA(const fs::path& file) {
    // -auto-orient: ImageMagick keeps a TGA's rows in file order and only notes the origin.
    const std::string command = "convert '" + file.string() + "' -auto-orient -depth 8 rgba:-";
    TBytes pixels;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) {
        ADD_FAILURE() << "cannot run " << command;
        return pixels;
    }
    std::uint8_t buffer[65536];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        pixels.insert(pixels.end(), buffer, buffer + n);
    if (::pclose(pipe) != 0)
        ADD_FAILURE() << "ImageMagick failed: " << command;
    return pixels;
}

// Walks stored rows from the last to the first, so the row stored last comes out first; BGRA is
// swapped to RGBA, and layouts with three bytes per pixel get alpha 255.
TBytes TopFirstRGBA(const TDecodedImage& image) {
    TBytes rgba;
    const int bytes = BytesPerPixel(image.Layout);
    rgba.reserve(static_cast<std::size_t>(image.Width) * image.Height * 4);
    for (int y = image.Height - 1; y >= 0; --y)
        for (int x = 0; x < image.Width; ++x) {
            const std::uint8_t* p =
                image.Pixels.data() + (static_cast<std::size_t>(y) * image.Width + x) * bytes;
            if (image.Layout == TPixelLayout::BGRA)
                rgba.insert(rgba.end(), {p[2], p[1], p[0], p[3]});
            else
                rgba.insert(rgba.end(), {p[0], p[1], p[2], bytes == 4 ? p[3] : std::uint8_t{255}});
        }
    return rgba;
}

// Unequal sizes give 255, the largest possible byte difference, so any tolerance check fails; two
// empty arrays give 0. Example: {10, 200} against {12, 190} gives 10.
int LargestDifference(const TBytes& a, const TBytes& b) {
    if (a.size() != b.size())
        return 255;
    int largest = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        largest = std::max(largest, std::abs(int{a[i]} - int{b[i]}));
    return largest;
}

TBytes FileContents(const fs::path& file) {
    return ReadFileBytes(file);
}

// Least significant byte first, e.g. 0x01020304 becomes 04 03 02 01; there is no bounds check, so
// at + 4 must not exceed the size.
void PutLE32(TBytes& bytes, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// Matches lines such as "VmRSS:    1234 kB": stoll skips the spaces and stops at " kB"; -1 when
// the file cannot be read or the field is absent.
std::int64_t StatusKilobytes(const std::string& field) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind(field + ":", 0) == 0)
            return std::stoll(line.substr(field.size() + 1));
    return -1;
}

// The peak is reset before the baseline is read, so VmHWM afterwards covers only what was resident
// during run; for example a baseline of 100000 kB and a peak of 151200 kB give 50 MB.
double PeakMegabytesOf(const std::function<void()>& run) {
    std::ofstream("/proc/self/clear_refs") << "5"; // resets the peak (VmHWM) to the current size
    const std::int64_t before = StatusKilobytes("VmRSS");
    run();
    return static_cast<double>(StatusKilobytes("VmHWM") - before) / 1024.0;
}
