// Binary models in OpenGL: texture registration with skin variants, and what Draw and Apply
// send to OpenGL (captured in feedback mode).
#include "render/glBinaryModelDrawing.h"

#include "assets/TaggedValues.h"
#include "assets/VirtualFileSystem.h"
#include "render/glTextureManager.h"
#include "support/AssetFiles.h"
#include "support/GLTestContext.h"

#include <GL/glext.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace {

class ModelTexturesTest : public GLTestContext {
protected:
    void SetUp() override {
        GLTestContext::SetUp();
        Folder = std::make_unique<TScratchFolder>(true);
        Manager = std::make_unique<TTextureManager>();
    }
    void TearDown() override {
        Manager.reset();
        Folder.reset();
        GLTestContext::TearDown();
    }
    // The model read from the bytes with its textures loaded, as the tank's drawing loads them.
    TGLBinaryModel LoadedWithTextures(const TBytes& bytes) {
        TGLBinaryModel model;
        TMemoryStream stream(bytes);
        model.LoadFromStream(stream, 1.0f, "tank.3df");
        LoadModelTextures(model, *Manager, &Package, TexturePath);
        return model;
    }
    TBytes Png(const std::string& colour) {
        EXPECT_TRUE(Convert("-size 2x2 xc:" + colour + " x.png"));
        const TBytes bytes = FileContents("x.png");
        std::filesystem::remove("x.png");
        return bytes;
    }

    std::unique_ptr<TScratchFolder> Folder;
    std::unique_ptr<TTextureManager> Manager;
    TVirtualFileSystem Package;
    std::string TexturePath; // where the models' textures are looked for first
};

} // namespace

TEST_F(ModelTexturesTest, SkinVariantsAreRegisteredUntilOneIsMissing) {
    Folder->Write("vorkatt.dat", BuildPackage({{"unit_tank_heavy_skin0", ".png", "", Png("red")},
                                               {"unit_tank_heavy_skin1", ".png", "", Png("green")},
                                               {"unit_tank_heavy_skin2", ".png", "", Png("blue")},
                                               {"unit_tank_heavy_skin4", ".png", "", Png("white")}}));
    Package.OpenPackage("vorkatt.dat");
    TTestMesh hull = Triangle("hull");
    hull.Materials[0].Texture = "models\\unit_tank_heavy_skin0.dds";
    setenv("VORKATT_DEBUG", "1", 1);
    testing::internal::CaptureStderr();
    // The texture list names the skin with a folder, as the format allows.
    const TGLBinaryModel model =
        LoadedWithTextures(BuildModel({"textures/unit_tank_heavy_skin0.dds"}, {hull}));
    const std::string debug = testing::internal::GetCapturedStderr();
    unsetenv("VORKATT_DEBUG");
    EXPECT_EQ(debug, "unit_tank_heavy_skin0\n");
    EXPECT_EQ(Manager->Names, (std::vector<std::string>{"UNIT_TANK_HEAVY_SKIN0", "UNIT_TANK_HEAVY_SKIN1",
                                                        "UNIT_TANK_HEAVY_SKIN2"}));
    const TGLBinaryMeshMaterial& material = model.Meshes[0].Materials[0];
    EXPECT_EQ(material.Texture, Manager->TextureIDs[0]);
    EXPECT_EQ(material.TextureFormat, static_cast<std::uint32_t>(GL_RGBA));
    EXPECT_TRUE(material.HasSkin);
    EXPECT_TRUE(model.Meshes[0].HasSkins);
}

TEST_F(ModelTexturesTest, RegisteredTexturesAreNotLoadedAgainAndTheFolderIsForLooseFiles) {
    Folder->Write("vorkatt.dat",
                  BuildPackage({{"track", ".png", "", Png("red")}, {"gear", ".png", "", Png("red")}}));
    Package.OpenPackage("vorkatt.dat");
    Manager->AddTextureByID(0, "track");
    ASSERT_TRUE(Convert("-size 4x4 xc:gray wheel.png"));
    TexturePath = Folder->Path.string() + "/";
    TTestMesh mesh = Triangle("wheel");
    mesh.Materials[0].Texture = "wheel.png";
    const TGLBinaryModel model =
        LoadedWithTextures(BuildModel({"track.png", "gear.png", "wheel.png"}, {mesh}));
    // track: registered already; gear: only in the package, which has no such folder; wheel: loose.
    EXPECT_EQ(Manager->Names, (std::vector<std::string>{"TRACK", "wheel"}));
    EXPECT_EQ(model.Meshes[0].Materials[0].Texture, Manager->TextureIDs[1]);
    EXPECT_FALSE(model.Meshes[0].Materials[0].HasSkin);
}

