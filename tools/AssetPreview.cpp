// Fixed-function preview renderer.
#include "tools/AssetPreview.h"

#include "tools/DetailTextureGenerator.h"
#include "tools/ImageEncoders.h"
#include "tools/SkyTextureGenerator.h"
#include "tools/TankModelGenerator.h"
#include "tools/TankSkinGenerator.h"
#include "tools/TerrainTextureGenerator.h"
#include "tools/TrackTextureGenerator.h"

#define GL_GLEXT_PROTOTYPES
#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glu.h>

#include <cstring>
#include <stdexcept>

namespace {

// Copies the RGBA rows in the chosen order: with bottomRowFirst the image's last row becomes the
// texture's first row (t = 0). The texture is left bound to the active unit, and the caller
// deletes it.
GLuint Upload(const TImage& image, bool bottomRowFirst) {
    std::vector<std::uint8_t> rows(image.Pixels().size());
    // Four bytes per pixel, matching the RGBA layout glTexImage receives.
    const std::size_t rowBytes = static_cast<std::size_t>(image.Width()) * 4;
    for (int y = 0; y < image.Height(); ++y) {
        const int source = bottomRowFirst ? image.Height() - 1 - y : y;
        std::memcpy(&rows[y * rowBytes], &image.Pixels()[source * rowBytes], rowBytes);
    }
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // A mipmapped minification filter needs every level present; gluBuild2DMipmaps supplies them,
    // otherwise the texture would be incomplete.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    gluBuild2DMipmaps(GL_TEXTURE_2D, GL_RGBA8, image.Width(), image.Height(), GL_RGBA, GL_UNSIGNED_BYTE,
                      rows.data());
    return texture;
}

// Draws two triangles per grid cell, (HeightmapSize - 1) squared cells in all, centred so grid
// point HeightmapSize / 2 lands at x or z 0.
void DrawTerrain(const THeightmap& heightmap) {
    const float half = HeightmapSize / 2.0f;
    // Cell corners (0,0),(1,0),(0,1) then (1,0),(1,1),(0,1).
    const int offsets[6][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 0}, {1, 1}, {0, 1}};
    glBegin(GL_TRIANGLES);
    for (int gx = 0; gx < HeightmapSize - 1; ++gx)
        for (int gz = 0; gz < HeightmapSize - 1; ++gz)
            for (const auto& offset : offsets) {
                const int px = gx + offset[0], pz = gz + offset[1];
                const float u = static_cast<float>(px) / HeightmapSize,
                            v = 1.0f - static_cast<float>(pz) / HeightmapSize;
                // 1 - v equals pz / HeightmapSize, so the terrain texture's t grows with z; with
                // the bottom-first upload, grid row pz reads image rows counted from the bottom.
                glMultiTexCoord2f(GL_TEXTURE0, u, 1.0f - v);
                // The detail texture repeats 64 times across the map on unit 1.
                glMultiTexCoord2f(GL_TEXTURE1, 64.0f * u, 64.0f * v);
                glVertex3f((px - half) * TerrainGridSpacing, heightmap.GridHeight(px, pz),
                           (pz - half) * TerrainGridSpacing);
            }
    glEnd();
}

// Scales the model as it is loaded and mirrors x; mirroring flips the triangles' winding, and
// walking the corners from 2 down to 0 flips it back.
void DrawTank(const TModel& tank, GLuint skin, GLuint track) {
    glPushMatrix();
    glScalef(TankModelScale, TankModelScale, TankModelScale);
    for (const TModelMesh& mesh : tank.Meshes) {
        // Takes the first material, so every mesh needs at least one.
        const bool isTrack = mesh.Materials.front().TextureFile == TankTrackTextureFile;
        glBindTexture(GL_TEXTURE_2D, isTrack ? track : skin);
        glBegin(GL_TRIANGLES);
        for (const TTriangleCorners& face : mesh.Faces)
            for (int k = 2; k >= 0; --k) {
                const auto& uv = mesh.TexCoords[face[k]];
                const TVector3f& p = mesh.Vertices[face[k]];
                // The skin is uploaded top row first, hence 1 - v; adding 1 to u samples the same
                // texel under the default repeat wrap.
                glTexCoord2f(1.0f + uv[0], 1.0f - uv[1]);
                glVertex3f(-p.x, p.y, p.z);
            }
        glEnd();
    }
    glPopMatrix();
}

} // namespace

// Skin and track go through the same DXT round trip as their package files, so the preview shows
// decoded pixels.
TPreviewScene GeneratePreviewScene() {
    TPreviewScene scene;
    scene.Tank = GenerateTankModel();
    scene.Skin = DxtRoundTrip(GenerateTankSkin(), EDxtFormat::Dxt1);
    scene.Track = DxtRoundTrip(GenerateTrackTexture(), EDxtFormat::Dxt5);
    scene.Heightmap = GenerateHeightmap();
    scene.Terrain = GenerateTerrainTexture(scene.Heightmap);
    scene.Detail = GenerateDetailTexture();
    scene.Sky = GenerateSkyTexture();
    return scene;
}

// The ground height minus TankGroundRunY: with a height of 12 and a run of -4, y is 16, and the
// ground run (y + run) sits at 12.
TVector3f RestingTankPosition(const THeightmap& heightmap) {
    return {TankStartX, SampleGround(heightmap, TankStartX, TankStartZ).Height - TankGroundRunY, TankStartZ};
}

