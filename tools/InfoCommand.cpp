// info: detection by content and name, and one summary per kind.
#include "tools/InfoCommand.h"

#include "assets/BmpDecoder.h"
#include "assets/DDS.h"
#include "assets/JpegDecoder.h"
#include "assets/PngDecoder.h"
#include "assets/TaggedValues.h"
#include "assets/TgaDecoder.h"
#include "assets/VirtualFileSystem.h"
#include "assets/glBinaryModel.h"
#include "base/FileBytes.h"
#include "input/Settings.h"
#include "render/glConnectivity.h"

#include <cstring>
#include <filesystem>

namespace {

// Folds only ASCII A to Z and leaves every other byte as it is, with no locale involved, so ".DDS"
// or "Settings.DAT" match the lower-case names checked in DetectAssetFileKind.
std::string LowerCase(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// The size test comes first, so memcmp never reads past a short buffer; an empty or too-short file
// fails every signature and falls through to the name checks.
bool StartsWith(const std::uint8_t* data, std::size_t size, const char* prefix, std::size_t length) {
    return size >= length && std::memcmp(data, prefix, length) == 0;
}

// The decoders used here yield a single picture, so levels=1 is fixed; DDS gets its own line in
// RunInfoCommand with the real level count.
void PrintImage(std::ostream& out, const char* kind, const TDecodedImage& image) {
    out << "image " << kind << ' ' << image.Width << 'x' << image.Height << ' ' << LayoutName(image.Layout)
        << " levels=1\n";
}

// ReadFromBytes throws on a malformed model, and the exception reaches the catch in
// RunInfoCommand; open edges are counted for each mesh on its own.
void PrintModel(std::ostream& out, const std::string& fileName, const std::vector<std::uint8_t>& bytes) {
    TGLBinaryModel model;
    model.ReadFromBytes(bytes.data(), bytes.size(), fileName);
    out << "model textures=" << model.TextureFiles.size() << " meshes=" << model.Meshes.size() << '\n';
    for (const TGLBinaryMesh& mesh : model.Meshes) {
        out << "mesh " << PrintableName(mesh.Name) << " vertices=" << mesh.Vertices.size()
            << " faces=" << mesh.Faces.size() << " materials=" << mesh.Materials.size()
            << " open-edges=" << CountMeshOpenEdges(mesh.Vertices, mesh.Faces) << '\n';
    }
}

void PrintPackage(std::ostream& out, const std::string& fileName, const std::vector<std::uint8_t>& bytes) {
    TTaggedReader reader(bytes.data(), bytes.size(), fileName);
    const std::vector<TVirtualFileHeader> headers = ParsePackageDirectory(reader);
    // Every entry's bounds are checked against the file's size before the count is printed, so a
    // directory that points past the end gives an error instead of a summary.
    for (const TVirtualFileHeader& header : headers)
        CheckEntryBounds(header, bytes.size(), fileName);
    out << "package entries=" << headers.size() << '\n';
}

void PrintSettings(std::ostream& out, const std::string& fileName, const std::vector<std::uint8_t>& bytes) {
    TTaggedReader reader(bytes.data(), bytes.size(), fileName);
    TSettings settings;
    ReadSettings(reader, settings);
    out << "settings fullscreen=" << (settings.FullScreen ? 1 : 0)
        << " shadows=" << (settings.Shadows ? 1 : 0) << " device=\"" << PrintableName(settings.InputDevice)
        << "\" axes=" << settings.TrackLeftAxis << ',' << settings.TrackRightAxis
        << " buttons=" << settings.TurretLeftButton << ',' << settings.TurretRightButton << '\n';
}

} // namespace

// Signatures win over names, so "photo.png" holding JPEG bytes is reported as jpeg; names decide
// only for formats without a checked signature (TGA, .3df, .dat) or when no signature matched.
TAssetFileKind DetectAssetFileKind(const std::string& fileName, const std::uint8_t* data, std::size_t size) {
    if (StartsWith(data, size, "DDS ", 4))
        return TAssetFileKind::Dds;
    if (StartsWith(data, size, "\x89PNG\r\n\x1A\n", 8))
        return TAssetFileKind::Png;
    if (StartsWith(data, size, "\xFF\xD8\xFF", 3))
        return TAssetFileKind::Jpeg;
    if (StartsWith(data, size, "BM", 2))
        return TAssetFileKind::Bmp;
    // extension() keeps only the last suffix, so "a.tar.dat" gives ".dat"; a name without a dot
    // gives an empty extension and ends at Unknown.
    const std::filesystem::path path(fileName);
    const std::string name = LowerCase(path.filename().string());
    const std::string extension = LowerCase(path.extension().string());
    if (extension == ".dat") {
        // Both are tagged values: a package begins with its entry count (an integer), a
        // settings file with the full-screen Boolean. The name decides only when the first
        // byte is neither (or there is none), for the message of the reader it names.
        if (size > 0 && (data[0] == TagInt8 || data[0] == TagInt16 || data[0] == TagInt32))
            return TAssetFileKind::Package;
        if (size > 0 && (data[0] == TagFalse || data[0] == TagTrue))
            return TAssetFileKind::Settings;
        return name == "settings.dat" ? TAssetFileKind::Settings : TAssetFileKind::Package;
    }
    // A .bmp, .png, .jpg or .dds whose bytes lacked the signature still reaches that format's
    // decoder, so its error names the format the name promised.
    if (extension == ".tga")
        return TAssetFileKind::Tga;
    if (extension == ".3df")
        return TAssetFileKind::Model;
    if (extension == ".bmp")
        return TAssetFileKind::Bmp;
    if (extension == ".png")
        return TAssetFileKind::Png;
    if (extension == ".jpg" || extension == ".jpeg")
        return TAssetFileKind::Jpeg;
    if (extension == ".dds")
        return TAssetFileKind::Dds;
    return TAssetFileKind::Unknown;
}

// Anything but exactly one argument returns the usage code without printing; any exception from
// reading or decoding becomes one bad-file report.
int RunInfoCommand(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& error) {
    if (arguments.size() != 1)
        return ExitUsage;
    const std::string& fileName = arguments[0];
    try {
        const std::vector<std::uint8_t> bytes = ReadFileBytes(fileName);
        // data points into bytes, which stays alive for the whole switch, including the helpers
        // that take bytes itself.
        const std::uint8_t* data = bytes.data();
        const std::size_t size = bytes.size();
        switch (DetectAssetFileKind(fileName, data, size)) {
        case TAssetFileKind::Bmp:
            PrintImage(out, "bmp", DecodeBMP(data, size, fileName));
            break;
        case TAssetFileKind::Jpeg:
            PrintImage(out, "jpeg", DecodeJPEG(data, size, fileName));
            break;
        case TAssetFileKind::Tga:
            PrintImage(out, "tga", DecodeTGA(data, size, fileName));
            break;
        case TAssetFileKind::Png:
            PrintImage(out, "png", DecodePNG(data, size, fileName));
            break;
        case TAssetFileKind::Dds: {
            const TDDSImage image = ParseDDS(data, size, fileName);
            out << "image dds " << image.Width << 'x' << image.Height << ' ' << DDSKindName(image.Kind)
                << " levels=" << image.Levels.size() << '\n';
            break;
        }
        case TAssetFileKind::Model:
            PrintModel(out, fileName, bytes);
            break;
        case TAssetFileKind::Package:
            PrintPackage(out, fileName, bytes);
            break;
        case TAssetFileKind::Settings:
            PrintSettings(out, fileName, bytes);
            break;
        case TAssetFileKind::Unknown:
            // Unknown returns from inside the try, so ExitSuccess is reached only after a summary
            // was printed.
            return ReportBadFile(error, fileName +
                                            ": unsupported file (not a BMP, TGA, PNG, JPEG or DDS image, a "
                                            ".3df model, a .dat package or settings.dat)");
        }
    } catch (const std::exception& failure) {
        return ReportBadFile(error, failure.what());
    }
    return ExitSuccess;
}