namespace {

// One vertex of GL_3D_COLOR_TEXTURE feedback: window x, y, z; colour; texture s, t, r, q.
struct TFeedbackVertex {
    float X, Y, Z, Colour[4], S, T, R, Q;
};

class ModelDrawTest : public GLTestContext {
protected:
    // Draws the mesh in feedback mode under identity matrices and returns its triangles' vertices.
    std::vector<TFeedbackVertex> Feedback(TGLBinaryMesh& mesh) {
        std::vector<GLfloat> buffer(4096);
        glViewport(0, 0, 64, 64);
        glFeedbackBuffer(static_cast<GLsizei>(buffer.size()), GL_3D_COLOR_TEXTURE, buffer.data());
        glRenderMode(GL_FEEDBACK);
        Draw(mesh);
        const GLint used = glRenderMode(GL_RENDER);
        std::vector<TFeedbackVertex> vertices;
        for (GLint i = 0; i < used;) {
            EXPECT_EQ(buffer[i], GL_POLYGON_TOKEN);
            const int count = static_cast<int>(buffer[i + 1]);
            i += 2;
            for (int k = 0; k < count; ++k, i += 11) {
                TFeedbackVertex v;
                std::memcpy(&v, &buffer[i], sizeof v);
                vertices.push_back(v);
            }
        }
        return vertices;
    }
    // Window x of an object-space x under the identity matrices and a 64-pixel viewport.
    static float WindowX(float x) { return (x + 1) * 32; }
};

} // namespace

TEST_F(ModelDrawTest, DrawMirrorsXKeepsTheWindingAndOffsetsTextureCoordinates) {
    TTestMesh source = Triangle("wheel");
    source.Vertices = {{0.5f, 0, 0}, {0, 0.5f, 0}, {0, 0, 0}};
    source.TexCoords = {{0.1f, 0.2f}, {0.3f, 0.4f}, {0.5f, 0.6f}};
    const TBytes bytes = BuildModel({}, {source});
    TGLBinaryModel model;
    model.ReadFromBytes(bytes.data(), bytes.size(), "wheel.3df");
    TGLBinaryMesh& mesh = model.Meshes[0];
    mesh.Offset = {0.25f, 0, 0};
    mesh.TexOffset.x = 0.25f; // set on the texture matrix, which feedback does not apply

    const std::vector<TFeedbackVertex> vertices = Feedback(mesh);
    ASSERT_EQ(vertices.size(), 3u);
    // Corners last to first, x negated, then moved by Offset.
    const int order[3] = {2, 1, 0};
    for (int k = 0; k < 3; ++k) {
        const TVector3f& v = source.Vertices[order[k]];
        EXPECT_NEAR(vertices[k].X, WindowX(-v.x + 0.25f), 1e-3) << k;
        EXPECT_NEAR(vertices[k].Y, WindowX(v.y), 1e-3) << k;
        EXPECT_NEAR(vertices[k].S, 1 + source.TexCoords[order[k]][0], 1e-5) << k;
        EXPECT_NEAR(vertices[k].T, 1 - source.TexCoords[order[k]][1], 1e-5) << k;
    }
    // Mirrored and sent last corner first, a counter-clockwise triangle stays counter-clockwise.
    const float area = (vertices[1].X - vertices[0].X) * (vertices[2].Y - vertices[0].Y) -
                       (vertices[2].X - vertices[0].X) * (vertices[1].Y - vertices[0].Y);
    EXPECT_GT(area, 0);
    // Afterwards the texture matrix is the identity again and the model-view matrix is current.
    GLint matrixMode = 0;
    glGetIntegerv(GL_MATRIX_MODE, &matrixMode);
    EXPECT_EQ(matrixMode, GL_MODELVIEW);
    GLfloat textureMatrix[16];
    glGetFloatv(GL_TEXTURE_MATRIX, textureMatrix);
    EXPECT_FLOAT_EQ(textureMatrix[12], 0.0f);
}

TEST_F(ModelDrawTest, MaterialBeyondTheLastIsClampedAndTranslucencyTurnsLightingOff) {
    TTestMesh source = Triangle("track");
    source.Vertices = {{0.5f, 0, 0}, {0, 0.5f, 0}, {0, 0, 0}};
    source.Materials = {TTestMaterial{}, TTestMaterial{{0.2f, 0.4f, 0.6f, 0, 0.5f, 0, 0, 0, 0, 0, 0}, ""}};
    source.FaceMaterials = {7};
    const TBytes bytes = BuildModel({}, {source});
    TGLBinaryModel model;
    model.ReadFromBytes(bytes.data(), bytes.size(), "track.3df");
    glEnable(GL_LIGHTING);
    Feedback(model.Meshes[0]);
    EXPECT_EQ(model.Meshes[0].FaceMaterials[0], 1);
    GLfloat diffuse[4] = {};
    glGetMaterialfv(GL_FRONT, GL_DIFFUSE, diffuse);
    EXPECT_FLOAT_EQ(diffuse[1], 0.4f);
    EXPECT_FLOAT_EQ(diffuse[3], 0.5f);
    EXPECT_FALSE(glIsEnabled(GL_LIGHTING));
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
}

TEST_F(ModelDrawTest, ApplySetsAlphaTestAndCullingByTextureFormat) {
    GLuint texture = 0;
    glGenTextures(1, &texture);
    TGLBinaryMeshMaterial material;
    material.Texture = texture;
    struct Case {
        GLenum format;
        bool alphaTest;
    };
    const Case cases[] = {{GL_RGBA, true},
                          {GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, true},
                          {GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, true},
                          {GL_RGB, false}};
    for (const Case& c : cases) {
        material.TextureFormat = c.format;
        Apply(material);
        EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
        EXPECT_EQ(glIsEnabled(GL_ALPHA_TEST), c.alphaTest) << c.format;
        EXPECT_EQ(glIsEnabled(GL_CULL_FACE), !c.alphaTest) << c.format;
    }
    material.Texture = 0;
    Apply(material);
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    glDeleteTextures(1, &texture);
}