// Needs a current GL context. Draws sky, tank and terrain in that order, reads the pixels back,
// then deletes everything it made.
TImage RenderPreview(const TPreviewScene& scene, const TPreviewView& view) {
    // Drawn into a frame buffer object of its own, so the picture does not depend on the
    // window's size or visibility.
    GLuint frameBuffer = 0, renderBuffers[2] = {0, 0};
    glGenFramebuffers(1, &frameBuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, frameBuffer);
    glGenRenderbuffers(2, renderBuffers);
    glBindRenderbuffer(GL_RENDERBUFFER, renderBuffers[0]);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, view.Width, view.Height);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, renderBuffers[0]);
    glBindRenderbuffer(GL_RENDERBUFFER, renderBuffers[1]);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, view.Width, view.Height);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, renderBuffers[1]);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
        throw std::runtime_error("preview: cannot render into a frame buffer object");

    glViewport(0, 0, view.Width, view.Height);
    glClearColor(0.55f, 0.6f, 0.65f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    glDisable(GL_LIGHTING);
    glDisable(GL_CULL_FACE);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(60.0, static_cast<double>(view.Width) / view.Height, 1.0, 4096.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();

    const GLuint skin = Upload(scene.Skin, false), track = Upload(scene.Track, false);
    GLuint terrain = 0, detail = 0, sky = 0;
    if (view.Terrain) {
        terrain = Upload(scene.Terrain, true);
        detail = Upload(scene.Detail, true);
        sky = Upload(scene.Sky, true);
        // Sky sphere around the eye, turned with the camera only.
        glPushMatrix();
        // Only the camera's rotation is applied, with no translation, so the sky stays centred on
        // the eye.
        glRotatef(view.Pitch, 1, 0, 0);
        glRotatef(view.Yaw, 0, 1, 0);
        // With depth writes off, the radius 10 sphere does not hide the tank or terrain drawn
        // after it.
        glDepthMask(GL_FALSE);
        glEnable(GL_TEXTURE_2D);
        glBindTexture(GL_TEXTURE_2D, sky);
        glColor3f(1, 1, 1);
        // gluSphere's poles lie on z; this turns them onto the y axis.
        glRotatef(-90, 1, 0, 0);
        GLUquadric* quadric = gluNewQuadric();
        gluQuadricTexture(quadric, GL_TRUE);
        gluSphere(quadric, 10.0, 16, 16);
        gluDeleteQuadric(quadric);
        glDepthMask(GL_TRUE);
        glPopMatrix();
    }

    // Orbits the camera around the tank: back by Distance, then pitch and yaw about the tank's
    // position.
    glTranslatef(0, 0, -view.Distance);
    glRotatef(view.Pitch, 1, 0, 0);
    glRotatef(view.Yaw, 0, 1, 0);
    glTranslatef(-view.TankPosition.x, -view.TankPosition.y, -view.TankPosition.z);

    glEnable(GL_TEXTURE_2D);
    glColor3f(1, 1, 1);
    glPushMatrix();
    glTranslatef(view.TankPosition.x, view.TankPosition.y, view.TankPosition.z);
    DrawTank(scene.Tank, skin, track);
    glPopMatrix();

    if (view.Terrain) {
        // The sky texture's horizon colour, so far terrain fades into the sky.
        const float fogColor[4] = {101 / 255.0f, 145 / 255.0f, 194 / 255.0f, 0};
        // The fog parameters are set either way, but only used when view.Fog is true.
        if (view.Fog)
            glEnable(GL_FOG);
        glFogfv(GL_FOG_COLOR, fogColor);
        glFogi(GL_FOG_MODE, GL_LINEAR);
        glFogf(GL_FOG_START, 256.0f);
        glFogf(GL_FOG_END, 768.0f);
        // Unit 1 multiplies the detail texture over the terrain colour from unit 0.
        glActiveTexture(GL_TEXTURE1);
        glEnable(GL_TEXTURE_2D);
        glBindTexture(GL_TEXTURE_2D, detail);
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, terrain);
        DrawTerrain(scene.Heightmap);
        // Restores a single texture unit and no fog for the next render.
        glActiveTexture(GL_TEXTURE1);
        glDisable(GL_TEXTURE_2D);
        glActiveTexture(GL_TEXTURE0);
        glDisable(GL_FOG);
    }

    TImage picture(view.Width, view.Height);
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(view.Width) * view.Height * 4);
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    // glReadPixels returns the bottom row first; the copy below flips it so row 0 is the top.
    glReadPixels(0, 0, view.Width, view.Height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    const std::size_t rowBytes = static_cast<std::size_t>(view.Width) * 4;
    for (int y = 0; y < view.Height; ++y)
        std::memcpy(&picture.Pixels()[y * rowBytes], &pixels[(view.Height - 1 - y) * rowBytes], rowBytes);
    // The alpha read back is replaced with full opacity.
    for (std::size_t i = 3; i < picture.Pixels().size(); i += 4)
        picture.Pixels()[i] = 255;

    // Names still 0 (no terrain drawn) are skipped.
    const GLuint textures[] = {skin, track, terrain, detail, sky};
    for (GLuint texture : textures)
        if (texture)
            glDeleteTextures(1, &texture);
    // The default frame buffer is bound again before its own objects are deleted.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteRenderbuffers(2, renderBuffers);
    glDeleteFramebuffers(1, &frameBuffer);
    return picture;
}
