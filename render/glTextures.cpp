// Texture creation and the file and stream decoders' message boxes.
#include "render/glTextures.h"

#include "assets/BmpDecoder.h"
#include "assets/DDS.h"
#include "assets/JpegDecoder.h"
#include "assets/PngDecoder.h"
#include "assets/TgaDecoder.h"
#include "assets/VirtualFileSystem.h"
#include "base/DebugOutput.h"
#include "base/FileBytes.h"
#include "platform/MessageBox.h"
#include "render/glDDSUpload.h"
#include "render/glTextureManager.h"

#include <GL/glext.h>
#include <GL/glu.h>

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace {

void ShowError(const std::string& caption, const std::string& text) {
    // Every decoder message goes through here as an error box.
    ShowMessageBox(caption, text, TMessageBoxKind::Error);
}

// "Couldn't load "<name>": <detail>", for the failures the decoders had no message of their own.
std::string CouldNotLoad(const std::string& kind, const std::string& name, const std::string& detail) {
    // With no name the kind stands in, e.g. "Couldn't load PNG image: ...".
    if (name.empty())
        return "Couldn't load " + kind + " image: " + detail;
    return "Couldn't load \"" + name + "\": " + detail;
}

// Mesa's software rasterisers (llvmpipe, softpipe, the classic swrast) offer anisotropic
// filtering, but on llvmpipe it makes the terrain frame about 2.5 times slower and now and
// then holds a single frame for 45 s to over two minutes (measured at any anisotropy from 2
// up while the tank was dragged about over the generated terrain). They filter isotropically.
bool SoftwareRasteriser() {
    const auto* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    // An unknown renderer counts as hardware, so anisotropy stays allowed.
    if (renderer == nullptr)
        return false;
    const std::string name = renderer;
    // Plain substring tests, with letter case as written.
    return name.find("llvmpipe") != std::string::npos || name.find("softpipe") != std::string::npos ||
           name.find("Software Rasterizer") != std::string::npos;
}

bool ReadWholeFile(const std::string& fileName, std::vector<std::uint8_t>& bytes) {
    // Only EFileError becomes false; on failure bytes keeps what it held, and other exceptions
    // reach the caller.
    try {
        bytes = ReadFileBytes(fileName);
        return true;
    } catch (const EFileError& error) {
        DebugOutput(error.what());
        return false;
    }
}

// Sets GL_UNPACK_ALIGNMENT to 1 for tightly packed rows and puts the caller's value back.
class TTightUnpack {
public:
    TTightUnpack() {
        // The caller's alignment is read before it is changed so the destructor can put it back.
        glGetIntegerv(GL_UNPACK_ALIGNMENT, &Saved);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    }
    ~TTightUnpack() { glPixelStorei(GL_UNPACK_ALIGNMENT, Saved); }
    TTightUnpack(const TTightUnpack&) = delete;
    TTightUnpack& operator=(const TTightUnpack&) = delete;

private:
    GLint Saved = 4;
};

// The texture's internal format for pixels uploaded as `format`, 0 for a layout this does not
// upload. B, G, R order is only how the pixels lie in memory, never an internal format: GL_BGRA
// there is refused by some drivers and accepted by others.
GLint UncompressedInternalFormat(GLenum format) {
    switch (format) {
    case GL_RGB:
    case GL_BGR:
        return GL_RGB8;
    case GL_RGBA:
    case GL_BGRA:
        return GL_RGBA8;
    default:
        return 0;
    }
}

} // namespace

GLenum PixelLayoutFormat(TPixelLayout layout) {
    // Each layout maps to the matching client pixel format, with the B, G, R order kept.
    switch (layout) {
    case TPixelLayout::RGB:
        return GL_RGB;
    case TPixelLayout::RGBA:
        return GL_RGBA;
    case TPixelLayout::BGRA:
        return GL_BGRA;
    }
    // Reached only for a value outside the three named layouts.
    return GL_RGB;
}

