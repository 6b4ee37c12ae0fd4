// Writes the program's binary model format (".3df"): a texture list and mesh count as tagged
// values, then per mesh its materials (eleven tagged singles and a texture file name each),
// its name, and untagged little-endian blocks of vertices, faces, normals, face normals,
// texture coordinates, face materials and a 4x4 matrix. There is no header or end marker.
#pragma once

#include "base/glMath.h"

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

// A model the format cannot hold or the program cannot draw; the message names the mesh.
class EModelWriteError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct TModelMaterial {
    TVector3f Color{1, 1, 1};    // floats 1-3
    float Unused = 0;            // float 4, not read by the program
    float Opacity = 1;           // float 5; below 1 the program blends the mesh
    TVector3f Specular{0, 0, 0}; // floats 6-8
    TVector3f Emission{0, 0, 0}; // floats 9-11
    std::string TextureFile;     // may carry folders and an extension; the program uses the base name
};

using TTriangleCorners = std::array<std::int32_t, 3>;

struct TModelMesh {
    std::string Name;
    std::vector<TModelMaterial> Materials;
    std::vector<TVector3f> Vertices;
    std::vector<TTriangleCorners> Faces; // vertex indices
    std::vector<TVector3f> Normals;
    std::vector<TTriangleCorners> FaceNormals;   // normal indices, corner for corner with Faces
    std::vector<std::array<float, 2>> TexCoords; // none, or one (u, v) per vertex
    std::vector<std::int32_t> FaceMaterials;     // one material index per face
    TMatrix4f Matrix = MatrixIdentity();         // row 3 is the mesh's position
};

struct TModel {
    std::vector<std::string> Textures; // texture file names the model uses
    std::vector<TModelMesh> Meshes;
};

// The file's bytes. Throws EModelWriteError unless every mesh has a name, at least one vertex,
// at least one material when it has faces, indices inside their arrays, one face normal and
// one face material per face, and either no texture coordinates or one pair per vertex.
std::vector<std::uint8_t> WriteModel(const TModel& model);

// Multiplies every vertex and every matrix translation by `factor` (the program loads the tank
// at scale 0.1, so a model authored in world units is written scaled by 10).
void ScaleModelPositions(TModel& model, float factor);
