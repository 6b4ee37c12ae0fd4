// The reference scene: the picture the demo's frame needs and nothing else, drawn the plainest
// way fixed-function GL allows, so that a benchmark can say how far the demo's frame is from
// what the GL driver itself needs on the same machine in the same run.
//
// A 1024 x 768 window; a textured sky sphere drawn first; a heightmap grid of 13,860 triangles
// (the demo draws about as many near the start) filling the lower part of the picture, from one
// display list, with two texture units (the terrain's colour, and the detail texture repeated 64
// times; both trilinear, GL_MODULATE), linear fog, one directional light and back-face culling;
// then the swap. The textures and heights come from the demo's package.
//
//   vorkatt-reference-scene [--frames N] [--package FILE] [--screenshot FILE.png]
// Prints "reference: frame median M ms p95 P ms over N frames" (the first 30 frames, where the
// driver compiles its code, are not counted).
#include "assets/BmpDecoder.h"
#include "assets/JpegDecoder.h"
#include "assets/TgaDecoder.h"
#include "assets/VirtualFileSystem.h"
#include "base/MemoryStream.h"
#include "platform/Screenshot.h"
#include "platform/Window.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glu.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int WarmUpFrames = 30;
// 70 x 99 cells of two triangles: 13,860 triangles.
constexpr int CellsAcross = 70, CellsAlong = 99;
constexpr float CellSize = 8.0f;       // units
constexpr float HeightPerLevel = 0.5f; // units per heightmap level
constexpr float DetailRepeats = 64.0f; // over the whole grid
constexpr float FogStart = 256.0f, FogEnd = 768.0f;
constexpr GLfloat FogColour[4] = {0.396078f, 0.568627f, 0.760784f, 0.0f};

TDecodedImage Decode(TVirtualFileSystem& package, const std::string& name) {
    TMemoryStream stream;
    if (!package.ExtractFile(name, stream))
        throw std::runtime_error(name + " is not in the package");
    const std::uint8_t* data = stream.Bytes.data();
    const std::size_t size = stream.Bytes.size();
    if (name.ends_with(".jpg"))
        return DecodeJPEG(data, size, name);
    if (name.ends_with(".tga"))
        return DecodeTGA(data, size, name);
    return DecodeBMP(data, size, name);
}

GLuint Upload(const TDecodedImage& image) {
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    const GLenum format = image.Layout == TPixelLayout::RGB    ? GL_RGB
                          : image.Layout == TPixelLayout::RGBA ? GL_RGBA
                                                               : GL_BGRA;
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    gluBuild2DMipmaps(GL_TEXTURE_2D, image.Layout == TPixelLayout::RGB ? GL_RGB : GL_RGBA, image.Width,
                      image.Height, format, GL_UNSIGNED_BYTE, image.Pixels.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    return texture;
}

// The heightmap's grey level at a grid vertex (the map's first channel, rows from the top).
float Height(const TDecodedImage& map, int x, int z) {
    const int column = std::clamp(x, 0, map.Width - 1), row = std::clamp(z, 0, map.Height - 1);
    const std::size_t at =
        (static_cast<std::size_t>(map.Height - 1 - row) * map.Width + column) * BytesPerPixel(map.Layout);
    return map.Pixels[at] * HeightPerLevel;
}

GLuint BuildTerrainList(const TDecodedImage& map) {
    const auto vertex = [&](int x, int z) {
        const float h = Height(map, x, z);
        // The normal from the neighbours' heights (central differences).
        const float dx = Height(map, x + 1, z) - Height(map, x - 1, z);
        const float dz = Height(map, x, z + 1) - Height(map, x, z - 1);
        const float nx = -dx, ny = 2.0f * CellSize, nz = -dz;
        const float length = std::sqrt(nx * nx + ny * ny + nz * nz);
        glNormal3f(nx / length, ny / length, nz / length);
        const float u = static_cast<float>(x) / CellsAcross, v = static_cast<float>(z) / CellsAlong;
        glMultiTexCoord2f(GL_TEXTURE0, u, 1.0f - v);
        glMultiTexCoord2f(GL_TEXTURE1, u * DetailRepeats, v * DetailRepeats);
        glVertex3f(static_cast<float>(x) * CellSize, h, static_cast<float>(z) * CellSize);
    };
    const GLuint list = glGenLists(1);
    glNewList(list, GL_COMPILE);
    glBegin(GL_TRIANGLES);
    for (int z = 0; z < CellsAlong; ++z)
        for (int x = 0; x < CellsAcross; ++x) {
            // Counter-clockwise seen from above.
            vertex(x, z), vertex(x, z + 1), vertex(x + 1, z);
            vertex(x + 1, z), vertex(x, z + 1), vertex(x + 1, z + 1);
        }
    glEnd();
    glEndList();
    return list;
}

GLuint BuildSkyList(GLuint texture) {
    GLUquadric* quadric = gluNewQuadric();
    gluQuadricTexture(quadric, GL_TRUE);
    const GLuint list = glGenLists(1);
    glNewList(list, GL_COMPILE);
    glBindTexture(GL_TEXTURE_2D, texture);
    glRotatef(-90.0f, 1.0f, 0.0f, 0.0f);
    gluSphere(quadric, 10.0, 16, 16);
    glEndList();
    gluDeleteQuadric(quadric);
    return list;
}

double Percentile(std::vector<double> values, double fraction) {
    std::sort(values.begin(), values.end());
    return values[static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1))];
}

} // namespace