GLuint CreateTexture(TLastTexture& lastTexture, int width, int height, GLenum format, const void* pixels,
                     GLenum magFilter, GLenum minFilter, bool compress) {
    // Both targets go off first, so only the target this upload uses is left enabled.
    glDisable(GL_TEXTURE_1D);
    glDisable(GL_TEXTURE_2D);
    GLuint texture = 0;
    glGenTextures(1, &texture);

    // Any other format leaves Format as the previous load set it, and HasAlpha below follows that
    // value.
    if (format == GL_RGBA || format == GL_RGBA8 || format == GL_BGRA)
        lastTexture.Format = GL_RGBA;
    else if (format == GL_RGB || format == GL_RGB8 || format == GL_BGR)
        lastTexture.Format = GL_RGB;
    // Sides are clamped into 0..MaxImageSide so the cast to uint16_t cannot wrap; a negative width
    // is recorded as 0.
    lastTexture.Width = static_cast<std::uint16_t>(std::clamp(width, 0, MaxImageSide));
    lastTexture.Height = static_cast<std::uint16_t>(std::clamp(height, 0, MaxImageSide));
    lastTexture.ID = texture;
    lastTexture.HasAlpha = lastTexture.Format == GL_RGBA;

    TTightUnpack tight;
    // Height above 1 makes a 2D texture, exactly 1 a 1D one; 0 or less generates a name but binds
    // and uploads nothing and leaves Target unchanged.
    if (height > 1) {
        glEnable(GL_TEXTURE_2D);
        glBindTexture(GL_TEXTURE_2D, texture);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, static_cast<GLint>(magFilter));
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, static_cast<GLint>(minFilter));
        if (ExtensionSupported("GL_EXT_texture_filter_anisotropic") && !SoftwareRasteriser()) {
            GLfloat maxAnisotropy = 1.0f;
            glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, &maxAnisotropy);
            // Half the driver's maximum: a maximum of 16 gives 8.
            glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, maxAnisotropy / 2.0f);
        }
        // Compression only swaps the sized format for a generic compressed one, whose actual
        // encoding the driver chooses.
        GLint internalFormat = UncompressedInternalFormat(format);
        if (compress && internalFormat == GL_RGB8)
            internalFormat = GL_COMPRESSED_RGB_ARB;
        else if (compress && internalFormat == GL_RGBA8)
            internalFormat = GL_COMPRESSED_RGBA_ARB;
        // A layout without an internal format uploads nothing; the empty texture name is still
        // returned and Target still set.
        if (internalFormat != 0)
            gluBuild2DMipmaps(GL_TEXTURE_2D, internalFormat, width, height, format, GL_UNSIGNED_BYTE, pixels);
        lastTexture.Target = GL_TEXTURE_2D;
    } else if (height == 1) {
        glEnable(GL_TEXTURE_1D);
        glBindTexture(GL_TEXTURE_1D, texture);
        const GLint internalFormat = UncompressedInternalFormat(format);
        if (internalFormat != 0)
            gluBuild1DMipmaps(GL_TEXTURE_1D, internalFormat, width, format, GL_UNSIGNED_BYTE, pixels);
        // One-row images ignore the caller's filters and `compress`: nearest filtering, clamped at
        // both ends, as for a lookup table.
        glTexParameteri(GL_TEXTURE_1D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_1D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_1D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        lastTexture.Target = GL_TEXTURE_1D;
    }
    return texture;
}

GLuint CreateTexture(TLastTexture& lastTexture, const TDecodedImage& image, GLenum magFilter,
                     GLenum minFilter, bool compress) {
    // The decoded layout is turned into the client pixel format the upload reads.
    return CreateTexture(lastTexture, image.Width, image.Height, PixelLayoutFormat(image.Layout),
                         image.Pixels.data(), magFilter, minFilter, compress);
}

bool LoadTextureFile(TLastTexture& lastTexture, const std::string& fileName, GLuint& texture, bool compress,
                     GLenum magFilter, GLenum minFilter) {
    // The extension is the last four characters upper-cased, so "a.PnG" loads as PNG while ".jpeg"
    // and shorter names return false.
    if (fileName.size() < 4)
        return false;
    std::string ending = fileName.substr(fileName.size() - 4);
    for (char& c : ending)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (ending == ".PNG")
        return LoadPNGFile(lastTexture, fileName, texture, magFilter, minFilter, compress);
    if (ending == ".DDS")
        return LoadDDSFile(lastTexture, fileName, texture);
    if (ending == ".TGA")
        return LoadTGAFile(lastTexture, fileName, texture, magFilter, minFilter, compress);
    if (ending == ".JPG")
        return LoadJPGFile(lastTexture, fileName, texture, magFilter, minFilter, compress);
    if (ending == ".BMP")
        return LoadBMPFile(lastTexture, fileName, texture, magFilter, minFilter, compress);
    return false;
}

