// Binary models: every block read and scaled, the look-up by name, every malformed count and
// index, texture registration with skin variants, and what Draw and Apply send to OpenGL
// (captured in feedback mode).
#include "assets/glBinaryModel.h"

#include "assets/TaggedValues.h"
#include "assets/VirtualFileSystem.h"
#include "assets/glTextureManager.h"
#include "support/AssetFiles.h"
#include "support/GLTestContext.h"

#include <GL/glext.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace {

TTestMesh Triangle(const std::string& name) {
    TTestMesh mesh;
    mesh.Name = name;
    mesh.Vertices = {{10, 20, 30}, {-10, 0, 5}, {0, -4, 0}};
    mesh.Faces = {{0, 1, 2}};
    return mesh;
}

TGLBinaryModel Loaded(const TBytes& bytes, float scale = 1.0f) {
    TGLBinaryModel model;
    TMemoryStream stream(bytes);
    model.LoadFromStream(stream, scale, "tank.3df");
    EXPECT_EQ(stream.Position, bytes.size());
    return model;
}

} // namespace

TEST(BinaryModel, ReadsEveryBlockAndScalesPositions) {
    TTestMesh hull = CubeMesh("Hull", {-1, -2, -3}, {1, 2, 3}, false);
    hull.Materials = {TTestMaterial{{0.1f, 0.2f, 0.3f, 9, 0.5f, 0.6f, 0.7f, 0.8f, 0.01f, 0.02f, 0.03f},
                                    "data\\tex\\hull_trans.tga"},
                      TTestMaterial{{1, 1, 1, 0, 1, 0, 0, 0, 0, 0, 0}, "textures/track.dds"}};
    hull.Normals = {{0, 1, 0}, {1, 0, 0}};
    hull.FaceNormals.assign(hull.Faces.size(), {1, 0, 1});
    for (std::size_t i = 0; i < hull.Vertices.size(); ++i)
        hull.TexCoords.push_back({0.1f * i, 0.2f});
    hull.FaceMaterials.assign(hull.Faces.size(), 1);
    hull.FaceMaterials[0] = 0;
    hull.Matrix[12] = 50;
    hull.Matrix[13] = -20;
    hull.Matrix[14] = 10;
    const TGLBinaryModel model = Loaded(BuildModel({"a.png", "dir/b.jpg"}, {hull, Triangle("turret")}), 0.1f);

    EXPECT_EQ(model.TextureFiles, (std::vector<std::string>{"a.png", "dir/b.jpg"}));
    ASSERT_EQ(model.Meshes.size(), 2u);
    const TGLBinaryMesh& mesh = model.Meshes[0];
    EXPECT_EQ(mesh.Name, "Hull");
    ASSERT_EQ(mesh.Vertices.size(), 8u);
    EXPECT_FLOAT_EQ(mesh.Vertices[7].z, 0.3f);
    EXPECT_FLOAT_EQ(mesh.BoxMin.y, -0.2f);
    EXPECT_FLOAT_EQ(mesh.BoxMax.x, 0.1f);
    EXPECT_FLOAT_EQ(mesh.Matrix[12], 5.0f);
    EXPECT_FLOAT_EQ(mesh.Matrix[13], -2.0f);
    EXPECT_FLOAT_EQ(mesh.Matrix[0], 1.0f);
    EXPECT_FLOAT_EQ(mesh.Normals[1].x, 1.0f); // normals are not scaled
    EXPECT_EQ(mesh.Faces, (std::vector<TFaceIndices>(hull.Faces.begin(), hull.Faces.end())));
    EXPECT_EQ(mesh.FaceNormals[3], (TFaceIndices{1, 0, 1}));
    EXPECT_FLOAT_EQ(mesh.TexCoords[5].u, 0.5f);
    EXPECT_EQ(mesh.FaceMaterials[0], 0);
    EXPECT_EQ(mesh.FaceMaterials[1], 1);

    const TGLBinaryMeshMaterial& material = mesh.Materials[0];
    EXPECT_FLOAT_EQ(material.Color.y, 0.2f);
    EXPECT_FLOAT_EQ(material.Unused, 9.0f);
    EXPECT_FLOAT_EQ(material.Opacity, 0.5f);
    EXPECT_FLOAT_EQ(material.Specular.z, 0.8f);
    EXPECT_FLOAT_EQ(material.Emission.x, 0.01f);
    EXPECT_EQ(material.TextureName, "hull_trans");
    EXPECT_EQ(mesh.Materials[1].TextureName, "track");
    EXPECT_EQ(material.Texture, 0u);
    EXPECT_TRUE(mesh.HasTransparency);
    EXPECT_FALSE(model.Meshes[1].HasTransparency);

    // With Scale 0.1 the vertex (10, 20, 30) is stored as (1, 2, 3).
    EXPECT_FLOAT_EQ(model.Meshes[1].Vertices[0].x, 1.0f);
    EXPECT_FLOAT_EQ(model.Meshes[1].Vertices[0].y, 2.0f);
    EXPECT_FLOAT_EQ(model.Meshes[1].Vertices[0].z, 3.0f);
}

