// Binary model layout.
#include "tools/ModelWriter.h"

#include "assets/TaggedValues.h"

#include <bit>
#include <limits>

static_assert(std::endian::native == std::endian::little,
              "the model's raw blocks are written in memory order");

namespace {

// Marked noreturn so callers can use it as the last step of a failed check with no return path
// after it; each message starts with the mesh's quoted name.
[[noreturn]] void Fail(const TModelMesh& mesh, const std::string& what) {
    throw EModelWriteError("model mesh \"" + mesh.Name + "\": " + what);
}

// Checks every corner index of every triangle against the array it points into: with count 4 the
// valid indices are 0 to 3, and any negative index is refused as well.
void CheckIndices(const TModelMesh& mesh, const std::vector<TTriangleCorners>& triangles, std::size_t count,
                  const char* what) {
    for (std::size_t f = 0; f < triangles.size(); ++f)
        for (std::int32_t index : triangles[f])
            if (index < 0 || static_cast<std::size_t>(index) >= count)
                Fail(mesh, std::string(what) + " of face " + std::to_string(f) + " is " +
                               std::to_string(index) + ", outside 0.." + std::to_string(count) + "-1");
}

void CheckMesh(const TModelMesh& mesh) {
    // A mesh without a name is reported without Fail, which would quote the empty name.
    if (mesh.Name.empty())
        throw EModelWriteError("model: a mesh has no name");
    if (mesh.Vertices.empty())
        Fail(mesh, "no vertices");
    if (!mesh.Faces.empty() && mesh.Materials.empty())
        Fail(mesh, "faces but no material");
    // 2147483647 / 12 = 178956970 items. At 12 bytes per item, the largest element written raw, a
    // block's byte size and its count both still fit the 32-bit integers WriteBlock writes.
    constexpr std::size_t maxCount = std::numeric_limits<std::int32_t>::max() / 12;
    if (mesh.Vertices.size() > maxCount || mesh.Faces.size() > maxCount || mesh.Normals.size() > maxCount)
        Fail(mesh, "too large for 32-bit counts");
    CheckIndices(mesh, mesh.Faces, mesh.Vertices.size(), "a vertex index");
    if (mesh.FaceNormals.size() != mesh.Faces.size())
        Fail(mesh, std::to_string(mesh.FaceNormals.size()) + " face normals for " +
                       std::to_string(mesh.Faces.size()) + " faces");
    // Face normals index into Normals, not Vertices, so the two index arrays are checked against
    // different counts.
    CheckIndices(mesh, mesh.FaceNormals, mesh.Normals.size(), "a normal index");
    // No texture coordinates at all is allowed and is written as an empty block with count 0.
    if (!mesh.TexCoords.empty() && mesh.TexCoords.size() != mesh.Vertices.size())
        Fail(mesh, std::to_string(mesh.TexCoords.size()) + " texture coordinates for " +
                       std::to_string(mesh.Vertices.size()) + " vertices");
    if (mesh.FaceMaterials.size() != mesh.Faces.size())
        Fail(mesh, std::to_string(mesh.FaceMaterials.size()) + " face materials for " +
                       std::to_string(mesh.Faces.size()) + " faces");
    for (std::size_t f = 0; f < mesh.FaceMaterials.size(); ++f) {
        const std::int32_t m = mesh.FaceMaterials[f];
        if (m < 0 || static_cast<std::size_t>(m) >= mesh.Materials.size())
            Fail(mesh, "material of face " + std::to_string(f) + " is " + std::to_string(m) +
                           ", outside 0.." + std::to_string(mesh.Materials.size()) + "-1");
    }
}

// A block is a tagged 32-bit item count followed by the items' bytes exactly as laid out in
// memory. The reader can only read this correctly because of the little-endian check above and the
// size checks in WriteModel.
template <typename T> void WriteBlock(TTaggedWriter& writer, const std::vector<T>& items) {
    writer.WriteInteger(static_cast<std::int32_t>(items.size()));
    writer.WriteRaw(items.data(), items.size() * sizeof(T));
}

void WriteVector(TTaggedWriter& writer, const TVector3f& v) {
    writer.WriteSingle(v.x);
    writer.WriteSingle(v.y);
    writer.WriteSingle(v.z);
}

} // namespace

std::vector<std::uint8_t> WriteModel(const TModel& model) {
    // The raw blocks hold no padding only if these element types have exactly these sizes.
    static_assert(sizeof(TVector3f) == 12 && sizeof(TTriangleCorners) == 12 &&
                  sizeof(std::array<float, 2>) == 8);
    // Every mesh is checked before any byte is written, so a bad mesh anywhere throws and no
    // partial model comes out.
    for (const TModelMesh& mesh : model.Meshes)
        CheckMesh(mesh);

    TTaggedWriter writer;
    writer.WriteInteger(static_cast<std::int32_t>(model.Textures.size()));
    for (const std::string& texture : model.Textures)
        writer.WriteString(texture);
    writer.WriteInteger(static_cast<std::int32_t>(model.Meshes.size()));
    for (const TModelMesh& mesh : model.Meshes) {
        // A mesh's materials come before its name in the stream, and its matrix comes last.
        writer.WriteInteger(static_cast<std::int32_t>(mesh.Materials.size()));
        for (const TModelMaterial& material : mesh.Materials) {
            WriteVector(writer, material.Color);
            writer.WriteSingle(material.Unused);
            writer.WriteSingle(material.Opacity);
            WriteVector(writer, material.Specular);
            WriteVector(writer, material.Emission);
            writer.WriteString(material.TextureFile);
        }
        writer.WriteString(mesh.Name);
        WriteBlock(writer, mesh.Vertices);
        WriteBlock(writer, mesh.Faces);
        WriteBlock(writer, mesh.Normals);
        WriteBlock(writer, mesh.FaceNormals);
        WriteBlock(writer, mesh.TexCoords);
        WriteBlock(writer, mesh.FaceMaterials);
        writer.WriteRaw(mesh.Matrix.data(), sizeof(float) * 16);
    }
    return writer.Bytes();
}

void ScaleModelPositions(TModel& model, float factor) {
    for (TModelMesh& mesh : model.Meshes) {
        for (TVector3f& v : mesh.Vertices)
            v = VectorScale(v, factor);
        // Elements 12 to 14 are the translation row. The rotation part is left unscaled while the
        // vertices are scaled, so every placed point ends up `factor` times farther from the
        // origin. Element 15 is untouched.
        for (int i = 12; i < 15; ++i)
            mesh.Matrix[i] *= factor;
    }
}
