// Binary models: every block read and scaled, the look-up by name, every malformed count and
// index.
#include "assets/glBinaryModel.h"

#include "assets/TaggedValues.h"
#include "support/AssetFiles.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace {

// Reads the model through a stream with the given scale and expects the stream to end exactly at
// the last byte, so a load that stops early or leaves bytes unread fails the test.
TGLBinaryModel Loaded(const TBytes& bytes, float scale = 1.0f) {
    TGLBinaryModel model;
    TMemoryStream stream(bytes);
    model.LoadFromStream(stream, scale, "tank.3df");
    EXPECT_EQ(stream.Position, bytes.size());
    return model;
}

} // namespace

// With scale 0.1 every position is divided tenfold: vertex 7's z of 3 becomes 0.3, the box's min y
// of -2 becomes -0.2, and the matrix translation (50, -20, 10) becomes (5, -2, 1), while Matrix[0]
// stays 1.
TEST(BinaryModel, ReadsEveryBlockAndScalesPositions) {
    TTestMesh hull = CubeMesh("Hull", {-1, -2, -3}, {1, 2, 3}, false);
    hull.Materials = {TTestMaterial{{0.1f, 0.2f, 0.3f, 9, 0.5f, 0.6f, 0.7f, 0.8f, 0.01f, 0.02f, 0.03f},
                                    "data\\tex\\hull_trans.tga"},
                      TTestMaterial{{1, 1, 1, 0, 1, 0, 0, 0, 0, 0, 0}, "textures/track.dds"}};
    hull.Normals = {{0, 1, 0}, {1, 0, 0}};
    hull.FaceNormals.assign(hull.Faces.size(), {1, 0, 1});
    // Vertex i gets u = 0.1 * i, so vertex 5 is expected back with u 0.5.
    for (std::size_t i = 0; i < hull.Vertices.size(); ++i)
        hull.TexCoords.push_back({0.1f * i, 0.2f});
    // Every face uses material 1 except face 0, which checks that the per-face indices are kept
    // one by one.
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
    // The stored path "data\tex\hull_trans.tga" comes back as "hull_trans", and
    // "textures/track.dds" as "track": the folder is dropped at either kind of slash, and so is
    // the extension.
    EXPECT_EQ(material.TextureName, "hull_trans");
    EXPECT_EQ(mesh.Materials[1].TextureName, "track");
    // Loading alone leaves Texture at 0.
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
    // Of "track_left" and "TRACK_LEFT", the look-up for "TRACK_LEFT" returns the first, so names
    // match without regard to case and the earlier mesh wins.
    EXPECT_EQ(&model.GetMeshByName("TRACK_LEFT"), &model.Meshes[1]);
    try {
        model.GetMeshByName("track_Right");
        ADD_FAILURE() << "found a mesh that is not there";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(),
                     "TGLBinaryModel->GetMeshByName->Mesh \"track_Right\" not in found in file!");
    }

    TGLBinaryMesh& wheel = model.Meshes[0];
    // Vertex 0 of the triangle, (10, 20, 30), minus the centre (0, 8, 15) gives y 12; vertex 1's z
    // of 5 gives -10.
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
    // Builds a one-cube model with one texture and one material, after the lambda has spoiled one
    // field of the mesh.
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
    // A huge texture count with no names after it must fail at the first missing string.
    manyTextures.WriteInteger(2000000000);

    const Case cases[] = {
        {"negative mesh count", negativeMeshes.Bytes(), "mesh count -2 at byte 2 is negative"},
        {"more meshes than data",
         [&] {
             TBytes b = good;
             // Each tagged integer takes two bytes: bytes 0 and 1 hold the texture count, bytes 2
             // to 11 hold the name of length 8, and bytes 12 and 13 hold the mesh count, so byte
             // 13 now claims two meshes where one follows.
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
             // Twelve face-normal entries that each name normal 1, which is past the normals the
             // mesh has.
             m.FaceNormals.assign(12, {0, 0, 1});
         }),
         "face 0 uses normal 1"},
        {"texture coordinates for some vertices", with([](TTestMesh& m) {
             // Five texture coordinates for the cube's eight vertices; their count must equal the
             // vertex count.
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
    // Each case first loads the good model, then the bad bytes. The error must be an
    // ETaggedReadError whose text begins with the file name, and afterwards Meshes must be empty,
    // so a failed read leaves no meshes from the earlier load.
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