bool LoadBMPFile(TLastTexture& lastTexture, const std::string& fileName, GLuint& texture, GLenum magFilter,
                 GLenum minFilter, bool compress) {
    const std::string caption = "BMP Unit";
    std::vector<std::uint8_t> bytes;
    // ReadWholeFile logs the file error; the box only names the file.
    if (!ReadWholeFile(fileName, bytes)) {
        ShowError(caption, "Error opening " + fileName);
        return false;
    }
    TDecodedImage image;
    try {
        image = DecodeBMP(bytes.data(), bytes.size(), fileName);
    } catch (const EImageError& error) {
        DebugOutput(error.what());
        // The two truncation faults get fixed messages; any other fault shows the decoder's
        // detail.
        if (error.Fault == TImageFault::TruncatedPalette)
            ShowError(caption, "Error reading palette");
        else if (error.Fault == TImageFault::Truncated)
            ShowError(caption, "Error reading bitmap data");
        else
            ShowError(caption, CouldNotLoad("BMP", fileName, error.Detail));
        return false;
    }
    texture = CreateTexture(lastTexture, image, magFilter, minFilter, compress);
    return true;
}

bool LoadJPGFile(TLastTexture& lastTexture, const std::string& fileName, GLuint& texture, GLenum magFilter,
                 GLenum minFilter, bool compress) {
    std::vector<std::uint8_t> bytes;
    TDecodedImage image;
    // Read and decode failures share one message, so `decoded` carries either through to a single
    // box.
    bool decoded = ReadWholeFile(fileName, bytes);
    if (decoded) {
        try {
            image = DecodeJPEG(bytes.data(), bytes.size(), fileName);
        } catch (const EImageError& error) {
            DebugOutput(error.what());
            decoded = false;
        }
    }
    if (!decoded) {
        ShowError("BMP Unit", "Couldn't load JPG - \"" + fileName + "\"");
        return false;
    }
    texture = CreateTexture(lastTexture, image, magFilter, minFilter, compress);
    // Only Format is overwritten after the upload; HasAlpha keeps what CreateTexture derived from
    // the layout.
    lastTexture.Format = GL_RGB; // the alpha channel is a constant 255: record it as opaque
    return true;
}

namespace {

// The TGA messages of the file and stream decoders for an unsupported kind; empty for
// other faults.
std::string TgaKindMessage(TImageFault fault, const std::string& what) {
    // Only these three faults have a message; the empty answer lets each caller choose its own
    // text or rethrow.
    switch (fault) {
    case TImageFault::Unsupported:
        return "Couldn't load " + what + ". Only 24 and 32bit TGA supported.";
    case TImageFault::ColourMapped:
        return "Couldn't load " + what + ". Colormapped TGA files not supported.";
    case TImageFault::UnsupportedDepth:
        return "Couldn't load " + what + ". Only 24 and 32 bit TGA files supported.";
    default:
        return {};
    }
}

} // namespace

bool LoadTGAFile(TLastTexture& lastTexture, const std::string& fileName, GLuint& texture, GLenum magFilter,
                 GLenum minFilter, bool compress) {
    std::error_code ignored;
    // A missing file gets its own message before any read is tried.
    if (!std::filesystem::exists(fileName, ignored)) {
        ShowError("TGA Texture", "File not found  - " + fileName);
        return false;
    }
    const std::string caption = "TGA File Error";
    std::vector<std::uint8_t> bytes;
    if (!ReadWholeFile(fileName, bytes)) {
        ShowError(caption, "Couldn't read file \"" + fileName + "\".");
        return false;
    }
    TDecodedImage image;
    try {
        image = DecodeTGA(bytes.data(), bytes.size(), fileName);
    } catch (const EImageError& error) {
        DebugOutput(error.what());
        const std::string message = TgaKindMessage(error.Fault, "\"" + fileName + "\"");
        // Faults without a kind message fall back to the read message.
        ShowError(caption, message.empty() ? "Couldn't read file \"" + fileName + "\"." : message);
        return false;
    }
    texture = CreateTexture(lastTexture, image, magFilter, minFilter, compress);
    // Only the RGBA layout is recorded as GL_RGBA; any other, BGRA included, is recorded as
    // GL_RGB.
    lastTexture.Format = image.Layout == TPixelLayout::RGBA ? GL_RGBA : GL_RGB;
    return true;
}

