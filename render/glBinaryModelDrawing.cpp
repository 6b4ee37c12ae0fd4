// Model textures, materials and immediate-mode drawing.
#include "render/glBinaryModelDrawing.h"

#include "assets/VirtualFileSystem.h"
#include "base/DebugOutput.h"
#include "render/glTextureManager.h"
#include "render/glTextures.h"

#include <GL/gl.h>
#include <GL/glext.h>

namespace {

// A name counts as registered when the manager's IndexOf gives a non-negative index; the skin
// search and ResolveMaterialTextures both go by this test.
bool Registered(const TTextureManager& manager, const std::string& name) {
    return manager.IndexOf(name) >= 0;
}

} // namespace

void RegisterModelTextures(TGLBinaryModel& model, TTextureManager& manager, TVirtualFileSystem* package,
                           const std::string& texturePath) {
    // Without a package this is false and loads nothing; its result matters only in the skin loop,
    // where a failed load ends the search.
    auto load = [&](const std::string& baseName) {
        return package != nullptr && LoadTexture(*package, texturePath + baseName, manager, false);
    };
    for (const std::string& file : model.TextureFiles) {
        const std::string baseName = TextureBaseName(file);
        // A base name already registered is not loaded again, so a texture shared by several files
        // is loaded once.
        if (!Registered(manager, baseName))
            load(baseName);
        DebugOutput(baseName);
        // Skin variants: "unit_tank_heavy_skin0" brings unit_tank_heavy_skin1, _skin2, ... up to
        // the first that is neither registered nor found.
        const std::size_t skin = baseName.find("_skin");
        if (skin == std::string::npos)
            continue;
        // The stem keeps everything up to the underscore before "skin": for "a_skin0", find gives
        // 1, substr(0, 2) is "a_", and the stem is "a_skin".
        const std::string stem = baseName.substr(0, skin + 1) + "skin";
        // Counting starts at 1 and stops at the first number that is neither registered nor
        // loadable, so variants after a gap are never looked for.
        for (int n = 1;; ++n) {
            const std::string candidate = stem + std::to_string(n);
            if (!Registered(manager, candidate) && !load(candidate))
                break;
        }
    }
}

void ResolveMaterialTextures(TGLBinaryModel& model, const TTextureManager& manager) {
    for (TGLBinaryMesh& mesh : model.Meshes) {
        mesh.HasSkins = false;
        for (TGLBinaryMeshMaterial& material : mesh.Materials) {
            // Apply compares this format with RGBA and the DXT formats to decide on alpha testing
            // and culling.
            material.TextureFormat =
                static_cast<std::uint32_t>(manager.GetTextureInfo(material.TextureName, TextureInfoFormat));
            const int id = manager.GetTextureInfo(material.TextureName, TextureInfoID);
            // An unknown name gives -1, stored as 0, which Apply takes as no texture.
            material.Texture = id == -1 ? 0 : static_cast<std::uint32_t>(id);
            const std::string& name = material.TextureName;
            // The last character is replaced by "1": "a_skin0" counts as skinned only if "a_skin1"
            // is registered. The substr runs only after "_skin" was found, so the name is never
            // empty there.
            material.HasSkin = name.find("_skin") != std::string::npos &&
                               Registered(manager, name.substr(0, name.size() - 1) + "1");
            if (material.HasSkin)
                mesh.HasSkins = true;
        }
    }
}

void Apply(const TGLBinaryMeshMaterial& material) {
    const GLfloat colour[4] = {material.Color.x, material.Color.y, material.Color.z, material.Opacity};
    const GLfloat specular[4] = {material.Specular.x, material.Specular.y, material.Specular.z, 1.0f};
    const GLfloat emission[4] = {material.Emission.x, material.Emission.y, material.Emission.z, 1.0f};
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, colour);
    glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, colour);
    glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, specular);
    glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, emission);
    // Translucent materials turn lighting off and blending on; nothing here turns them back.
    if (material.Opacity < 1.0f) {
        glDisable(GL_LIGHTING);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    }
    // Without a texture only texturing is switched off; alpha test and culling stay as the
    // previous material left them.
    if (material.Texture == 0) {
        glDisable(GL_TEXTURE_2D);
        return;
    }
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, material.Texture);
    // Formats with alpha discard texels of alpha 0.1 or less, blend, and draw both sides; the
    // others cull and drop the alpha test but leave blending as it was.
    if (material.TextureFormat == GL_RGBA || material.TextureFormat == GL_COMPRESSED_RGBA_S3TC_DXT1_EXT ||
        material.TextureFormat == GL_COMPRESSED_RGBA_S3TC_DXT3_EXT ||
        material.TextureFormat == GL_COMPRESSED_RGBA_S3TC_DXT5_EXT) {
        glEnable(GL_ALPHA_TEST);
        glAlphaFunc(GL_GREATER, 0.1f);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glDisable(GL_CULL_FACE);
    } else {
        glEnable(GL_CULL_FACE);
        glDisable(GL_ALPHA_TEST);
    }
}

