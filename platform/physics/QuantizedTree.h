// The search tree of a tree collision, built as Bullet's quantized build builds it, node for
// node, in a fraction of its time.
#pragma once

#include <BulletCollision/CollisionShapes/btOptimizedBvh.h>
#include <BulletCollision/CollisionShapes/btStridingMeshInterface.h>

#include <memory>

// The tree over every triangle of the mesh, quantized over the box [boxMin, boxMax] (the
// mesh shape's local box), the same tree as btOptimizedBvh::build(&mesh, true, boxMin, boxMax)
// gives: the same nodes in the same order, so that searches report the same triangles in the
// same order. Bullet's build unpacks every triangle's quantized box again at each of the tree's
// levels, several times, about 80 ms for the demo's 130,050 triangles; this one unpacks each
// once. The shape that searches it must not own it (btBvhTriangleMeshShape::setOptimizedBvh).
std::unique_ptr<btOptimizedBvh> BuildQuantizedTree(btStridingMeshInterface& mesh, const btVector3& boxMin,
                                                   const btVector3& boxMax);
