// The program's registry of OpenGL textures by name. Textures enter it from image files on
// disk (AddTexture) or as textures already made from package entries (AddTextureByID);
// everything that draws binds them by name. The manager owns and finally deletes them.
#pragma once

#include "render/glTextures.h"

#include <GL/gl.h>

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

struct TTextureInfo {
    GLenum Format = 0; // LastTexture.Format after the load: GL_RGB, GL_RGBA or a DDS internal format
    GLenum Target = 0; // LastTexture.Target after the load
    GLuint ID = 0;
    std::uint16_t Width = 0;  // pixels
    std::uint16_t Height = 0; // pixels
};

// What GetTextureInfo returns.
enum TTextureInfoKind : std::uint16_t {
    TextureInfoFormat = 1,
    TextureInfoWidth = 2,
    TextureInfoHeight = 3,
    TextureInfoID = 4,
};

class TTextureManager {
public:
    TTextureManager() = default;
    // Deletes every texture in TextureIDs; the OpenGL context must still be current.
    ~TTextureManager();
    TTextureManager(const TTextureManager&) = delete;
    TTextureManager& operator=(const TTextureManager&) = delete;

    // Loads the image file and registers it as `name` (kept as given). Returns the index:
    // 0 when the file does not exist (nothing registered), the existing index when `name` is
    // registered already (nothing loaded). A decoder that fails still leaves the name
    // registered, with texture 0 and the info of whatever LastTexture held. `compress` is
    // dropped when the context lacks GL_ARB_texture_compression.
    std::uint16_t AddTexture(const std::string& fileName, const std::string& name, bool compress);

    // Registers an existing texture under `name` in capitals, with the info in LastTexture.
    // No duplicate test: a later registration of the same name is the one found.
    void AddTextureByID(GLuint textureID, const std::string& name);

    // Kind 1 Format, 2 Width, 3 Height, 4 ID. Unregistered: -1 for kind 4, else 0; any other
    // kind: 0.
    int GetTextureInfo(const std::string& name, std::uint16_t kind) const;

    // The index of the most recent registration of `name` (letter case ignored), or -1.
    int IndexOf(const std::string& name) const;

    // Binds the texture to GL_TEXTURE_2D of `textureUnit` (GL_TEXTURE0, ...), enables 2D
    // texturing, and turns the alpha test (greater than 0.1) on for GL_RGBA textures and off
    // otherwise. A name not found is retried cut before its first "."; then nothing happens.
    void BindTexture(const std::string& name, GLenum textureUnit);

    // One textured quad on unit 0: texture (0,0) at (x, y + height), (0,1) at (x, y),
    // (1,1) at (x + width, y), (1,0) at (x + width, y + height). Unregistered: nothing.
    void DrawTexture(const std::string& name, float x, float y, float z, float width, float height);

    // What the last load for this manager made: the loaders handed it write it, and the
    // registrations read it.
    TLastTexture LastTexture;

    // Index i means the same texture in all three; they grow together and never shrink.
    std::vector<GLuint> TextureIDs;
    std::vector<TTextureInfo> TextureInfos;
    std::vector<std::string> Names;

private:
    void Register(GLuint textureID, const std::string& name);
    std::unordered_map<std::string, int> Index_; // upper-cased name -> most recent index
};

// True when the context's extension string lists `word` (letter case ignored).
bool ExtensionSupported(const std::string& word);
