// Binary model reading and scaling.
#include "assets/glBinaryModel.h"

#include "assets/TaggedValues.h"
#include "assets/VirtualFileSystem.h"
#include "base/DebugOutput.h"

#include <algorithm>
#include <bit>
#include <stdexcept>

namespace {

// Geometry blocks are copied straight into these records.
static_assert(std::endian::native == std::endian::little, "model geometry is read as little-endian records");
// Three singles or three int32 values take 12 bytes, a coordinate pair 8 and 16 singles 64, so a
// counted block is copied straight into vector storage.
static_assert(sizeof(TVector3f) == 12 && sizeof(TFaceIndices) == 12 && sizeof(TTexCoord2f) == 8 &&
                  sizeof(TMatrix4f) == 64,
              "geometry records must match the file's layout");

// Folds a..z up to A..Z in both strings and compares the rest byte for byte, so "Turret" matches
// "TURRET"; strings of different length never match.
bool SameLetters(const std::string& a, const std::string& b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z')
            x = static_cast<char>(x - 'a' + 'A');
        if (y >= 'a' && y <= 'z')
            y = static_cast<char>(y - 'a' + 'A');
        if (x != y)
            return false;
    }
    return true;
}

// Reads one mesh block; a fresh reader is made per mesh, so Where starts empty and errors in the
// material list carry no mesh name.
class TMeshReader {
public:
    explicit TMeshReader(TTaggedReader& reader) : Reader(reader) {}

    // Each count is read just before its block and checked before the block is sized, so the steps
    // must keep the file's order.
    void Read(TGLBinaryMesh& mesh) {
        const std::int32_t materialCount = Count("material count", 0);
        for (std::int32_t i = 0; i < materialCount; ++i)
            mesh.Materials.push_back(ReadMaterial(mesh));
        mesh.Name = Reader.ReadString();
        Where = "mesh \"" + mesh.Name + "\": ";

        // At least one vertex is required, which makes Vertices.front() below valid.
        const std::int32_t vertexCount = Count("vertex count", 1);
        ReadBlock(mesh.Vertices, vertexCount, "vertices");
        // Starting from the first vertex rather than zero keeps the bounds tight: vertices (1,2,3)
        // and (4,0,5) give BoxMin (1,0,3) and BoxMax (4,2,5).
        mesh.BoxMin = mesh.BoxMax = mesh.Vertices.front();
        for (const TVector3f& v : mesh.Vertices) {
            mesh.BoxMin = {std::min(mesh.BoxMin.x, v.x), std::min(mesh.BoxMin.y, v.y),
                           std::min(mesh.BoxMin.z, v.z)};
            mesh.BoxMax = {std::max(mesh.BoxMax.x, v.x), std::max(mesh.BoxMax.y, v.y),
                           std::max(mesh.BoxMax.z, v.z)};
        }

        const std::int32_t faceCount = Count("face count", 0);
        const std::size_t facesAt = ReadBlock(mesh.Faces, faceCount, "faces");
        // Every corner must index 0..vertexCount-1; a face using vertex 8 of an 8-vertex mesh
        // fails.
        CheckIndices(mesh.Faces, facesAt, vertexCount, "vertex", "vertices");

        const std::int32_t normalCount = Count("normal count", 0);
        ReadBlock(mesh.Normals, normalCount, "normals");

        const std::size_t faceNormalCountAt = Reader.Position();
        const std::int32_t faceNormalCount = Count("face-normal count", 0);
        // Face normals hold one index triple per face, so their count has to equal the face count.
        if (faceNormalCount != faceCount)
            Fail("face-normal count " + std::to_string(faceNormalCount) + " at byte " +
                     std::to_string(faceNormalCountAt) + " differs from the face count " +
                     std::to_string(faceCount),
                 faceNormalCountAt);
        const std::size_t faceNormalsAt = ReadBlock(mesh.FaceNormals, faceNormalCount, "face normals");
        CheckIndices(mesh.FaceNormals, faceNormalsAt, normalCount, "normal", "normals");

        // One pair per vertex, looked up by vertex index; 0 for an untextured mesh.
        const std::size_t texCoordCountAt = Reader.Position();
        const std::int32_t texCoordCount = Count("texture-coordinate count", 0);
        // Nonzero counts below the vertex count fail, so each vertex index a face uses has a pair:
        // with 8 vertices, 0 and 8 pass, 5 fails.
        if (texCoordCount != 0 && texCoordCount < vertexCount)
            Fail("texture-coordinate count " + std::to_string(texCoordCount) + " at byte " +
                     std::to_string(texCoordCountAt) + " is neither 0 nor the vertex count " +
                     std::to_string(vertexCount),
                 texCoordCountAt);
        ReadBlock(mesh.TexCoords, texCoordCount, "texture coordinates");

        const std::size_t faceMaterialCountAt = Reader.Position();
        const std::int32_t faceMaterialCount = Count("face-material count", 0);
        if (faceMaterialCount != faceCount)
            Fail("face-material count " + std::to_string(faceMaterialCount) + " at byte " +
                     std::to_string(faceMaterialCountAt) + " differs from the face count " +
                     std::to_string(faceCount),
                 faceMaterialCountAt);
        const std::size_t faceMaterialsAt =
            ReadBlock(mesh.FaceMaterials, faceMaterialCount, "face materials");
        // Out-of-range material indices are drawn with the last material, which needs at least one
        // to exist.
        if (faceCount > 0 && mesh.Materials.empty())
            Fail("the mesh has " + std::to_string(faceCount) + " faces but no materials", faceMaterialsAt);
        // Only negative indices fail; face f's index lies at faceMaterialsAt + 4f, so face 3 of a
        // block at byte 1000 is at 1012.
        for (std::size_t f = 0; f < mesh.FaceMaterials.size(); ++f)
            if (mesh.FaceMaterials[f] < 0) // an index beyond the last is drawn with the last
                Fail("face " + std::to_string(f) + " has material index " +
                         std::to_string(mesh.FaceMaterials[f]) + " at byte " +
                         std::to_string(faceMaterialsAt + 4 * f),
                     faceMaterialsAt + 4 * f);

        Reader.ReadRaw(mesh.Matrix.data(), sizeof(TMatrix4f), Where + "matrix");
    }

private:
    // Prefixes the file name (when known) and the mesh prefix, then throws with the byte offset;
    // it never returns.
    [[noreturn]] void Fail(const std::string& what, std::size_t offset) const {
        const std::string prefix = Reader.FileName().empty() ? std::string() : Reader.FileName() + ": ";
        throw ETaggedReadError(prefix + Where + what, offset);
    }