bool LoadPNGFile(TLastTexture& lastTexture, const std::string& fileName, GLuint& texture, GLenum magFilter,
                 GLenum minFilter, bool compress) {
    std::vector<std::uint8_t> bytes;
    if (!ReadWholeFile(fileName, bytes)) {
        ShowError("PNG Unit", CouldNotLoad("PNG", fileName, "the file cannot be read"));
        return false;
    }
    // The stream takes the bytes, so the PNG stream loader serves both files and package entries.
    TMemoryStream stream(std::move(bytes));
    return LoadPNGStream(lastTexture, stream, texture, magFilter, minFilter, compress, fileName);
}

bool LoadJPGStream(TLastTexture& lastTexture, TMemoryStream& stream, GLuint& texture, GLenum magFilter,
                   GLenum minFilter, bool compress, const std::string& sourceName) {
    // No catch: a decode failure throws EImageError to the caller, and the stream keeps its
    // position.
    const TDecodedImage image = DecodeJPEG(stream.Current(), stream.Remaining(), sourceName);
    // The decoder reads the whole remainder, so the stream is moved to its end.
    stream.Position = stream.Size();
    texture = CreateTexture(lastTexture, image, magFilter, minFilter, compress);
    lastTexture.Format = GL_RGB;
    return true;
}

bool LoadPNGStream(TLastTexture& lastTexture, TMemoryStream& stream, GLuint& texture, GLenum magFilter,
                   GLenum minFilter, bool compress, const std::string& sourceName) {
    TDecodedImage image;
    try {
        image = DecodePNG(stream.Current(), stream.Remaining(), sourceName);
    } catch (const EImageError& error) {
        DebugOutput(error.what());
        ShowError("PNG Unit", CouldNotLoad("PNG", sourceName, error.Detail));
        return false;
    }
    // The position moves only after a successful decode; a failure leaves it where it was.
    stream.Position = stream.Size();
    texture = CreateTexture(lastTexture, image, magFilter, minFilter, compress);
    return true;
}

bool LoadTGAStream(TLastTexture& lastTexture, TMemoryStream& stream, std::size_t streamSize, GLuint& texture,
                   GLenum magFilter, GLenum minFilter, bool compress, const std::string& sourceName) {
    TDecodedImage image;
    try {
        // The decoder sees at most streamSize bytes from the current position.
        image = DecodeTGA(stream.Current(), std::min(stream.Remaining(), streamSize), sourceName);
    } catch (const EImageError& error) {
        const std::string message = TgaKindMessage(error.Fault, "TGA");
        // Faults other than the three kinds are rethrown to the caller without a box.
        if (message.empty())
            throw;
        DebugOutput(error.what());
        ShowError("TGA File Error", message);
        return false;
    }
    // The stream moves to its end even when streamSize limited what the decoder saw.
    stream.Position = stream.Size();
    texture = CreateTexture(lastTexture, image, magFilter, minFilter, compress);
    return true;
}

bool LoadDDSStream(TLastTexture& lastTexture, TMemoryStream& stream, GLuint& texture,
                   const std::string& sourceName) {
    // An exhausted stream returns false before any name is generated, leaving `texture` untouched.
    if (stream.Remaining() == 0)
        return false;
    GLuint name = 0;
    glGenTextures(1, &name);
    // The name is bound and given its filters before ReadDDS runs; should ReadDDS throw, the name
    // is deleted and the exception passed on.
    glBindTexture(GL_TEXTURE_2D, name);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    TDDSInfo info;
    std::string rejection;
    bool accepted = false;
    try {
        accepted = ReadDDS(stream, info, rejection, sourceName);
    } catch (...) {
        glDeleteTextures(1, &name);
        throw;
    }
    // Even a rejected file hands out its texture name and fills LastTexture below; only the return
    // value and the box tell of the rejection.
    texture = name;
    if (!accepted) {
        DebugOutput(rejection);
        ShowError("DDS Unit", CouldNotLoad("DDS", sourceName, rejection));
    }
    // A side over MaxImageSide sets both width and height to 0, not a clamped value.
    const bool fits = info.Width <= MaxImageSide && info.Height <= MaxImageSide;
    lastTexture.Width = fits ? static_cast<std::uint16_t>(info.Width) : 0;
    lastTexture.Height = fits ? static_cast<std::uint16_t>(info.Height) : 0;
    lastTexture.Format = info.InternalFormat;
    lastTexture.ID = name;
    // Alpha is read from the internal format: the three RGBA S3TC kinds, GL_RGBA8 and GL_RGB5_A1.
    lastTexture.HasAlpha = info.InternalFormat == GL_COMPRESSED_RGBA_S3TC_DXT1_EXT ||
                           info.InternalFormat == GL_COMPRESSED_RGBA_S3TC_DXT3_EXT ||
                           info.InternalFormat == GL_COMPRESSED_RGBA_S3TC_DXT5_EXT ||
                           info.InternalFormat == GL_RGBA8 || info.InternalFormat == GL_RGB5_A1;
    return accepted;
}

