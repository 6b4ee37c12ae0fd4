// Shadow volumes: connectivity at build time, silhouette and volume per update, two stencil
// passes per draw.
#include "render/glShadowVolumes.h"

#include "assets/glBinaryModel.h"

#include <GL/gl.h>

#include <stdexcept>
#include <string>

namespace {

// Room the silhouette search starts with, and grows by when full, in edges.
constexpr std::size_t SilhouetteGrowth = 50;

// A point extruded away from the light to infinity: along the ray from a point light through
// it (Lw = 1), or to the one point at infinity opposite a directional light (Lw = 0).
TVector4f Extrude(const TVector4f& p, const TVector4f& light) {
    return {light.w * p.x - light.x, light.w * p.y - light.y, light.w * p.z - light.z, 0.0f};
}

TVector4f Point(const TVector4f& v) {
    return {v.x, v.y, v.z, 1.0f};
}

} // namespace

TShadowVolume::TShadowVolume() : Matrix(MatrixIdentity()) {}

void TShadowVolume::BuildFromMesh(const TGLBinaryMesh& mesh) {
    BuildFromMesh(mesh.Vertices, mesh.Faces);
}

void TShadowVolume::BuildFromMesh(const std::vector<TVector3f>& vertices,
                                  const std::vector<std::array<std::int32_t, 3>>& faces) {
    for (const auto& face : faces)
        for (std::int32_t index : face)
            if (index < 0 || static_cast<std::size_t>(index) >= vertices.size())
                throw std::out_of_range("TShadowVolume: triangle index " + std::to_string(index) +
                                        " outside the mesh's " + std::to_string(vertices.size()) +
                                        " vertices");

    ModelVertices.clear();
    for (const TVector3f& v : vertices)
        ModelVertices.push_back({v.x, v.y, v.z, 0.0f});
    WorldVertices = ModelVertices;

    Triangles.assign(faces.begin(), faces.end());
    CapIndices.clear();
    for (const auto& face : faces)
        for (std::int32_t index : face)
            CapIndices.push_back(static_cast<std::uint32_t>(index));

    WeldTriangleIndices(Triangles, WorldVertices);
    FacePlanes.resize(Triangles.size());
    UpdateFacePlanes();
    BuildEdgeList(Triangles, Edges);
    // Every edge needs its second face for the volume to close. The edge list never changes,
    // so this holds for every update.
    IsOpen = CountOpenEdges(Triangles, Edges) > 0;
    Silhouette.clear();
    VolumeVertices.clear();
    VolumeIndices.clear();
}

void TShadowVolume::UpdateFacePlanes() {
    for (std::size_t i = 0; i < Triangles.size(); ++i) {
        const TTriangleIndices& t = Triangles[i];
        FacePlanes[i] = PlaneFromTriangle(WorldVertices.data(), t[0], t[1], t[2]);
    }
}

void TShadowVolume::Update(const TMatrix4f& bodyMatrix, const TVector4f& light) {
    if (!MatricesDiffer(Matrix, bodyMatrix))
        return;
    Matrix = bodyMatrix;
    for (std::size_t i = 0; i < ModelVertices.size(); ++i) {
        const TVector4f& m = ModelVertices[i];
        const TVector3f p = MatrixTransformPoint(Matrix, {m.x, m.y, m.z});
        WorldVertices[i].x = p.x;
        WorldVertices[i].y = p.y;
        WorldVertices[i].z = p.z;
    }
    UpdateFacePlanes();
    FindSilhouette(light);
    BuildVolume(light);
}

void TShadowVolume::FindSilhouette(const TVector4f& light) {
    // Cleared, not freed: a steady silhouette size reuses the same memory every update.
    Silhouette.clear();
    if (Silhouette.capacity() < SilhouetteGrowth)
        Silhouette.reserve(SilhouetteGrowth);
    for (const TEdge& edge : Edges) {
        if (edge.Face0 == -1 || edge.Face1 == -1)
            continue; // an open edge has no second face to compare with
        const float d0 = Vector4Dot(FacePlanes[edge.Face0], light);
        const float d1 = Vector4Dot(FacePlanes[edge.Face1], light);
        // Lit means strictly positive: a face seen edge-on by the light is unlit.
        if ((d0 <= 0.0f) == (d1 <= 0.0f))
            continue;
        if (Silhouette.size() == Silhouette.capacity())
            Silhouette.reserve(Silhouette.capacity() + SilhouetteGrowth);
        // Against the lit face's own direction along the edge, so that the side quad winds
        // counter-clockwise seen from outside the volume.
        if (d0 > 0.0f)
            Silhouette.push_back({edge.V1, edge.V0});
        else
            Silhouette.push_back({edge.V0, edge.V1});
    }
}