    // Every count passes through here with least 0 or 1, so the counts handed to ReadBlock are
    // never negative.
    std::int32_t Count(const std::string& what, std::int32_t least) {
        const std::size_t at = Reader.Position();
        const std::int32_t count = Reader.ReadInteger();
        if (count < least)
            Fail(what + " " + std::to_string(count) + " at byte " + std::to_string(at) + " is below " +
                     std::to_string(least),
                 at);
        return count;
    }

    // Reads count records after checking that the data holds them; returns where they start.
    template <typename TRecord>
    std::size_t ReadBlock(std::vector<TRecord>& records, std::int32_t count, const std::string& what) {
        // The product is formed in 64 bits, where 2^31-1 records of 12 bytes cannot overflow, and
        // tested against the remaining bytes before resize, so a corrupt count of 1000000 vertices
        // with 500 bytes left fails without allocating.
        const std::size_t at = Reader.Position();
        const std::uint64_t bytes = static_cast<std::uint64_t>(count) * sizeof(TRecord);
        if (bytes > Reader.Remaining())
            Fail(std::to_string(count) + " " + what + " at byte " + std::to_string(at) + " need " +
                     std::to_string(bytes) + " bytes, " + std::to_string(Reader.Remaining()) + " remain",
                 at);
        records.resize(static_cast<std::size_t>(count));
        Reader.ReadRaw(records.data(), static_cast<std::size_t>(bytes), Where + what);
        return at;
    }

    // Reports the first corner out of 0..limit-1, faces then corners; its byte is at + 12f + 4k,
    // so corner 1 of face 2 in a block at 200 is at 228.
    void CheckIndices(const std::vector<TFaceIndices>& faces, std::size_t at, std::int32_t limit,
                      const char* what, const char* array) {
        for (std::size_t f = 0; f < faces.size(); ++f)
            for (int k = 0; k < 3; ++k)
                if (faces[f][k] < 0 || faces[f][k] >= limit) {
                    const std::size_t offset = at + 12 * f + 4 * k;
                    Fail("face " + std::to_string(f) + " uses " + what + " " + std::to_string(faces[f][k]) +
                             " at byte " + std::to_string(offset) + ", the mesh has " +
                             std::to_string(limit) + " " + array,
                         offset);
                }
    }

