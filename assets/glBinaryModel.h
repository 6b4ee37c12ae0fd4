// The program's binary model format ".3df" (the tank is "heavy_mbt.3df"): named meshes with
// vertices, triangles, normals, texture coordinates, per-triangle materials and a matrix.
//
// The file, front to back. Counts, names and material values are tagged values; geometry
// blocks are raw little-endian data:
//   integer  texture count T (0 or less: none), then T strings: texture file names (folders
//            and extensions allowed)
//   integer  mesh count M (not negative), then M mesh blocks:
//     integer  material count, then per material 11 singles and 1 string (texture file):
//              colour r, g, b; (unused); opacity; specular r, g, b; emission r, g, b
//     string   mesh name
//     integer  vertex count V (at least 1),      V x 12 bytes: x, y, z singles
//     integer  face count F,                     F x 12 bytes: three int32 vertex indices
//     integer  normal count N,                   N x 12 bytes: x, y, z singles
//     integer  face-normal count (= F),          F x 12 bytes: three int32 normal indices
//     integer  texture-coordinate count (0 or V), count x 8 bytes: u, v singles per vertex
//     integer  face-material count (= F),        F x 4 bytes: int32 material index
//     64 bytes: the mesh matrix, 16 singles; elements 12, 13, 14 are its translation
//
// Reading checks every count against the bytes present and every index against its array
// before anything is read or allocated; a material index beyond the last material is kept
// (drawing uses the last material for it), any other bad count or index is a read error.
#pragma once

#include "base/MemoryStream.h"
#include "base/glMath.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

struct TGLBinaryMeshMaterial {
    TVector3f Color{0, 0, 0};        // floats 1..3: ambient and diffuse colour, 0..1
    float Unused = 0;                // float 4, stored but not used
    float Opacity = 1;               // float 5: 1 opaque, below 1 blended with lighting off
    TVector3f Specular{0, 0, 0};     // floats 6..8
    TVector3f Emission{0, 0, 0};     // floats 9..11
    std::uint32_t Texture = 0;       // OpenGL texture name from the texture manager, 0 for none
    std::string TextureName;         // base name of the material's texture file ("track")
    std::uint32_t TextureFormat = 0; // format the texture manager recorded (GL_RGB, GL_RGBA, DXT...)
    bool HasSkin = false;            // the skin texture has registered variants ("..._skin1")
};

using TFaceIndices = std::array<std::int32_t, 3>; // one triangle's corners in winding order

struct TTexCoord2f {
    float u, v;
};

class TGLBinaryMesh {
public:
    std::vector<TGLBinaryMeshMaterial> Materials;
    std::vector<TVector3f> Vertices; // model space, scaled by LoadFromStream
    std::vector<TFaceIndices> Faces; // indices into Vertices (and TexCoords)
    std::vector<TVector3f> Normals;
    std::vector<TFaceIndices> FaceNormals;   // per face, corner for corner: indices into Normals
    std::vector<TTexCoord2f> TexCoords;      // per vertex, or empty for an untextured mesh
    std::vector<std::int32_t> FaceMaterials; // per face: index into Materials (>= 0)
    std::string Name;
    TMatrix4f Matrix{};        // row-vector convention; [12..14] the translation
    TVector3f BoxMin{0, 0, 0}; // componentwise bounds of Vertices
    TVector3f BoxMax{0, 0, 0};
    bool HasTransparency = false;   // a material's TextureName contains "_trans"
    bool HasSkins = false;          // a material has HasSkin
    TVector3f TexRotation{0, 0, 0}; // degrees about x, y, z of the texture matrix
    TVector3f TexOffset{0, 0, 0};   // texture translation; tracks scroll x
    TVector3f Rotation{0, 0, 0};    // degrees about x, y, z; wheels spin about x
    TVector3f Offset{0, 0, 0};      // translation before the rotation; wheels' centres

    // Moves the vertices so that the centre of BoxMin..BoxMax is the origin (the box itself
    // is left as it was).
    void CenterVertices();
};

class TGLBinaryModel {
public:
    // Reads a model from the stream's current position (ReadFromBytes) and scales it when
    // `scale` is not 1. Raises ETaggedReadError for a malformed file (naming `sourceName`); the
    // model is then left empty. Its textures are render/glBinaryModelDrawing's.
    void LoadFromStream(TMemoryStream& stream, float scale, const std::string& sourceName = "model");

    // The reading alone: fills TextureFiles and Meshes (materials
    // keep Texture 0, TextureFormat 0 and HasSkin false). Raises ETaggedReadError. Returns
    // the number of bytes read.
    std::size_t ReadFromBytes(const std::uint8_t* data, std::size_t size, const std::string& fileName);

    // The first mesh whose name equals `name` with A..Z folded; raises std::runtime_error
    // "TGLBinaryModel->GetMeshByName->Mesh "<name>" not in found in file!" when none does.
    TGLBinaryMesh& GetMeshByName(const std::string& name);

    // Multiplies vertices, matrix translations and boxes by `scale` (normals unchanged).
    void ScaleModel(float scale);

    std::vector<std::string> TextureFiles; // the texture list as stored in the file
    std::vector<TGLBinaryMesh> Meshes;     // file order
};
