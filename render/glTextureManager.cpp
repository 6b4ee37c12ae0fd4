// Texture registry.
#include "render/glTextureManager.h"

#include "render/glTextures.h"

#include <GL/glext.h>

#include <filesystem>
#include <sstream>
#include <stdexcept>

namespace {

// Only the letters a to z are folded, as everywhere names are compared.
std::string UpperCase(const std::string& text) {
    // Works on a copy, byte by byte, and passes every byte outside a to z unchanged, so
    // "tank_01.png" becomes "TANK_01.PNG".
    std::string result = text;
    for (char& c : result)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return result;
}

} // namespace

bool ExtensionSupported(const std::string& word) {
    // A null extension string, as before any context is current, answers false instead of feeding
    // null to the stream.
    const auto* extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    if (extensions == nullptr)
        return false;
    const std::string wanted = UpperCase(word);
    std::istringstream words(extensions);
    std::string candidate;
    // Whole whitespace-separated words are compared, so "GL_ARB_texture_compression_bptc" in the
    // string does not count as "GL_ARB_texture_compression".
    while (words >> candidate)
        if (UpperCase(candidate) == wanted)
            return true;
    return false;
}

// Deletes one name per call, including the 0 a failed load registered, which OpenGL ignores.
TTextureManager::~TTextureManager() {
    for (GLuint& id : TextureIDs)
        glDeleteTextures(1, &id);
}

void TTextureManager::Register(GLuint textureID, const std::string& name) {
    // The size is tested before the push, so at most 65536 entries exist and every index, 0 to
    // 65535, fits the uint16_t AddTexture returns.
    if (TextureIDs.size() > 0xFFFF)
        throw std::length_error("texture manager: more than 65536 textures registered (" + name + ")");
    TextureIDs.push_back(textureID);
    Names.push_back(name);
    // The info is copied from LastTexture, so a registration must follow the load that filled it;
    // otherwise it records the previous texture's format and size.
    TTextureInfo info;
    info.Format = LastTexture.Format;
    info.Target = LastTexture.Target;
    info.ID = textureID;
    info.Width = LastTexture.Width;
    info.Height = LastTexture.Height;
    TextureInfos.push_back(info);
    // Assignment replaces the map entry, so a repeated name finds its newest index while the older
    // entries stay in the vectors.
    Index_[UpperCase(name)] = static_cast<int>(TextureIDs.size() - 1);
}

std::uint16_t TTextureManager::AddTexture(const std::string& fileName, const std::string& name,
                                          bool compress) {
    std::error_code ignored;
    // The existence test comes before the name lookup, so a missing file returns 0 even for a name
    // already registered.
    if (!std::filesystem::exists(fileName, ignored))
        return 0;
    if (!ExtensionSupported("GL_ARB_texture_compression"))
        compress = false;
    const int existing = IndexOf(name);
    if (existing >= 0)
        return static_cast<std::uint16_t>(existing);
    // The name is registered whatever the decoder makes of the file: a failed load keeps
    // texture 0, and the decoder has shown its message.
    GLuint texture = 0;
    LoadTextureFile(LastTexture, fileName, texture, compress, GL_LINEAR, GL_LINEAR_MIPMAP_LINEAR);
    Register(texture, name);
    return static_cast<std::uint16_t>(TextureIDs.size() - 1);
}

void TTextureManager::AddTextureByID(GLuint textureID, const std::string& name) {
    // Unlike AddTexture, this stores the capitalised name in Names as well.
    Register(textureID, UpperCase(name));
}

int TTextureManager::IndexOf(const std::string& name) const {
    const auto found = Index_.find(UpperCase(name));
    return found == Index_.end() ? -1 : found->second;
}

int TTextureManager::GetTextureInfo(const std::string& name, std::uint16_t kind) const {
    const int index = IndexOf(name);
    // -1 for the ID keeps an unknown name apart from a registered texture 0.
    if (index < 0)
        return kind == TextureInfoID ? -1 : 0;
    const TTextureInfo& info = TextureInfos[index];
    switch (kind) {
    case TextureInfoFormat:
        return static_cast<int>(info.Format);
    case TextureInfoWidth:
        return info.Width;
    case TextureInfoHeight:
        return info.Height;
    case TextureInfoID:
        return static_cast<int>(info.ID);
    default:
        return 0;
    }
}

void TTextureManager::BindTexture(const std::string& name, GLenum textureUnit) {
    int index = IndexOf(name);
    if (index < 0) {
        // Only the first dot cuts: "rock.png" retries "rock", and "a.b.png" retries "a".
        const std::size_t dot = name.find('.');
        if (dot == std::string::npos)
            return;
        index = IndexOf(name.substr(0, dot));
        if (index < 0)
            return;
    }
    glActiveTexture(textureUnit);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, TextureIDs[index]);
    // Only the exact format GL_RGBA turns the test on; a DDS entry records its internal format, so
    // even an RGBA DDS turns it off.
    if (TextureInfos[index].Format == GL_RGBA) {
        glEnable(GL_ALPHA_TEST);
        glAlphaFunc(GL_GREATER, 0.1f);
    } else {
        glDisable(GL_ALPHA_TEST);
    }
}

void TTextureManager::DrawTexture(const std::string& name, float x, float y, float z, float width,
                                  float height) {
    const int index = IndexOf(name);
    if (index < 0)
        return;
    // Always unit 0; the alpha test is left as it was and 2D texturing stays enabled.
    glActiveTexture(GL_TEXTURE0);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, TextureInfos[index].ID);
    glBegin(GL_QUADS);
    // The corners run top-left, bottom-left, bottom-right, top-right, counter-clockwise when y
    // grows upward.
    glTexCoord2f(0, 0);
    glVertex3f(x, y + height, z);
    glTexCoord2f(0, 1);
    glVertex3f(x, y, z);
    glTexCoord2f(1, 1);
    glVertex3f(x + width, y, z);
    glTexCoord2f(1, 0);
    glVertex3f(x + width, y + height, z);
    glEnd();
}
