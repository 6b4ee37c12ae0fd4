// The terrain octree: build, display lists and drawing (see glOctree.h).
#include "render/glOctree.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>

namespace {

// The octants: which side of the centre each holds along x, y and z (+1 the upper side, -1
// the lower). The tests are inclusive, so a vertex on a dividing plane belongs to both sides.
struct TOctant {
    int x, y, z;
};
// The first four octants lie above the centre in y and the last four below it; Children,
// ChildCenter and Build's flags all use this index k.
constexpr TOctant Octants[8] = {{-1, 1, 1},  {-1, 1, -1},  {1, 1, -1},  {1, 1, 1},
                                {-1, -1, 1}, {-1, -1, -1}, {1, -1, -1}, {1, -1, 1}};

// Inclusive on both sides: with centre 0, a value of 0 passes for side -1 and for side +1.
bool OnSide(float value, float center, int side) {
    return side < 0 ? value <= center : value >= center;
}

// Draw reaches OpenGL's display lists only through these four wrappers, which GLOctreeLists
// gathers.
bool GLIsList(std::uint32_t list) {
    return glIsList(list) == GL_TRUE;
}

// One list per leaf; texturing, colour, culling and fog are the scene pass's business.
// Unit 0 samples the terrain texture at (u, 1 - v); unit 1 repeats the detail texture 64
// times across the terrain.
std::uint32_t GLCompile(const TOctree& leaf) {
    const GLuint list = glGenLists(1);
    glNewList(list, GL_COMPILE);
    for (std::int32_t t = 0; t < leaf.TriangleCount; ++t) {
        glBegin(GL_TRIANGLES);
        for (int corner = 0; corner < 3; ++corner) {
            const TTerrainVertex& vertex = leaf.Vertices[static_cast<std::size_t>(3 * t + corner)];
            glMultiTexCoord2f(GL_TEXTURE0, vertex.u, 1.0f - vertex.v);
            glMultiTexCoord2f(GL_TEXTURE1, 64.0f * vertex.u, 64.0f * vertex.v);
            glVertex3fv(&vertex.x);
        }
        glEnd();
    }
    glEndList();
    return list;
}

void GLCall(std::uint32_t list) {
    glCallList(list);
}

void GLDelete(std::uint32_t list) {
    glDeleteLists(list, 1);
}

} // namespace

const TOctreeListCalls GLOctreeLists{GLIsList, GLCompile, GLCall, GLDelete};

// DeleteList_ is set only when Draw compiles a list, so a tree that was never drawn frees nothing;
// the children go with their unique_ptrs.
TOctree::~TOctree() {
    if (DisplayList != 0 && DeleteList_ != nullptr)
        DeleteList_(DisplayList);
}

void TOctree::ComputeBounds(const TTerrainVertices& vertices) {
    if (vertices.empty())
        return;
    // The sums are kept in double to lose less precision over many vertices; the centre is the
    // mean of the vertices, not the middle of their range.
    double sumX = 0, sumY = 0, sumZ = 0;
    for (const TTerrainVertex& vertex : vertices) {
        sumX += vertex.x;
        sumY += vertex.y;
        sumZ += vertex.z;
    }
    const double count = static_cast<double>(vertices.size());
    Center.x = static_cast<float>(sumX / count);
    Center.y = static_cast<float>(sumY / count);
    Center.z = static_cast<float>(sumZ / count);
    float dx = 0, dy = 0, dz = 0;
    for (const TTerrainVertex& vertex : vertices) {
        dx = std::max(dx, std::abs(vertex.x - Center.x));
        dy = std::max(dy, std::abs(vertex.y - Center.y));
        dz = std::max(dz, std::abs(vertex.z - Center.z));
    }
    // The cube's side is twice the largest distance from the mean along any axis, so the cube
    // holds every vertex: x values 0, 0, 0 and 4 give centre 1, deviation 3 and width 6 if y and z
    // vary less.
    Width = 2.0f * std::max({dx, dy, dz});
}