void PlaceMesh(const TGLBinaryMesh& mesh) {
    // The texture matrix is set first and the mode switched back before the push, so glPushMatrix
    // saves the model-view stack.
    glMatrixMode(GL_TEXTURE);
    glLoadIdentity();
    glRotatef(mesh.TexRotation.x, 1, 0, 0);
    glRotatef(mesh.TexRotation.y, 0, 1, 0);
    glRotatef(mesh.TexRotation.z, 0, 0, 1);
    glTranslatef(mesh.TexOffset.x, mesh.TexOffset.y, mesh.TexOffset.z);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glTranslatef(mesh.Offset.x, mesh.Offset.y, mesh.Offset.z);
    glRotatef(mesh.Rotation.x, 1, 0, 0);
    glRotatef(mesh.Rotation.y, 0, 1, 0);
    glRotatef(mesh.Rotation.z, 0, 0, 1);
}

// Must follow PlaceMesh: pops its one push and resets the texture matrix so the next mesh does not
// inherit it.
void UnplaceMesh() {
    glPopMatrix();
    glMatrixMode(GL_TEXTURE);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
}

void DrawFaces(TGLBinaryMesh& mesh) {
    if (mesh.Materials.empty())
        return; // nothing to draw with (the reader refuses faces without materials)
    const std::int32_t last = static_cast<std::int32_t>(mesh.Materials.size()) - 1;
    std::int32_t current = -1; // none yet
    for (std::size_t f = 0; f < mesh.Faces.size(); ++f) {
        std::int32_t m = mesh.FaceMaterials[f];
        if (m != current) {
            if (current != -1)
                glEnd(); // a material changes state, which GL takes only between batches
            // The clamp is written back, so later draws see the fixed index: with 3 materials,
            // index 7 becomes 2.
            if (m > last) {
                mesh.FaceMaterials[f] = last;
                m = last;
            }
            if (mesh.Materials[m].Opacity < 1.0f)
                glDisable(GL_LIGHTING);
            Apply(mesh.Materials[m]);
            current = m;
            glBegin(GL_TRIANGLES);
        }
        // Mirroring x flips each triangle's winding; sending corners 2, 1, 0 flips it back.
        for (int k = 2; k >= 0; --k) {
            const TVector3f& n = mesh.Normals[mesh.FaceNormals[f][k]];
            glNormal3f(n.x, n.y, n.z);
            const std::int32_t vertex = mesh.Faces[f][k];
            if (!mesh.TexCoords.empty()) {
                const TTexCoord2f& t = mesh.TexCoords[vertex];
                // The loop relies on GL_TEXTURE0 to GL_TEXTURE3 being consecutive values. (u, v) =
                // (0.25, 0.75) gives (1.25, 0.25).
                for (GLenum unit = GL_TEXTURE0; unit <= GL_TEXTURE3; ++unit)
                    glMultiTexCoord2f(unit, 1.0f + t.u, 1.0f - t.v);
            }
            const TVector3f& v = mesh.Vertices[vertex];
            glVertex3f(-v.x, v.y, v.z);
        }
    }
    // Only a batch that was opened is closed; a mesh without faces sends no glBegin.
    if (current != -1)
        glEnd();
}

void Draw(TGLBinaryMesh& mesh) {
    // Skipping here also skips PlaceMesh, so no matrix is pushed without its pop.
    if (mesh.Materials.empty())
        return;
    PlaceMesh(mesh);
    DrawFaces(mesh);
    UnplaceMesh();
}

TGLDisplayList CompileMeshes(TGLBinaryModel& model, bool (*ofClass)(const TGLBinaryMesh&)) {
    // With GL_COMPILE the calls are recorded, Apply's state changes included, not drawn now.
    TGLDisplayList list(glGenLists(1));
    glNewList(list.Name(), GL_COMPILE);
    for (TGLBinaryMesh& mesh : model.Meshes)
        if (ofClass == nullptr || ofClass(mesh))
            Draw(mesh);
    glEndList();
    return list;
}

void LoadModelTextures(TGLBinaryModel& model, TTextureManager& manager, TVirtualFileSystem* package,
                       const std::string& texturePath) {
    // Resolution reads the manager after registration, so textures loaded here are found.
    RegisterModelTextures(model, manager, package, texturePath);
    ResolveMaterialTextures(model, manager);
}
