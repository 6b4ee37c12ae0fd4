#include "platform/physics/QuantizedTree.h"

#include <algorithm>
#include <vector>

namespace {

// Bullet's own quantized build with every value it reads per level computed once: a leaf's
// centre (of its unpacked box) and its box packed again the way an internal node packs it.
// The arithmetic is Bullet's, in its order, so the splits are bit for bit the same.
class TQuantizedTree final : public btOptimizedBvh {
public:
    void Build(btStridingMeshInterface& mesh, const btVector3& boxMin, const btVector3& boxMax);

private:
    struct TLeaf {
        btQuantizedBvhNode Node;
        unsigned short MergedMin[3], MergedMax[3]; // the box an internal node takes from the leaf
        btScalar Centre[3];
    };

    void BuildRange(int begin, int end);
    int SplitAxis(int begin, int end, btVector3& means) const;
    int Partition(int begin, int end, int axis, btScalar splitValue);

    std::vector<TLeaf> Leaves;
};

// The leaves as Bullet's QuantizedNodeTriangleCallback makes them.
template <typename TLeaf> struct TLeafCollector final : btInternalTriangleIndexCallback {
    const btQuantizedBvh* Tree = nullptr;
    std::vector<TLeaf>* Leaves = nullptr;
    void internalProcessTriangleIndex(btVector3* triangle, int partId, int triangleIndex) override {
        btVector3 low(BT_LARGE_FLOAT, BT_LARGE_FLOAT, BT_LARGE_FLOAT);
        btVector3 high(-BT_LARGE_FLOAT, -BT_LARGE_FLOAT, -BT_LARGE_FLOAT);
        for (int i = 0; i < 3; ++i) {
            low.setMin(triangle[i]);
            high.setMax(triangle[i]);
        }
        // A box with no extent along an axis (a level triangle) gets a small one.
        const btScalar minimum = btScalar(0.002), half = btScalar(0.001);
        for (int axis = 0; axis < 3; ++axis) {
            if (high[axis] - low[axis] < minimum) {
                high[axis] = high[axis] + half;
                low[axis] = low[axis] - half;
            }
        }
        TLeaf& leaf = Leaves->emplace_back();
        btQuantizedBvhNode& node = leaf.Node;
        Tree->quantize(node.m_quantizedAabbMin, low, 0);
        Tree->quantize(node.m_quantizedAabbMax, high, 1);
        node.m_escapeIndexOrTriangleIndex = (partId << (31 - MAX_NUM_PARTS_IN_BITS)) | triangleIndex;
    }
};

// Triangles in all parts of a mesh.
int TriangleCount(btStridingMeshInterface& mesh) {
    int total = 0;
    for (int part = 0; part < mesh.getNumSubParts(); ++part) {
        const unsigned char *vertices = nullptr, *indices = nullptr;
        int vertexCount = 0, vertexStride = 0, indexStride = 0, triangles = 0;
        PHY_ScalarType vertexType, indexType;
        mesh.getLockedReadOnlyVertexIndexBase(&vertices, vertexCount, vertexType, vertexStride, &indices,
                                              indexStride, triangles, indexType, part);
        mesh.unLockReadOnlyVertexBase(part);
        total += triangles;
    }
    return total;
}

void TQuantizedTree::Build(btStridingMeshInterface& mesh, const btVector3& boxMin, const btVector3& boxMax) {
    setQuantizationValues(boxMin, boxMax);
    Leaves.clear();
    Leaves.reserve(size_t(TriangleCount(mesh)));
    TLeafCollector<TLeaf> collector;
    collector.Tree = this;
    collector.Leaves = &Leaves;
    mesh.InternalProcessAllTriangles(&collector, m_bvhAabbMin, m_bvhAabbMax);

    const int count = int(Leaves.size());
    for (TLeaf& leaf : Leaves) {
        const btVector3 low = unQuantize(leaf.Node.m_quantizedAabbMin);
        const btVector3 high = unQuantize(leaf.Node.m_quantizedAabbMax);
        const btVector3 centre = btScalar(0.5) * (high + low);
        for (int axis = 0; axis < 3; ++axis)
            leaf.Centre[axis] = centre[axis];
        quantize(leaf.MergedMin, low, 0);
        quantize(leaf.MergedMax, high, 1);
    }

    m_quantizedContiguousNodes.resize(2 * count);
    m_curNodeIndex = 0;
    if (count > 0)
        BuildRange(0, count);
    if (count > 0 && m_SubtreeHeaders.size() == 0) {
        // A tree smaller than one subtree still gets a header for the whole of it.
        btBvhSubtreeInfo& subtree = m_SubtreeHeaders.expand();
        subtree.setAabbFromQuantizeNode(m_quantizedContiguousNodes[0]);
        subtree.m_rootNodeIndex = 0;
        subtree.m_subtreeSize =
            m_quantizedContiguousNodes[0].isLeafNode() ? 1 : m_quantizedContiguousNodes[0].getEscapeIndex();
    }
    m_subtreeHeaderCount = m_SubtreeHeaders.size();
    Leaves = {};
}

void TQuantizedTree::BuildRange(int begin, int end) {
    const int count = end - begin;
    const int nodeIndex = m_curNodeIndex;
    if (count == 1) {
        m_quantizedContiguousNodes[nodeIndex] = Leaves[size_t(begin)].Node;
        ++m_curNodeIndex;
        return;
    }
    btVector3 means;
    const int axis = SplitAxis(begin, end, means);
    int split = Partition(begin, end, axis, means[axis]);
    // Bullet's guard against deep trees: a split too near either end becomes the middle.
    const int balanced = count / 3;
    if (split <= begin + balanced || split >= end - 1 - balanced)
        split = begin + (count >> 1);

    ++m_curNodeIndex;
    const int left = m_curNodeIndex;
    BuildRange(begin, split);
    const int right = m_curNodeIndex;
    BuildRange(split, end);

    // Bullet merges every leaf of the range into the node; the children hold those merges
    // already. A leaf child gives its box as packed again from its unpacked corners.
    btQuantizedBvhNode& node = m_quantizedContiguousNodes[nodeIndex];
    auto merged = [&](int child, int firstLeaf, int side) -> const unsigned short* {
        const btQuantizedBvhNode& c = m_quantizedContiguousNodes[child];
        if (c.isLeafNode())
            return side == 0 ? Leaves[size_t(firstLeaf)].MergedMin : Leaves[size_t(firstLeaf)].MergedMax;
        return side == 0 ? c.m_quantizedAabbMin : c.m_quantizedAabbMax;
    };
    const unsigned short *leftMin = merged(left, begin, 0), *leftMax = merged(left, begin, 1);
    const unsigned short *rightMin = merged(right, split, 0), *rightMax = merged(right, split, 1);
    for (int a = 0; a < 3; ++a) {
        node.m_quantizedAabbMin[a] = std::min(leftMin[a], rightMin[a]);
        node.m_quantizedAabbMax[a] = std::max(leftMax[a], rightMax[a]);
    }

    const int escape = m_curNodeIndex - nodeIndex;
    if (escape * int(sizeof(btQuantizedBvhNode)) > MAX_SUBTREE_SIZE_IN_BYTES)
        updateSubtreeHeaders(left, right);
    m_quantizedContiguousNodes[nodeIndex].m_escapeIndexOrTriangleIndex = -escape;
}

// The axis of the largest variance of the leaves' centres; means gets their mean.
int TQuantizedTree::SplitAxis(int begin, int end, btVector3& means) const {
    const int count = end - begin;
    means.setValue(0, 0, 0);
    for (int i = begin; i < end; ++i) {
        const btScalar* c = Leaves[size_t(i)].Centre;
        means += btVector3(c[0], c[1], c[2]);
    }
    means *= btScalar(1.) / btScalar(count);
    btVector3 variance(0, 0, 0);
    for (int i = begin; i < end; ++i) {
        const btScalar* c = Leaves[size_t(i)].Centre;
        btVector3 difference = btVector3(c[0], c[1], c[2]) - means;
        difference = difference * difference;
        variance += difference;
    }
    variance *= btScalar(1.) / (btScalar(count) - 1);
    return variance.maxAxis();
}

// Moves the leaves whose centre lies beyond splitValue to the front, in Bullet's order of
// swaps; returns where the others begin.
int TQuantizedTree::Partition(int begin, int end, int axis, btScalar splitValue) {
    int split = begin;
    for (int i = begin; i < end; ++i) {
        if (Leaves[size_t(i)].Centre[axis] > splitValue) {
            std::swap(Leaves[size_t(i)], Leaves[size_t(split)]);
            ++split;
        }
    }
    return split;
}

} // namespace

std::unique_ptr<btOptimizedBvh> BuildQuantizedTree(btStridingMeshInterface& mesh, const btVector3& boxMin,
                                                   const btVector3& boxMax) {
    auto tree = std::make_unique<TQuantizedTree>();
    tree->Build(mesh, boxMin, boxMax);
    return tree;
}
