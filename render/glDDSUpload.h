// DDS images into OpenGL: the formats of each kind, the level-by-level upload into the bound
// texture, and ReadDDS, which parses a stream (assets/DDS.h) and uploads it.
#pragma once

#include "assets/DDS.h"
#include "base/MemoryStream.h"

#include <cstdint>
#include <string>

// OpenGL's formats for a kind: the internal format, and for uncompressed kinds the source
// format and type of glTexImage2D (0 for compressed kinds).
struct TDDSGLFormat {
    unsigned InternalFormat;
    unsigned SourceFormat;
    unsigned SourceType;
};
TDDSGLFormat DDSGLFormat(TDDSKind kind);
// The formats an image is uploaded in: its kind's, except that a DXT1 image without a
// transparent texel goes up in DXT1's opaque form (the same texels), so that what draws with
// it need not alpha-test, blend or show back faces.
TDDSGLFormat DDSGLFormat(const TDDSImage& image);

// Uploads every level into the texture bound to GL_TEXTURE_2D (a Volume into the one bound
// to GL_TEXTURE_3D) with tightly packed rows, sets GL_TEXTURE_MAX_LEVEL to the last level
// uploaded, and leaves the pixel-unpack state as it found it. Needs a current OpenGL context.
void UploadDDS(const TDDSImage& image);

// What ReadDDS reports about the file to the texture wrapper.
struct TDDSInfo {
    std::uint32_t Width = 0;
    std::uint32_t Height = 0;
    std::uint32_t Depth = 0;
    unsigned InternalFormat = 0; // GL_RGB for a volume or a rejected pixel format
};

// Parses the stream from its current position and uploads the image. Returns false when the
// file is rejected, with the reason in `rejection` (the EImageError text); info then holds
// what was known: the size once the header was read, and GL_RGB. A file cut short raises
// EImageError (Truncated).
bool ReadDDS(TMemoryStream& stream, TDDSInfo& info, std::string& rejection, const std::string& fileName = {});
