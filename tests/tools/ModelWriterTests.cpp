// The model writer, read back through the program's own model reader field by field, and the
// models it refuses because the program could not read or draw them.
#include "tools/ModelWriter.h"

#include "assets/glBinaryModel.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

namespace {

// A valid mesh of four vertices and two faces with two materials. Every field holds a distinct
// value, so a swapped or dropped field shows up after reading.
TModelMesh Triangle(const std::string& name) {
    TModelMesh mesh;
    mesh.Name = name;
    TModelMaterial material;
    material.Color = {0.1f, 0.2f, 0.3f};
    material.Unused = 7.0f;
    material.Opacity = 0.5f;
    material.Specular = {0.4f, 0.5f, 0.6f};
    material.Emission = {0.7f, 0.8f, 0.9f};
    material.TextureFile = "tex/skin.dds";
    mesh.Materials = {material, material};
    mesh.Materials[1].TextureFile = "other.png";
    mesh.Vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    // FaceNormals holds each face's three normal indices into Normals, TexCoords holds one pair
    // per vertex, and FaceMaterials gives the first face material 0 and the second material 1.
    mesh.Faces = {{0, 2, 1}, {0, 3, 2}};
    mesh.Normals = {{0, 0, -1}, {-1, 0, 0}};
    mesh.FaceNormals = {{0, 0, 0}, {1, 1, 1}};
    mesh.TexCoords = {{0, 0}, {1, 0}, {0, 1}, {0.5f, 0.25f}};
    mesh.FaceMaterials = {0, 1};
    // The translation 5, 6, 7 is also what the scaling test checks in Matrix[12].
    MatrixSetTranslation(mesh.Matrix, {5, 6, 7});
    return mesh;
}

// Compares raw bytes, so the floats must match bit for bit, not just compare equal.
bool SameVectors(const std::vector<TVector3f>& a, const std::vector<TVector3f>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(TVector3f)) == 0;
}

} // namespace

TEST(ModelWriter, ModelReaderReadsBackWhatWasWritten) {
    TModel model;
    model.Textures = {"tex/skin.dds", "track"};
    model.Meshes = {Triangle("first"), Triangle("second")};
    // The second mesh has no texture coordinates, showing that a mesh without them is written and
    // read back empty.
    model.Meshes[1].TexCoords.clear();
    const std::vector<std::uint8_t> bytes = WriteModel(model);

    TGLBinaryModel read;
    // ReadFromBytes returns the number of bytes it consumed. Equality with the size means the
    // reader used the whole buffer.
    EXPECT_EQ(read.ReadFromBytes(bytes.data(), bytes.size(), "test.3df"), bytes.size())
        << "nothing left over";
    EXPECT_EQ(read.TextureFiles, model.Textures);
    ASSERT_EQ(read.Meshes.size(), 2u);
    for (std::size_t m = 0; m < 2; ++m) {
        const TModelMesh& w = model.Meshes[m];
        const TGLBinaryMesh& r = read.Meshes[m];
        EXPECT_EQ(r.Name, w.Name);
        ASSERT_EQ(r.Materials.size(), 2u);
        const TGLBinaryMeshMaterial& material = r.Materials[0];
        // The eleven material floats in the order listed here, compared by bytes so each must
        // match exactly.
        const float expected[11] = {0.1f, 0.2f, 0.3f, 7.0f, 0.5f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f, 0.9f};
        const float got[11] = {material.Color.x,    material.Color.y,    material.Color.z,
                               material.Unused,     material.Opacity,    material.Specular.x,
                               material.Specular.y, material.Specular.z, material.Emission.x,
                               material.Emission.y, material.Emission.z};
        EXPECT_EQ(std::memcmp(got, expected, sizeof got), 0);
        // The reader keeps only the texture's base name, without folder or extension.
        EXPECT_EQ(r.Materials[0].TextureName, "skin") << "the base name of tex/skin.dds";
        EXPECT_EQ(r.Materials[1].TextureName, "other");
        EXPECT_TRUE(SameVectors(r.Vertices, w.Vertices));
        EXPECT_EQ(r.Faces, w.Faces);
        EXPECT_TRUE(SameVectors(r.Normals, w.Normals));
        EXPECT_EQ(r.FaceNormals, w.FaceNormals);
        ASSERT_EQ(r.TexCoords.size(), w.TexCoords.size());
        for (std::size_t i = 0; i < w.TexCoords.size(); ++i)
            EXPECT_TRUE(r.TexCoords[i].u == w.TexCoords[i][0] && r.TexCoords[i].v == w.TexCoords[i][1]);
        EXPECT_EQ(r.FaceMaterials, w.FaceMaterials);
        EXPECT_EQ(r.Matrix, w.Matrix);
    }
}

TEST(ModelWriter, RefusesMeshesTheProgramCannotReadOrDraw) {
    struct Case {
        const char* Fault;
        std::function<void(TModelMesh&)> Break;
    };
    // Each case breaks only the second mesh, so the writer must check every mesh and not just the
    // first.
    const Case cases[] = {
        {"no name", [](TModelMesh& m) { m.Name.clear(); }},
        {"no vertices", [](TModelMesh& m) { m.Vertices.clear(), m.TexCoords.clear(); }},
        {"faces without material", [](TModelMesh& m) { m.Materials.clear(); }},
        {"vertex index past the end", [](TModelMesh& m) { m.Faces[0][2] = 4; }},
        {"negative vertex index", [](TModelMesh& m) { m.Faces[0][0] = -1; }},
        {"normal index past the end", [](TModelMesh& m) { m.FaceNormals[0][1] = 2; }},
        {"face normals missing", [](TModelMesh& m) { m.FaceNormals.pop_back(); }},
        {"texture coordinates not one per vertex", [](TModelMesh& m) { m.TexCoords.pop_back(); }},
        {"face materials missing", [](TModelMesh& m) { m.FaceMaterials.pop_back(); }},
        {"material index past the end", [](TModelMesh& m) { m.FaceMaterials[0] = 2; }},
    };
    for (const Case& c : cases) {
        TModel model;
        model.Meshes = {Triangle("ok"), Triangle("broken")};
        c.Break(model.Meshes[1]);
        EXPECT_THROW(WriteModel(model), EModelWriteError) << c.Fault;
    }
    // The unbroken mesh alone writes without error, so each throw above comes from its break.
    TModel fine;
    fine.Meshes = {Triangle("ok")};
    EXPECT_NO_THROW(WriteModel(fine));
}

TEST(ModelWriter, ScalingMovesVerticesAndMatrixTranslationsOnly) {
    TModel model;
    model.Meshes = {Triangle("a")};
    // Vertex (0, 1, 0) moves to y = 10 and the translation 5 in Matrix[12] becomes 50. The matrix
    // element 1 and the normal -1 stay as they were.
    ScaleModelPositions(model, 10.0f);
    EXPECT_EQ(model.Meshes[0].Vertices[2].y, 10.0f);
    EXPECT_EQ(model.Meshes[0].Matrix[12], 50.0f);
    EXPECT_EQ(model.Meshes[0].Matrix[0], 1.0f);
    EXPECT_EQ(model.Meshes[0].Normals[0].z, -1.0f);
}
