// Image files and image streams to OpenGL textures. The decoders (BmpDecoder, JpegDecoder,
// TgaDecoder, PngDecoder, DDS) turn bytes into pixels; this unit uploads them through one
// routine, CreateTexture, shows the decoders' message boxes, and leaves a description of the
// texture it just made in the TLastTexture record it is handed (the texture manager's own
// LastTexture when the manager is to register it).
//
// File decoders read a file from disk and report every failure with a message box. Stream
// decoders read an image the package extracted (from the stream's current position); they
// report unsupported images with a message box and raise EImageError for data cut short or
// corrupt (JPEG, TGA, DDS), as a read error of the package would be. Every routine needs a
// current OpenGL context.
#pragma once

#include "assets/DecodedImage.h"
#include "base/MemoryStream.h"

#include <GL/gl.h>

#include <cstdint>
#include <string>

class TTextureManager;
class TVirtualFileSystem;

// The texture a decoder created: every routine below writes it into the record it is handed
// (the texture manager's own, for what the manager registers).
struct TLastTexture {
    GLenum Format = 0;        // GL_RGB or GL_RGBA (JPEG: GL_RGB), or a DDS internal format
    GLuint ID = 0;            // the texture name
    GLenum Target = 0;        // GL_TEXTURE_2D or GL_TEXTURE_1D (last set by CreateTexture)
    std::uint16_t Width = 0;  // pixels
    std::uint16_t Height = 0; // pixels
    bool HasAlpha = false;
};

// Creates one texture from tightly packed rows of 8-bit channels, bottom row first, in the
// order `format` names (GL_RGB, GL_RGBA or GL_BGRA). Height > 1: a GL_TEXTURE_2D with its full
// mipmap chain built by GLU (sides that are not powers of two are rescaled first), the given
// filters, half the maximum anisotropy where the context offers it on graphics hardware (a
// software rasteriser such as llvmpipe filters isotropically), and an internal format of
// GL_RGB8/GL_RGBA8 or, when `compress` is set, GL_COMPRESSED_RGB(A)_ARB. Height == 1: a
// GL_TEXTURE_1D with nearest filtering and clamped edges (its internal format is `format`
// itself, so GL_BGRA holds no image). Height == 0: a texture name without an image. Fills
// lastTexture; returns the texture name.
GLuint CreateTexture(TLastTexture& lastTexture, int width, int height, GLenum format, const void* pixels,
                     GLenum magFilter, GLenum minFilter, bool compress);

// GL_RGB, GL_RGBA or GL_BGRA.
GLenum PixelLayoutFormat(TPixelLayout layout);

// CreateTexture for a decoded image.
GLuint CreateTexture(TLastTexture& lastTexture, const TDecodedImage& image, GLenum magFilter,
                     GLenum minFilter, bool compress);

// Chooses the file decoder by the upper-cased last four characters of the name: ".PNG",
// ".DDS", ".TGA", ".JPG", ".BMP"; any other ending returns false and does nothing.
bool LoadTextureFile(TLastTexture& lastTexture, const std::string& fileName, GLuint& texture, bool compress,
                     GLenum magFilter, GLenum minFilter);

// File decoders: true with the new texture in `texture`; false after a message box.
bool LoadBMPFile(TLastTexture& lastTexture, const std::string& fileName, GLuint& texture, GLenum magFilter,
                 GLenum minFilter, bool compress);
bool LoadJPGFile(TLastTexture& lastTexture, const std::string& fileName, GLuint& texture, GLenum magFilter,
                 GLenum minFilter, bool compress);
bool LoadTGAFile(TLastTexture& lastTexture, const std::string& fileName, GLuint& texture, GLenum magFilter,
                 GLenum minFilter, bool compress);
bool LoadPNGFile(TLastTexture& lastTexture, const std::string& fileName, GLuint& texture, GLenum magFilter,
                 GLenum minFilter, bool compress);

// Stream decoders. `sourceName` (the package entry) only appears in messages.
// JPEG: raises EImageError for anything it cannot decode.
bool LoadJPGStream(TLastTexture& lastTexture, TMemoryStream& stream, GLuint& texture, GLenum magFilter,
                   GLenum minFilter, bool compress, const std::string& sourceName = {});
// PNG: false after a message box for anything it cannot decode.
bool LoadPNGStream(TLastTexture& lastTexture, TMemoryStream& stream, GLuint& texture, GLenum magFilter,
                   GLenum minFilter, bool compress, const std::string& sourceName = {});
// TGA of streamSize bytes from the current position: false after a message box for an
// unsupported kind; raises EImageError when the data is cut short.
bool LoadTGAStream(TLastTexture& lastTexture, TMemoryStream& stream, std::size_t streamSize, GLuint& texture,
                   GLenum magFilter, GLenum minFilter, bool compress, const std::string& sourceName = {});

// DDS from a stream: false for an empty stream. Otherwise creates a texture name, binds it
// to GL_TEXTURE_2D with linear / linear-mipmap-linear filtering, reads the levels into it
// (ReadDDS) and records it in lastTexture (Target unchanged). A rejected file gets a message
// box and returns false, but `texture` still receives the name (holding no image), so that a
// registry keeps one name per load. Data cut short raises EImageError (the name is deleted).
bool LoadDDSStream(TLastTexture& lastTexture, TMemoryStream& stream, GLuint& texture,
                   const std::string& sourceName = {});
// DDS from disk: false without a message when the file does not exist; otherwise as
// LoadDDSStream, except that data cut short also gets a message box and returns false.
bool LoadDDSFile(TLastTexture& lastTexture, const std::string& fileName, GLuint& texture);

// The program's one way of loading a texture by name: loads it from `package` (or a loose
// file on disk) and registers it with `manager` under its base name (the file
// name without folders and extension). A name without extension gets the first of .png,
// .dds, .jpg, .tga that HasFile finds. A loose file on disk goes through
// manager.AddTexture; a package entry is extracted and decoded by its extension (".dds",
// ".png", ".tga", ".jpg", case-sensitive; any other registers texture 0) and registered
// with AddTextureByID. Returns false when the base name is empty or nothing is found;
// otherwise true, also when the decoder rejected the image (its message box has said so
// and the name is registered with the texture the decoder left). Needs a current OpenGL
// context. Raises what the stream decoders raise for data cut short.
bool LoadTexture(TVirtualFileSystem& package, const std::string& name, TTextureManager& manager,
                 bool compress);
