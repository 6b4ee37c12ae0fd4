// Stencil shadow volumes: the capped, infinitely extruded silhouette of one mesh as seen from
// a light, moved with its body every frame and drawn into the stencil buffer with the
// depth-fail method (back faces of the volume behind the scene count up, front faces count
// down, so a pixel inside any volume keeps a non-zero stencil value).
//
// The light is (Lx, Ly, Lz, Lw): Lw = 1 for a point light at (Lx, Ly, Lz), Lw = 0 for a light
// at infinity shining along -(Lx, Ly, Lz). The geometry half (BuildFromMesh, Update) needs no
// GL context; only Render does.
//
// A face counts as lit when its plane value against the light is strictly positive. Meshes of
// either winding give closed volumes: for a mesh wound clockwise seen from outside, the faces
// turned away from the light count as lit, the silhouette comes out along the same edges in
// the same direction, and the volume simply starts at the mesh's far side instead of its near
// side (the mesh's own inside is then not part of it, which no visible pixel can tell).
#pragma once

#include "base/glMath.h"
#include "render/glConnectivity.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

class TGLBinaryMesh;

// A silhouette edge as two vertex indices, in the direction that makes the side quad face out
// of the volume.
struct TSilhouetteEdge {
    std::int32_t Start, End;
};
using TSilhouette = std::vector<TSilhouetteEdge>;

class TShadowVolume {
public:
    // Matrix identity, everything else empty, IsOpen false.
    TShadowVolume();

    // Takes the mesh's positions and triangles (model space) and prepares the connectivity.
    // Builds no volume: the first Update with a matrix other than the identity does. Throws
    // std::out_of_range for a triangle index outside the vertices (the model reader lets none
    // through).
    void BuildFromMesh(const TGLBinaryMesh& mesh);
    void BuildFromMesh(const std::vector<TVector3f>& vertices,
                       const std::vector<std::array<std::int32_t, 3>>& faces);

    // Moves the volume to the body's pose and rebuilds silhouette and volume, unless columns
    // 0..2 of the matrix are exactly those of the last update (a resting body costs nothing;
    // a change of the light alone rebuilds nothing either).
    void Update(const TMatrix4f& bodyMatrix, const TVector4f& light);

    // Draws the volume into the stencil buffer: back faces that fail the depth test
    // increment, front faces that fail it decrement (wrapping). Face culling must be on; the
    // caller sets stencil test, masks and polygon offset. Draws nothing while IsOpen is set.
    // Leaves culling back faces, blending off and the colour white.
    void Render() const;

    // Number of triangles of the volume (sides and caps).
    std::size_t TriangleCount() const { return VolumeIndices.size() / 3; }

    std::vector<TVector4f> FacePlanes; // plane of each triangle in world space
    TVertexArray VolumeVertices;       // rebuilt by each update: 4 per silhouette edge, then 3 per triangle
    TIndexArray VolumeIndices;         // 6 per silhouette edge, then 3 per triangle
    TVertexArray ModelVertices;        // mesh vertices in the body's model space, w = 0
    TVertexArray WorldVertices;        // ModelVertices moved by Matrix (x, y, z only)
    TIndexArray CapIndices;            // the mesh's triangle indices as read (not welded)
    TSilhouette Silhouette;            // the silhouette edges of the last update
    TEdgeList Edges;                   // the mesh's edges with their two faces
    TTriangleList Triangles;           // the mesh's triangles with welded indices
    TMatrix4f Matrix;                  // the body matrix of the last update
    // The mesh has an edge without a second face: its volume could not be closed, and an open
    // volume would shade whole screen areas through its hole, so it is not drawn.
    bool IsOpen = false;

private:
    void FindSilhouette(const TVector4f& light);
    void BuildVolume(const TVector4f& light);
    void DrawVolume() const;
    void UpdateFacePlanes();
};

// The frame's scene with stencil shadows, in place of one lit scene pass. The camera, the
// lighting and the view frustum are set up, the volumes updated, the depth test on. In order:
//   - renderScene(true) fills colour and depth with the lit look;
//   - renderShadowVolumes() draws every volume (Render) into the stencil buffer, with colour
//     and depth writes off and a polygon offset of 150 depth units, so that a surface does not
//     shadow itself where its own cap lies on it;
//   - renderScene(false) replaces the colour with the shadowed look where the stencil is not 0
//     and the depth is equal.
// Lit pixels keep the first pass's colour. Afterwards the stencil buffer is clear, the
// stencil test off, depth writes on with GL_LESS, lighting and 2D texturing off. The
// light-model ambient is left at 0 for the rest of the run.
void RenderShadowPath(const std::function<void(bool lit)>& renderScene,
                      const std::function<void()>& renderShadowVolumes);