TEST(BinaryModel, MeshesByNameAndCentring) {
    TGLBinaryModel model =
        Loaded(BuildModel({}, {Triangle("hull"), Triangle("track_left"), Triangle("TRACK_LEFT")}));
    EXPECT_EQ(&model.GetMeshByName("TRACK_LEFT"), &model.Meshes[1]);
    try {
        model.GetMeshByName("track_Right");
        ADD_FAILURE() << "found a mesh that is not there";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(),
                     "TGLBinaryModel->GetMeshByName->Mesh \"track_Right\" not in found in file!");
    }

    TGLBinaryMesh& wheel = model.Meshes[0];
    wheel.CenterVertices(); // box (-10, -4, 0) .. (10, 20, 30): centre (0, 8, 15)
    EXPECT_FLOAT_EQ(wheel.Vertices[0].y, 12.0f);
    EXPECT_FLOAT_EQ(wheel.Vertices[1].z, -10.0f);
    EXPECT_FLOAT_EQ(wheel.BoxMax.y, 20.0f); // the box stays
}

TEST(BinaryModel, MalformedCountsAndIndicesAreReadErrors) {
    struct Case {
        const char* what;
        TBytes bytes;
        const char* message;
    };
    auto with = [](void (*change)(TTestMesh&)) {
        TTestMesh mesh = CubeMesh("box", {0, 0, 0}, {1, 1, 1}, false);
        mesh.Materials.push_back(TTestMaterial{});
        change(mesh);
        return BuildModel({"skin.png"}, {mesh});
    };
    const TBytes good = with([](TTestMesh&) {});
    TTaggedWriter negativeMeshes;
    negativeMeshes.WriteInteger(0);
    negativeMeshes.WriteInteger(-2);
    TTaggedWriter manyTextures;
    manyTextures.WriteInteger(2000000000);

    const Case cases[] = {
        {"negative mesh count", negativeMeshes.Bytes(), "mesh count -2 at byte 2 is negative"},
        {"more meshes than data",
         [&] {
             TBytes b = good;
             b[13] = 2; // the mesh count follows the texture list: 02 01, 06 08 "skin.png", 02 01
             return b;
         }(),
         "after 1 of 2 meshes"},
        {"texture names missing", manyTextures.Bytes(), "expected a string"},
        {"no vertices", with([](TTestMesh& m) { m.CountOverrides["vertices"] = 0; }), "vertex count 0"},
        {"vertices beyond the data", with([](TTestMesh& m) { m.CountOverrides["vertices"] = 100000000; }),
         "100000000 vertices at byte"},
        {"vertex index too large", with([](TTestMesh& m) { m.Faces[3][1] = 8; }), "face 3 uses vertex 8"},
        {"negative vertex index", with([](TTestMesh& m) { m.Faces[0][0] = -1; }), "face 0 uses vertex -1"},
        {"face-normal count differs", with([](TTestMesh& m) { m.CountOverrides["face-normals"] = 11; }),
         "face-normal count 11"},
        {"normal index too large", with([](TTestMesh& m) {
             m.FaceNormals.assign(12, {0, 0, 1});
         }),
         "face 0 uses normal 1"},
        {"texture coordinates for some vertices", with([](TTestMesh& m) {
             m.TexCoords.assign(5, {0, 0});
         }),
         "texture-coordinate count 5"},
        {"face-material count differs", with([](TTestMesh& m) { m.CountOverrides["face-materials"] = 13; }),
         "face-material count 13"},
        {"negative material index", with([](TTestMesh& m) { m.FaceMaterials.assign(12, -1); }),
         "face 0 has material index -1"},
        {"faces without materials", with([](TTestMesh& m) { m.Materials.clear(); }),
         "12 faces but no materials"},
        {"matrix cut short", TBytes(good.begin(), good.end() - 1), "data ends inside mesh \"box\": matrix"},
    };
    for (const Case& c : cases) {
        TGLBinaryModel model;
        model.ReadFromBytes(good.data(), good.size(), "tank.3df");
        try {
            model.ReadFromBytes(c.bytes.data(), c.bytes.size(), "tank.3df");
            ADD_FAILURE() << c.what << ": no error";
        } catch (const ETaggedReadError& error) {
            EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos)
                << c.what << ": " << error.what();
            EXPECT_EQ(std::string(error.what()).rfind("tank.3df: ", 0), 0u) << error.what();
        }
        EXPECT_TRUE(model.Meshes.empty()) << c.what;
    }
}

namespace {

class ModelTexturesTest : public GLTestContext {
protected:
    void SetUp() override {
        GLTestContext::SetUp();
        Folder = std::make_unique<TScratchFolder>(true);
        Manager = std::make_unique<TTextureManager>();
        ModelTextureManager = Manager.get();
        PackageFS = &Package;
        SavedPath = ModelTexturePath;
        ModelTexturePath = "";
    }
    void TearDown() override {
        ModelTexturePath = SavedPath;
        PackageFS = nullptr;
        ModelTextureManager = nullptr;
        Manager.reset();
        Folder.reset();
        GLTestContext::TearDown();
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
    std::string SavedPath;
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
    const TGLBinaryModel model = Loaded(BuildModel({"textures/unit_tank_heavy_skin0.dds"}, {hull}));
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
    ModelTexturePath = Folder->Path.string() + "/";
    TTestMesh mesh = Triangle("wheel");
    mesh.Materials[0].Texture = "wheel.png";
    const TGLBinaryModel model = Loaded(BuildModel({"track.png", "gear.png", "wheel.png"}, {mesh}));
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
        mesh.Draw();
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
        material.Apply();
        EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
        EXPECT_EQ(glIsEnabled(GL_ALPHA_TEST), c.alphaTest) << c.format;
        EXPECT_EQ(glIsEnabled(GL_CULL_FACE), !c.alphaTest) << c.format;
    }
    material.Texture = 0;
    material.Apply();
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    glDeleteTextures(1, &texture);
}