bool LoadDDSFile(TLastTexture& lastTexture, const std::string& fileName, GLuint& texture) {
    std::error_code ignored;
    // A missing file returns false without a box, unlike the other failures here.
    if (!std::filesystem::exists(fileName, ignored))
        return false;
    std::vector<std::uint8_t> bytes;
    if (!ReadWholeFile(fileName, bytes)) {
        ShowError("DDS Unit", CouldNotLoad("DDS", fileName, "the file cannot be read"));
        return false;
    }
    // An empty file is refused here, since LoadDDSStream would return false on it without a
    // message.
    if (bytes.empty()) {
        ShowError("DDS Unit", CouldNotLoad("DDS", fileName, "the file is empty"));
        return false;
    }
    TMemoryStream stream(std::move(bytes));
    // Only EImageError is caught; LoadDDSStream has already deleted its texture name when it
    // rethrows.
    try {
        return LoadDDSStream(lastTexture, stream, texture, fileName);
    } catch (const EImageError& error) {
        DebugOutput(error.what());
        ShowError("DDS Unit", CouldNotLoad("DDS", fileName, error.Detail));
        return false;
    }
}

bool LoadTexture(TVirtualFileSystem& package, const std::string& name, TTextureManager& manager,
                 bool compress) {
    std::string fileName = name;
    // A name without extension is tried with .png, .dds, .jpg, .tga in that order against the
    // package; the first hit wins, e.g. "grass" with grass.jpg and grass.tga present becomes
    // "grass.jpg", and with none the name stays bare.
    if (FileExtension(fileName).empty())
        for (const char* extension : {".png", ".dds", ".jpg", ".tga"})
            if (package.HasFile(fileName + extension)) {
                fileName += extension;
                break;
            }
    const std::string baseName = TextureBaseName(fileName);
    if (baseName.empty())
        return false;
    // A file on disk is preferred over the package entry; AddTexture's result is not checked, so
    // this returns true even when decoding failed.
    if (FileOnDisk(fileName)) {
        manager.AddTexture(fileName, baseName, compress);
        return true;
    }
    TMemoryStream stream;
    if (!package.ExtractFile(fileName, stream))
        return false;
    const std::string extension = FileExtension(fileName);
    GLuint texture = 0; // stays 0 when no decoder takes the extension
    // The stream loaders' results are ignored: a rejected DDS still registers its name, other
    // failures register 0, and the JPG loader and non-kind TGA faults throw out of LoadTexture.
    if (extension == ".dds")
        LoadDDSStream(manager.LastTexture, stream, texture, fileName);
    else if (extension == ".png")
        LoadPNGStream(manager.LastTexture, stream, texture, GL_LINEAR, GL_LINEAR_MIPMAP_LINEAR, compress,
                      fileName);
    else if (extension == ".tga")
        LoadTGAStream(manager.LastTexture, stream, stream.Size(), texture, GL_LINEAR, GL_LINEAR_MIPMAP_LINEAR,
                      compress, fileName);
    else if (extension == ".jpg")
        LoadJPGStream(manager.LastTexture, stream, texture, GL_LINEAR, GL_LINEAR_MIPMAP_LINEAR, compress,
                      fileName);
    // The registration copies LastTexture, so an extension no decoder takes registers texture 0
    // with the previous load's info.
    manager.AddTextureByID(texture, baseName);
    return true;
}