int main(int argc, char** argv) {
    int frames = 600;
    std::string packagePath = std::string(VORKATT_BINARY_DIR) + "/run/vorkatt.dat", screenshot;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--frames")
            frames = std::max(1, std::atoi(argv[i + 1]));
        else if (option == "--package")
            packagePath = argv[i + 1];
        else if (option == "--screenshot")
            screenshot = argv[i + 1];
    }
    try {
        TWindowOptions options;
        options.Title = "Vorkatt reference scene";
        TPlatformWindow window(options);
        window.SetSwapInterval(0);
        TVirtualFileSystem package;
        package.OpenPackage(packagePath);
        const TDecodedImage heightmap = Decode(package, "hm256.bmp");
        glActiveTexture(GL_TEXTURE1);
        const GLuint detail = Upload(Decode(package, "detail.tga"));
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
        glActiveTexture(GL_TEXTURE0);
        const GLuint colour = Upload(Decode(package, "tankterrain.jpg"));
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
        const GLuint sky = Upload(Decode(package, "skysphere.jpg"));
        const GLuint terrainList = BuildTerrainList(heightmap);
        const GLuint skyList = BuildSkyList(sky);

        int width = 0, height = 0;
        window.ClientSize(width, height);
        glViewport(0, 0, width, height);
        glMatrixMode(GL_PROJECTION);
        gluPerspective(60.0, static_cast<double>(width) / std::max(height, 1), 1.0, 4096.0);
        glMatrixMode(GL_MODELVIEW);
        glEnable(GL_DEPTH_TEST);
        glEnable(GL_CULL_FACE);
        glFogfv(GL_FOG_COLOR, FogColour);
        glFogi(GL_FOG_MODE, GL_LINEAR);
        glFogf(GL_FOG_START, FogStart);
        glFogf(GL_FOG_END, FogEnd);
        const GLfloat light[4] = {0.3f, 1.0f, 0.2f, 0.0f}; // directional
        glEnable(GL_LIGHT0);

        std::vector<double> frameMs;
        for (int frame = 0; frame < frames + WarmUpFrames; ++frame) {
            const auto started = std::chrono::steady_clock::now();
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
            glLoadIdentity();
            // The sky first, turned with the camera only, behind everything.
            glRotatef(20.0f, 1.0f, 0.0f, 0.0f);
            glDisable(GL_LIGHTING);
            glDisable(GL_FOG);
            glDepthMask(GL_FALSE);
            glCullFace(GL_FRONT); // seen from inside
            glActiveTexture(GL_TEXTURE1);
            glDisable(GL_TEXTURE_2D);
            glActiveTexture(GL_TEXTURE0);
            glEnable(GL_TEXTURE_2D);
            glColor3f(1.0f, 1.0f, 1.0f);
            glPushMatrix();
            glCallList(skyList);
            glPopMatrix();
            glDepthMask(GL_TRUE);
            glCullFace(GL_BACK);

            // The camera above the grid, 60 units in from its near edge, looking along it.
            glTranslatef(-CellsAcross * CellSize / 2.0f, -140.0f, 60.0f);
            glLightfv(GL_LIGHT0, GL_POSITION, light);
            glEnable(GL_LIGHTING);
            glEnable(GL_FOG);
            glBindTexture(GL_TEXTURE_2D, colour);
            glActiveTexture(GL_TEXTURE1);
            glEnable(GL_TEXTURE_2D);
            glBindTexture(GL_TEXTURE_2D, detail);
            glActiveTexture(GL_TEXTURE0);
            glScalef(1.0f, 1.0f, -1.0f); // the grid runs away from the eye
            glFrontFace(GL_CW);          // the mirror turns its triangles
            glCallList(terrainList);
            glFrontFace(GL_CCW);
            if (frame + 1 == frames + WarmUpFrames && !screenshot.empty())
                WritePngFile(screenshot, ReadBackBuffer(width, height));
            window.SwapBuffers();
            if (frame >= WarmUpFrames)
                frameMs.push_back(
                    std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started)
                        .count());
        }
        std::printf("reference: frame median %.2f ms p95 %.2f ms over %d frames\n", Percentile(frameMs, 0.5),
                    Percentile(frameMs, 0.95), frames);
        glDeleteLists(terrainList, 1);
        glDeleteLists(skyList, 1);
        const GLuint textures[] = {detail, colour, sky};
        glDeleteTextures(3, textures);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "vorkatt-reference-scene: %s\n", error.what());
        return 1;
    }
    return 0;
}