void TOctree::Build(const TTerrainVertex* vertices, std::size_t count, const TTerrainVertex& center,
                    float width) {
    const std::size_t triangles = count / 3;
    Center = center;
    Width = width;
    // The depth limit ends the recursion even when splitting stops reducing a node's triangles,
    // since one triangle can go to several children.
    if (triangles <= OctreeMaxTriangles || OctreeDepth >= OctreeMaxDepth) {
        StoreLeaf(vertices, count);
        return;
    }
    Subdivided = true;
    std::array<TBoolArray, 8> flags;
    for (TBoolArray& octant : flags)
        octant.assign(triangles, 0);
    // A triangle is flagged in every octant that holds any of its corners, so one that crosses a
    // dividing plane is copied into several children.
    for (std::size_t i = 0; i < triangles * 3; ++i) {
        const TTerrainVertex& vertex = vertices[i];
        for (int k = 0; k < 8; ++k)
            if (OnSide(vertex.x, center.x, Octants[k].x) && OnSide(vertex.y, center.y, Octants[k].y) &&
                OnSide(vertex.z, center.z, Octants[k].z))
                flags[static_cast<std::size_t>(k)][i / 3] = 1;
    }
    for (int k = 0; k < 8; ++k) {
        const TBoolArray& octant = flags[static_cast<std::size_t>(k)];
        const std::int64_t flagged = std::count(octant.begin(), octant.end(), std::uint8_t{1});
        BuildChild(k, flagged, vertices, count, octant);
    }
}

TTerrainVertex TOctree::ChildCenter(int k) const {
    const TOctant& octant = Octants[k];
    // The child's side is half the parent's, so its centre lies a quarter of the parent's width
    // away on each axis: centre 0 and width 8 give octant 0 the centre (-2, 2, 2).
    const float quarter = Width / 4.0f;
    return TTerrainVertex{Center.x + static_cast<float>(octant.x) * quarter,
                          Center.y + static_cast<float>(octant.y) * quarter,
                          Center.z + static_cast<float>(octant.z) * quarter, 0.0f, 0.0f};
}

void TOctree::BuildChild(int k, std::int64_t triangleCount, const TTerrainVertex* vertices, std::size_t count,
                         const TBoolArray& flags) {
    // An octant with no triangles gets no child, and Draw skips the null slot.
    if (triangleCount <= 0)
        return;
    TTerrainVertices gathered;
    gathered.reserve(static_cast<std::size_t>(triangleCount) * 3);
    // Walks whole triangles only; the second bound stops before any trailing vertex that belongs
    // to no triangle.
    for (std::size_t j = 0; j < count && j / 3 < flags.size(); ++j)
        if (flags[j / 3] != 0)
            gathered.push_back(vertices[j]);
    auto child = std::make_unique<TOctree>();
    TOctree& node = *child;
    Children[static_cast<std::size_t>(k)] = std::move(child);
    node.OctreeMaxTriangles = OctreeMaxTriangles;
    node.OctreeMaxDepth = OctreeMaxDepth;
    // The depth is one higher in each child, so the recursion ends at OctreeMaxDepth.
    node.OctreeDepth = OctreeDepth + 1;
    node.Build(gathered.data(), gathered.size(), ChildCenter(k), Width / 2.0f);
}

void TOctree::StoreLeaf(const TTerrainVertex* vertices, std::size_t count) {
    Subdivided = false;
    TriangleCount = static_cast<std::int32_t>(count / 3);
    Vertices.assign(vertices, vertices + count);
}

std::int64_t TOctree::Draw(TOctree* node, const TFrustum& frustum, const TVector3f& target,
                           const TOctreeListCalls& lists, float drawDistance) {
    if (node == nullptr)
        return 0;
    // Each node is culled as a cube of side Width around Center; a subdivided node outside the
    // frustum skips its whole subtree.
    const float half = node->Width / 2.0f;
    const TVector3f center{node->Center.x, node->Center.y, node->Center.z};
    if (!frustum.IsBoxVisible(center, half, half, half))
        return 0;
    // Only leaves are culled by distance, measured from the cube's centre to target.
    if (!node->Subdivided && VectorDistance(center, target) > drawDistance)
        return 0;
    if (node->Subdivided) {
        std::int64_t drawn = 0;
        for (std::unique_ptr<TOctree>& child : node->Children)
            drawn += Draw(child.get(), frustum, target, lists, drawDistance);
        return drawn;
    }
    // A leaf is compiled on its first visit and counted as drawn only from the next one: the visit
    // that compiles it draws nothing and returns 0.
    if (lists.IsList(node->DisplayList)) {
        lists.Call(node->DisplayList);
        return node->TriangleCount;
    }
    if (!node->Vertices.empty()) {
        node->DisplayList = lists.Compile(*node);
        // Keeps the matching delete call so that the destructor can free the list without the
        // table.
        node->DeleteList_ = lists.Delete;
    }
    return 0;
}