void TShadowVolume::BuildVolume(const TVector4f& light) {
    const std::size_t n = Silhouette.size();
    VolumeVertices.resize(4 * n + CapIndices.size());
    VolumeIndices.resize(6 * n + CapIndices.size());

    // Sides: each silhouette edge A-B with its extrusion, as the triangles (A, B, B') and
    // (B', A', A).
    for (std::size_t i = 0; i < n; ++i) {
        const TVector4f a = Point(WorldVertices[Silhouette[i].Start]);
        const TVector4f b = Point(WorldVertices[Silhouette[i].End]);
        TVector4f* v = &VolumeVertices[4 * i];
        v[0] = a;
        v[1] = b;
        v[2] = Extrude(b, light);
        v[3] = Extrude(a, light);
        const auto first = static_cast<std::uint32_t>(4 * i);
        std::uint32_t* index = &VolumeIndices[6 * i];
        index[0] = first;
        index[1] = first + 1;
        index[2] = first + 2;
        index[3] = first + 2;
        index[4] = first + 3;
        index[5] = first;
    }

    // Caps, keeping each triangle's winding: lit triangles where they are (near cap), the
    // others extruded to infinity (far cap).
    const std::size_t triangles = CapIndices.size() / 3;
    for (std::size_t t = 0; t < triangles; ++t) {
        const bool lit = Vector4Dot(FacePlanes[t], light) > 0.0f;
        for (std::size_t k = 0; k < 3; ++k) {
            const TVector4f p = Point(WorldVertices[CapIndices[3 * t + k]]);
            VolumeVertices[4 * n + 3 * t + k] = lit ? p : Extrude(p, light);
            VolumeIndices[6 * n + 3 * t + k] = static_cast<std::uint32_t>(4 * n + 3 * t + k);
        }
    }
}

void TShadowVolume::Render() const {
    if (IsOpen)
        return;
    // Depth fail: back faces of the volume behind the scene count up ...
    glCullFace(GL_FRONT);
    glStencilOp(GL_KEEP, GL_INCR_WRAP, GL_KEEP);
    DrawVolume();
    // ... and front faces behind it count down.
    glCullFace(GL_BACK);
    glStencilOp(GL_KEEP, GL_DECR_WRAP, GL_KEEP);
    DrawVolume();
}

void TShadowVolume::DrawVolume() const {
    if (VolumeVertices.empty())
        return;
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(4, GL_FLOAT, sizeof(TVector4f), VolumeVertices.data());
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(VolumeIndices.size()), GL_UNSIGNED_INT,
                   VolumeIndices.data());
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisable(GL_BLEND);
    glColor3f(1.0f, 1.0f, 1.0f);
}

void RenderShadowPath(const std::function<void(bool lit)>& renderScene,
                      const std::function<void()>& renderShadowVolumes) {
    // The lit look: colour and depth of the lit pass everywhere.
    const GLfloat noAmbient[] = {0.0f, 0.0f, 0.0f, 0.0f};
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, noAmbient);
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_LIGHTING);
    glColor3f(1.0f, 1.0f, 1.0f);
    glPushMatrix();
    renderScene(true);
    glPopMatrix();

    // Volumes into the stencil buffer only.
    glDisable(GL_BLEND);
    glDisable(GL_ALPHA_TEST);
    glDepthMask(GL_FALSE);
    glEnable(GL_STENCIL_TEST);
    glStencilFunc(GL_ALWAYS, 0, ~0u);
    // Volume fragments are tested 150 depth units behind where they are, so that a cap lying
    // on its own surface counts as behind it.
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(0.0f, 150.0f);
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    glStencilMask(0xFF);
    // The volumes' two passes tell front from back faces by culling (the scene leaves it on).
    glEnable(GL_CULL_FACE);
    renderShadowVolumes();
    glDisable(GL_POLYGON_OFFSET_FILL);

    // The unlit pass where a volume left a count, on exactly the surfaces drawn first. The
    // shadows cover a small part of the picture: every other pixel fails the stencil test
    // before it is shaded, so this pass costs far less than the first.
    glStencilFunc(GL_NOTEQUAL, 0, ~0u);
    glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
    glDepthMask(GL_FALSE);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDepthFunc(GL_EQUAL);
    glEnable(GL_TEXTURE_2D);
    glDisable(GL_LIGHTING);
    renderScene(false);

    glDisable(GL_BLEND);
    glDepthFunc(GL_LESS);
    glDepthMask(GL_TRUE);
    glDisable(GL_STENCIL_TEST);
    glClear(GL_STENCIL_BUFFER_BIT);
    glDisable(GL_LIGHTING);
    glDisable(GL_TEXTURE_2D);
}
