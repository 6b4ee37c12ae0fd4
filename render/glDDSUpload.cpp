// DDS levels into OpenGL textures.
#include "render/glDDSUpload.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <bit>

TDDSGLFormat DDSGLFormat(TDDSKind kind) {
    switch (kind) {
    case TDDSKind::DXT1:
        return {GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, 0, 0};
    case TDDSKind::DXT3:
        return {GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, 0, 0};
    case TDDSKind::DXT5:
        return {GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 0, 0};
    case TDDSKind::BGRA8:
        return {GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE};
    case TDDSKind::BGR8:
        return {GL_RGB8, GL_BGR, GL_UNSIGNED_BYTE};
    case TDDSKind::BGR5A1:
        // Words with blue in the low bits and alpha in the top bit.
        return {GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV};
    case TDDSKind::RGB565:
        // Words with red in the high bits: GL_RGB with the 5_6_5 type reads exactly that.
        return {GL_RGB5, GL_RGB, GL_UNSIGNED_SHORT_5_6_5};
    case TDDSKind::Palette8:
        return {GL_RGB8, GL_BGRA, GL_UNSIGNED_BYTE};
    case TDDSKind::Volume:
        return {GL_LUMINANCE8, GL_LUMINANCE, GL_UNSIGNED_BYTE};
    }
    return {GL_RGB, 0, 0};
}

TDDSGLFormat DDSGLFormat(const TDDSImage& image) {
    if (image.Kind == TDDSKind::DXT1 && !HasTransparentDXT1Texels(image))
        return {GL_COMPRESSED_RGB_S3TC_DXT1_EXT, 0, 0};
    return DDSGLFormat(image.Kind);
}

void UploadDDS(const TDDSImage& image) {
    const TDDSGLFormat format = DDSGLFormat(image);
    // Levels are tightly packed; save the caller's unpack state and restore it afterwards.
    GLint alignment = 4, rowLength = 0, swapBytes = GL_FALSE;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    glGetIntegerv(GL_UNPACK_ROW_LENGTH, &rowLength);
    glGetIntegerv(GL_UNPACK_SWAP_BYTES, &swapBytes);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    // 16-bit words are stored little-endian, which OpenGL reads as they are on a little-endian
    // machine; only a big-endian one has to swap them.
    const bool wordKind = image.Kind == TDDSKind::BGR5A1 || image.Kind == TDDSKind::RGB565;
    glPixelStorei(GL_UNPACK_SWAP_BYTES,
                  wordKind && std::endian::native == std::endian::big ? GL_TRUE : GL_FALSE);

    if (image.Kind == TDDSKind::Volume) {
        const TDDSLevel& level = image.Levels.front();
        glTexImage3D(GL_TEXTURE_3D, 0, static_cast<GLint>(format.InternalFormat),
                     static_cast<GLsizei>(level.Width), static_cast<GLsizei>(level.Height),
                     static_cast<GLsizei>(image.Depth), 0, format.SourceFormat, format.SourceType,
                     level.Data.data());
    } else {
        GLint index = 0;
        for (const TDDSLevel& level : image.Levels) {
            if (IsCompressed(image.Kind))
                glCompressedTexImage2D(GL_TEXTURE_2D, index, format.InternalFormat,
                                       static_cast<GLsizei>(level.Width), static_cast<GLsizei>(level.Height),
                                       0, static_cast<GLsizei>(level.Data.size()), level.Data.data());
            else
                glTexImage2D(GL_TEXTURE_2D, index, static_cast<GLint>(format.InternalFormat),
                             static_cast<GLsizei>(level.Width), static_cast<GLsizei>(level.Height), 0,
                             format.SourceFormat, format.SourceType, level.Data.data());
            ++index;
        }
        // A file without a full chain (a single level, or a chain cut short) is still complete
        // under a mipmap filter: without this, GL treats it as incomplete and draws untextured.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, index - 1);
    }
    glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, rowLength);
    glPixelStorei(GL_UNPACK_SWAP_BYTES, swapBytes);
}

bool ReadDDS(TMemoryStream& stream, TDDSInfo& info, std::string& rejection, const std::string& fileName) {
    const std::uint8_t* data = stream.Current();
    const std::size_t size = stream.Remaining();
    TDDSImage image;
    try {
        image = ParseDDS(data, size, fileName);
    } catch (const EImageError& error) {
        if (error.Fault == TImageFault::Truncated)
            throw;
        // A file whose header was accepted reports its size, as a format-less GL_RGB image.
        if (const std::optional<TDDSSize> header = DDSHeaderSize(data, size))
            info = {header->Width, header->Height, 0, GL_RGB};
        rejection = error.Detail;
        return false;
    }
    // The parser's cap is the largest side any current hardware takes; this context may take less.
    GLint largestSide = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &largestSide);
    if (largestSide > 0 && (image.Width > static_cast<std::uint32_t>(largestSide) ||
                            image.Height > static_cast<std::uint32_t>(largestSide))) {
        info = {image.Width, image.Height, 0, GL_RGB};
        rejection = "DDS size " + std::to_string(image.Width) + " x " + std::to_string(image.Height) +
                    " is larger than this OpenGL's largest texture, " + std::to_string(largestSide);
        return false;
    }
    stream.Position += size;
    info.Width = image.Width;
    info.Height = image.Height;
    info.Depth = image.Depth;
    info.InternalFormat = image.Kind == TDDSKind::Volume ? GL_RGB : DDSGLFormat(image).InternalFormat;
    UploadDDS(image);
    return true;
}