    // Reads the 11 singles in file order before the texture string, then keeps only the base name:
    // "data/tex/hull_trans.dds" becomes "hull_trans".
    TGLBinaryMeshMaterial ReadMaterial(TGLBinaryMesh& mesh) {
        TGLBinaryMeshMaterial material;
        float values[11];
        for (float& value : values)
            value = Reader.ReadSingle();
        material.Color = {values[0], values[1], values[2]};
        material.Unused = values[3];
        material.Opacity = values[4];
        material.Specular = {values[5], values[6], values[7]};
        material.Emission = {values[8], values[9], values[10]};
        material.TextureName = TextureBaseName(Reader.ReadString());
        if (material.TextureName.find("_trans") != std::string::npos)
            mesh.HasTransparency = true;
        return material;
    }

    TTaggedReader& Reader;
    std::string Where; // "mesh "<name>": " once the name is known
};

} // namespace

std::size_t TGLBinaryModel::ReadFromBytes(const std::uint8_t* data, std::size_t size,
                                          const std::string& fileName) {
    // The lists are emptied first and assigned only after every mesh has been read into locals, so
    // a read error leaves both empty rather than partly filled.
    TextureFiles.clear();
    Meshes.clear();
    TTaggedReader reader(data, size, fileName);
    std::vector<std::string> textureFiles;
    std::vector<TGLBinaryMesh> meshes;

    const std::int32_t textureCount = reader.ReadInteger();
    for (std::int32_t i = 0; i < textureCount; ++i) // each name consumes bytes: the data bound the loop
        textureFiles.push_back(reader.ReadString());

    // Unlike the texture count, where zero or less means none, a negative mesh count is an error.
    const std::size_t meshCountAt = reader.Position();
    const std::int32_t meshCount = reader.ReadInteger();
    if (meshCount < 0)
        throw ETaggedReadError((fileName.empty() ? std::string() : fileName + ": ") + "mesh count " +
                                   std::to_string(meshCount) + " at byte " + std::to_string(meshCountAt) +
                                   " is negative",
                               meshCountAt);
    for (std::int32_t i = 0; i < meshCount; ++i) {
        // An empty remainder before a promised mesh is reported with how many were read, e.g.
        // "after 2 of 5 meshes".
        if (reader.Remaining() == 0)
            reader.Fail("data ends at byte " + std::to_string(reader.Position()) + " after " +
                        std::to_string(i) + " of " + std::to_string(meshCount) + " meshes");
        TGLBinaryMesh mesh;
        TMeshReader(reader).Read(mesh);
        meshes.push_back(std::move(mesh));
    }
    TextureFiles = std::move(textureFiles);
    Meshes = std::move(meshes);
    return reader.Position();
}

void TGLBinaryModel::LoadFromStream(TMemoryStream& stream, float scale, const std::string& sourceName) {
    // Reads from the current position and then moves past the bytes consumed, so anything after
    // the model remains for the next reader.
    stream.Position += ReadFromBytes(stream.Current(), stream.Remaining(), sourceName);
    if (scale != 1.0f)
        ScaleModel(scale);
}

TGLBinaryMesh& TGLBinaryModel::GetMeshByName(const std::string& name) {
    for (TGLBinaryMesh& mesh : Meshes)
        if (SameLetters(mesh.Name, name))
            return mesh;
    throw std::runtime_error("TGLBinaryModel->GetMeshByName->Mesh \"" + name + "\" not in found in file!");
}

// The boxes are scaled along with the vertices instead of being recomputed, and only matrix
// elements 12..14 (the translation) change; normals are left as they are.
void TGLBinaryModel::ScaleModel(float scale) {
    for (TGLBinaryMesh& mesh : Meshes) {
        for (TVector3f& v : mesh.Vertices)
            v = VectorScale(v, scale);
        for (int i = 12; i <= 14; ++i)
            mesh.Matrix[i] *= scale;
        mesh.BoxMin = VectorScale(mesh.BoxMin, scale);
        mesh.BoxMax = VectorScale(mesh.BoxMax, scale);
    }
}

void TGLBinaryMesh::CenterVertices() {
    // The centre is BoxMin + (BoxMax - BoxMin)/2: with BoxMin (0,0,0) and BoxMax (2,4,6) it is
    // (1,2,3), and vertex (2,4,6) moves to (1,2,3).
    const TVector3f centre = VectorAdd(BoxMin, VectorScale(VectorSubtract(BoxMax, BoxMin), 0.5f));
    for (TVector3f& v : Vertices)
        v = VectorSubtract(v, centre);
}
