// The model writer: the file read back value by value against what was written, and the
// models it refuses because the program could not read or draw them.
#include "tools/ModelWriter.h"

#include "assets/TaggedValues.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

namespace {

TModelMesh Triangle(const std::string& name) {
    TModelMesh mesh;
    mesh.Name = name;
    TModelMaterial material;
    material.Color = {0.1f, 0.2f, 0.3f};
    material.Opacity = 0.5f;
    material.Specular = {0.4f, 0.5f, 0.6f};
    material.Emission = {0.7f, 0.8f, 0.9f};
    material.TextureFile = "tex/skin.dds";
    mesh.Materials = {material};
    mesh.Vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    mesh.Faces = {{0, 2, 1}};
    mesh.Normals = {{0, 0, -1}};
    mesh.FaceNormals = {{0, 0, 0}};
    mesh.TexCoords = {{0, 0}, {1, 0}, {0, 1}};
    mesh.FaceMaterials = {0};
    MatrixSetTranslation(mesh.Matrix, {5, 6, 7});
    return mesh;
}

template <typename T> std::vector<T> ReadBlock(TTaggedReader& reader, const char* what) {
    std::vector<T> items(static_cast<std::size_t>(reader.ReadInteger()));
    reader.ReadRaw(items.data(), items.size() * sizeof(T), what);
    return items;
}

} // namespace

TEST(ModelWriter, WritesTheLayoutValueByValue) {
    TModel model;
    model.Textures = {"tex/skin.dds", "track"};
    model.Meshes = {Triangle("first"), Triangle("second")};
    model.Meshes[1].TexCoords.clear();
    const std::vector<std::uint8_t> bytes = WriteModel(model);

    TTaggedReader reader(bytes.data(), bytes.size());
    ASSERT_EQ(reader.ReadInteger(), 2);
    EXPECT_EQ(reader.ReadString(), "tex/skin.dds");
    EXPECT_EQ(reader.ReadString(), "track");
    ASSERT_EQ(reader.ReadInteger(), 2);
    for (const TModelMesh& mesh : model.Meshes) {
        ASSERT_EQ(reader.ReadInteger(), 1);
        float values[11];
        for (float& v : values)
            v = reader.ReadSingle();
        const float expected[11] = {0.1f, 0.2f, 0.3f, 0.0f, 0.5f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f, 0.9f};
        EXPECT_EQ(std::memcmp(values, expected, sizeof values), 0);
        EXPECT_EQ(reader.ReadString(), "tex/skin.dds");
        EXPECT_EQ(reader.ReadString(), mesh.Name);
        const auto vertices = ReadBlock<TVector3f>(reader, "vertices");
        ASSERT_EQ(vertices.size(), 3u);
        EXPECT_EQ(vertices[1].x, 1.0f);
        EXPECT_EQ(ReadBlock<TTriangleCorners>(reader, "faces"), mesh.Faces);
        EXPECT_EQ(ReadBlock<TVector3f>(reader, "normals").size(), 1u);
        EXPECT_EQ(ReadBlock<TTriangleCorners>(reader, "face normals"), mesh.FaceNormals);
        EXPECT_EQ((ReadBlock<std::array<float, 2>>(reader, "texture coordinates")), mesh.TexCoords);
        EXPECT_EQ(ReadBlock<std::int32_t>(reader, "face materials"), mesh.FaceMaterials);
        TMatrix4f matrix;
        reader.ReadRaw(matrix.data(), sizeof matrix, "matrix");
        EXPECT_EQ(matrix, mesh.Matrix);
    }
    EXPECT_EQ(reader.Remaining(), 0u);
}

TEST(ModelWriter, RefusesMeshesTheProgramCannotReadOrDraw) {
    struct Case {
        const char* Fault;
        std::function<void(TModelMesh&)> Break;
    };
    const Case cases[] = {
        {"no name", [](TModelMesh& m) { m.Name.clear(); }},
        {"no vertices", [](TModelMesh& m) { m.Vertices.clear(), m.TexCoords.clear(); }},
        {"faces without material", [](TModelMesh& m) { m.Materials.clear(); }},
        {"vertex index past the end", [](TModelMesh& m) { m.Faces[0][2] = 3; }},
        {"negative vertex index", [](TModelMesh& m) { m.Faces[0][0] = -1; }},
        {"normal index past the end", [](TModelMesh& m) { m.FaceNormals[0][1] = 1; }},
        {"face normals missing", [](TModelMesh& m) { m.FaceNormals.clear(); }},
        {"texture coordinates not one per vertex", [](TModelMesh& m) { m.TexCoords.pop_back(); }},
        {"face materials missing", [](TModelMesh& m) { m.FaceMaterials.clear(); }},
        {"material index past the end", [](TModelMesh& m) { m.FaceMaterials[0] = 1; }},
    };
    for (const Case& c : cases) {
        TModel model;
        model.Meshes = {Triangle("ok"), Triangle("broken")};
        c.Break(model.Meshes[1]);
        EXPECT_THROW(WriteModel(model), EModelWriteError) << c.Fault;
    }
    TModel fine;
    fine.Meshes = {Triangle("ok")};
    EXPECT_NO_THROW(WriteModel(fine));
}

TEST(ModelWriter, ScalingMovesVerticesAndMatrixTranslationsOnly) {
    TModel model;
    model.Meshes = {Triangle("a")};
    ScaleModelPositions(model, 10.0f);
    EXPECT_EQ(model.Meshes[0].Vertices[2].y, 10.0f);
    EXPECT_EQ(model.Meshes[0].Matrix[12], 50.0f);
    EXPECT_EQ(model.Meshes[0].Matrix[0], 1.0f);
    EXPECT_EQ(model.Meshes[0].Normals[0].z, -1.0f);
}
