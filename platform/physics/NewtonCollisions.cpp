// Collisions: convex hulls, compounds of hulls, tree collisions built face by face; their mass
// properties, faces, boxes and reference counts.
#include "platform/physics/PhysicsObjects.h"
#include "platform/physics/QuantizedTree.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

// A face may have many vertices, but not absurdly many: more is a caller's error.
constexpr int MaxFaceVertices = 1024;

// Gives the collision to the world's list, which owns it from here on. Its address does not change
// when the unique_ptr moves, so the returned pointer, the handle and the shape's user pointer all
// refer to the same object. The user pointer lets code that only has the Bullet shape find its
// collision.
TPhysicsCollision* AddCollision(TPhysicsWorld& world, std::unique_ptr<TPhysicsCollision> collision) {
    collision->World = &world;
    collision->Shape->setUserPointer(collision.get());
    collision->Handle = RegisterHandle(collision.get(), THandleKind::Collision);
    world.Collisions.push_back(std::move(collision));
    return world.Collisions.back().get();
}

// The stride is in bytes, so the address is computed on char pointers, with the product in size_t
// so that a large index times the stride cannot overflow int. For example, stride 16 and index 2
// read the three floats that start 32 bytes past base; any bytes after the first three floats of a
// record are never read.
btVector3 ReadPoint(const float* base, int stride, int index) {
    const float* p =
        reinterpret_cast<const float*>(reinterpret_cast<const char*>(base) + size_t(stride) * size_t(index));
    return btVector3(p[0], p[1], p[2]);
}

// A null matrix is not an error: out is already the identity, so the call goes on with no offset.
// Only a non-null matrix is checked by ReadFiniteMatrix.
bool ReadOptionalMatrix(const float* matrix, btTransform& out, const char* call) {
    out.setIdentity();
    return matrix == nullptr || ReadFiniteMatrix(matrix, out, call);
}

// Yields null both for a handle CheckCollision rejects and for a valid collision of another kind.
// Callers therefore only test for null.
TPhysicsCollision* CheckTree(const NewtonCollision* handle, const char* call) {
    TPhysicsCollision* collision = CheckCollision(handle, call);
    if (collision != nullptr && collision->Kind != TCollisionKind::Tree) {
        PhysicsError(call, "not a tree collision; ignored");
        return nullptr;
    }
    return collision;
}

// Bodies hold Bullet's shape pointer: after a tree changes its shape, they get the new one.
void ReplaceTreeShape(TPhysicsCollision& tree, std::unique_ptr<btCollisionShape> shape) {
    // The new shape must map back to the tree, just as AddCollision set it up for the first shape.
    shape->setUserPointer(&tree);
    TPhysicsWorld& world = *tree.World;
    // Every body built on this tree is switched to the new shape, and its box is recomputed
    // because the tree's bounds may have changed. RefilterPending asks the world to refilter its
    // pairs later.
    for (auto& body : world.Bodies) {
        if (body->Collision == &tree) {
            body->Rigid->setCollisionShape(shape.get());
            world.Dynamics->updateSingleAabb(body->Rigid.get());
            world.RefilterPending = true;
        }
    }
    // The old shape is destroyed only here, after no body points at it any more. Swapping it
    // before the loop would leave the bodies holding a freed shape.
    tree.Shape = std::move(shape);
}

// Calls back with the vertices of every polygon of a collision under the transform.
void EmitPolygons(const TPhysicsCollision& collision, const btTransform& transform,
                  NewtonCollisionIterator callback, void* userData, std::vector<float>& buffer) {
    // The callback gets count vertices of three floats each, read from the shared buffer. The
    // pointer is only valid during the call, because the buffer is cleared and refilled for the
    // next face.
    auto emit = [&](int count, int faceId) { callback(userData, count, buffer.data(), faceId); };
    auto put = [&](const btVector3& v) {
        const btVector3 w = transform(v);
        buffer.push_back(w.x());
        buffer.push_back(w.y());
        buffer.push_back(w.z());
    };
    switch (collision.Kind) {
    case TCollisionKind::ConvexHull:
        for (const THullFace& face : collision.Hull.Faces) {
            // Cleared per face, so that each callback sees only this face's vertices.
            buffer.clear();
            for (int index : face.Vertices)
                put(collision.Hull.Vertices[index]);
            emit(int(face.Vertices.size()), collision.ShapeId);
        }
        break;
    case TCollisionKind::Compound:
        // Children were added to the compound with an identity transform, so each child is emitted
        // with the compound's own transform.
        for (const TPhysicsCollision* child : collision.Children)
            EmitPolygons(*child, transform, callback, userData, buffer);
        break;
    case TCollisionKind::Tree: {
        const TTreeGeometry& tree = collision.Tree;
        // A tree with no faces has no mesh, and a tree still between BeginBuild and EndBuild has
        // partial data. Both emit nothing.
        if (!tree.Mesh || tree.Building)
            break;
        for (int face = 0; face < tree.FaceCount(); ++face) {
            const int first = tree.FaceFirstTriangle[face];
            // A face's triangles run up to the next face's first triangle, or up to the total
            // count for the last face.
            const int end =
                face + 1 < tree.FaceCount() ? tree.FaceFirstTriangle[face + 1] : tree.TriangleCount();
            // A face of n vertices is the fan (v0, v1, v2), (v0, v2, v3), ...
            buffer.clear();
            put(tree.Corner(first, 0));
            put(tree.Corner(first, 1));
            for (int t = first; t < end; ++t)
                put(tree.Corner(t, 2));
            // A fan of k triangles has k + 2 vertices. For a quad stored as triangles first and
            // first + 1, the two corners of the first triangle come first, then corner 2 of each
            // triangle gives v2 and v3: four vertices in all, with the face's attribute as its id.
            emit(end - first + 2, tree.FaceAttribute[face]);
        }
        break;
    }
    case TCollisionKind::Empty:
        break;
    }
}

} // namespace

// Gives the world-space box of the collision's points under the transform. An empty collision, a
// compound without children and a tree without triangles all yield a zero-size box at the
// transform's origin.
void CollisionBox(const TPhysicsCollision& collision, const btTransform& transform, btVector3& boxMin,
                  btVector3& boxMax) {
    boxMin = boxMax = transform.getOrigin();
    bool first = true;
    auto include = [&](const btVector3& point) {
        const btVector3 w = transform(point);
        // The first real point replaces the origin seed, so the origin is not counted in the box
        // of a non-empty shape.
        if (first) {
            boxMin = boxMax = w;
            first = false;
        }
        boxMin.setMin(w);
        boxMax.setMax(w);
    };
    switch (collision.Kind) {
    case TCollisionKind::ConvexHull:
        for (const btVector3& v : collision.Hull.Vertices)
            include(v);
        break;
    case TCollisionKind::Compound:
        // Child vertices are already in compound space, because children sit at the identity
        // there.
        for (const TPhysicsCollision* child : collision.Children)
            for (const btVector3& v : child->Hull.Vertices)
                include(v);
        break;
    case TCollisionKind::Tree:
        // All eight corners of the tree's local box are transformed, because under rotation any
        // corner can become the world minimum or maximum.
        if (collision.Tree.TriangleCount() > 0) {
            const btVector3& a = collision.Tree.BoxMin;
            const btVector3& b = collision.Tree.BoxMax;
            // Bits 0, 1 and 2 choose the maximum for x, y and z. For example, corner 5 is (b.x,
            // a.y, b.z).
            for (int corner = 0; corner < 8; ++corner)
                include(btVector3(corner & 1 ? b.x() : a.x(), corner & 2 ? b.y() : a.y(),
                                  corner & 4 ? b.z() : a.z()));
        }
        break;
    case TCollisionKind::Empty:
        break;
    }
}

NewtonCollision* NewtonCreateConvexHull(const NewtonWorld* worldHandle, int count, const float* vertexCloud,
                                        int strideInBytes, int shapeId, const float* offsetMatrix) {
    const char* call = "NewtonCreateConvexHull";
    TPhysicsWorld* world = CheckWorld(worldHandle, call);
    if (world == nullptr)
        return nullptr;
    // The stride must cover at least three floats (12 bytes). A count of zero passes even with a
    // null array.
    if (count < 0 || (count > 0 && vertexCloud == nullptr) || strideInBytes < int(3 * sizeof(float))) {
        PhysicsError(call, "bad point array (count " + std::to_string(count) + ", stride " +
                               std::to_string(strideInBytes) + "); no collision created");
        return nullptr;
    }
    btTransform offset;
    if (!ReadOptionalMatrix(offsetMatrix, offset, call))
        return nullptr;

    std::vector<btVector3> points;
    points.reserve(size_t(count));
    int skipped = 0;
    // Non-finite points are dropped one by one rather than failing the hull. The offset is baked
    // into the kept points, so the hull vertices are already in collision space.
    for (int i = 0; i < count; ++i) {
        const btVector3 p = ReadPoint(vertexCloud, strideInBytes, i);
        if (IsFinite(p))
            points.push_back(offset(p));
        else
            ++skipped;
    }
    if (skipped > 0)
        PhysicsError(call, std::to_string(skipped) + " of " + std::to_string(count) +
                               " points are not finite; skipped");

    auto collision = std::make_unique<TPhysicsCollision>();
    collision->ShapeId = shapeId;
    THullProblem problem;
    collision->Hull = BuildHull(points, problem);
    // A failed hull still yields a handle, but for an empty collision with a btEmptyShape. The
    // partial hull data is reset so that box and polygon queries find no vertices.
    if (problem != THullProblem::None) {
        PhysicsError(call, (problem == THullProblem::TooFewPoints
                                ? "fewer than four usable points (" + std::to_string(points.size()) + ")"
                                : "the " + std::to_string(points.size()) + " points enclose no volume") +
                               "; the collision is empty and touches nothing");
        collision->Kind = TCollisionKind::Empty;
        collision->Hull = THullGeometry{};
        collision->Shape = std::make_unique<btEmptyShape>();
    } else {
        collision->Kind = TCollisionKind::ConvexHull;
        collision->Mass = collision->Hull.Mass;
        auto shape = std::make_unique<btConvexHullShape>();
        for (const btVector3& v : collision->Hull.Vertices)
            shape->addPoint(v, false);
        shape->recalcLocalAabb();
        // Face clipping between hulls works on the exact points (the margin lies outside).
        shape->initializePolyhedralFeatures();
        collision->Shape = std::move(shape);
    }
    return AsHandle(AddCollision(*world, std::move(collision)));
}

NewtonCollision* NewtonCreateCompoundCollision(const NewtonWorld* worldHandle, int count,
                                               const NewtonCollision* const* collisionArray) {
    const char* call = "NewtonCreateCompoundCollision";
    TPhysicsWorld* world = CheckWorld(worldHandle, call);
    if (world == nullptr)
        return nullptr;
    // A count of zero gives a compound with no children.
    if (count < 0 || (count > 0 && collisionArray == nullptr)) {
        PhysicsError(call, "bad child array (count " + std::to_string(count) + "); no collision created");
        return nullptr;
    }
    auto collision = std::make_unique<TPhysicsCollision>();
    collision->Kind = TCollisionKind::Compound;
    // The true enables Bullet's dynamic tree of children, and count is only the initial capacity.
    auto shape = std::make_unique<btCompoundShape>(true, count);
    for (int i = 0; i < count; ++i) {
        // A child CheckCollision rejects is skipped; the compound is built from the children that
        // remain.
        TPhysicsCollision* child = CheckCollision(collisionArray[i], call);
        if (child == nullptr)
            continue;
        if (child->World != world) {
            PhysicsError(call, "child " + std::to_string(i) + " belongs to another world; skipped");
            continue;
        }
        if (child->Kind == TCollisionKind::Empty)
            continue; // reported when it was created
        if (child->Kind != TCollisionKind::ConvexHull) {
            PhysicsError(call, "child " + std::to_string(i) + " is not a convex hull; skipped");
            continue;
        }
        // The child's Bullet shape is shared, not copied. Raising RefCount keeps the child alive
        // after the caller releases it, for as long as this compound holds it.
        shape->addChildShape(btTransform::getIdentity(), child->Shape.get());
        ++child->RefCount;
        collision->Children.push_back(child);
        // The compound's mass properties are the sum of its accepted children's mass properties.
        collision->Mass.Add(child->Mass);
    }
    collision->Shape = std::move(shape);
    return AsHandle(AddCollision(*world, std::move(collision)));
}

NewtonCollision* NewtonCreateTreeCollision(const NewtonWorld* worldHandle, int shapeId) {
    TPhysicsWorld* world = CheckWorld(worldHandle, "NewtonCreateTreeCollision");
    if (world == nullptr)
        return nullptr;
    auto collision = std::make_unique<TPhysicsCollision>();
    collision->Kind = TCollisionKind::Tree;
    collision->ShapeId = shapeId;
    // Until the first EndBuild with faces, the tree uses an empty shape that touches nothing.
    collision->Shape = std::make_unique<btEmptyShape>();
    return AsHandle(AddCollision(*world, std::move(collision)));
}

void NewtonTreeCollisionBeginBuild(const NewtonCollision* handle) {
    const char* call = "NewtonTreeCollisionBeginBuild";
    TPhysicsCollision* tree = CheckTree(handle, call);
    if (tree == nullptr || !WorldAcceptsChanges(*tree->World, call, false))
        return;
    // Bodies drop the old faces now; the old shape goes before the mesh it reads.
    ReplaceTreeShape(*tree, std::make_unique<btEmptyShape>());
    TTreeGeometry& geometry = tree->Tree;
    // The reset clears the faces, box, mesh, search tree and SkippedFaces count. Calling
    // BeginBuild again mid-build starts the build over.
    geometry = TTreeGeometry{};
    geometry.Building = true;
}

void NewtonTreeCollisionAddFace(const NewtonCollision* handle, int vertexCount, const float* vertexPtr,
                                int strideInBytes, int faceAttribute) {
    const char* call = "NewtonTreeCollisionAddFace";
    TPhysicsCollision* tree = CheckTree(handle, call);
    if (tree == nullptr)
        return;
    TTreeGeometry& geometry = tree->Tree;
    // Faces are accepted only between BeginBuild and EndBuild.
    if (!geometry.Building) {
        PhysicsError(call, "NewtonTreeCollisionBeginBuild was not called; face ignored");
        return;
    }
    if (vertexCount < 3 || vertexCount > MaxFaceVertices || vertexPtr == nullptr ||
        strideInBytes < int(3 * sizeof(float))) {
        PhysicsError(call, "bad face (" + std::to_string(vertexCount) + " vertices, stride " +
                               std::to_string(strideInBytes) + "); ignored");
        return;
    }
    // On the stack: a terrain is built from a hundred thousand faces or more.
    std::array<btVector3, MaxFaceVertices> vertices;
    btVector3 normal(0, 0, 0);
    btScalar size = 0;
    // All vertices are read before any is stored, so a single non-finite vertex rejects the whole
    // face. The face is counted in SkippedFaces and reported at EndBuild.
    for (int i = 0; i < vertexCount; ++i) {
        vertices[size_t(i)] = ReadPoint(vertexPtr, strideInBytes, i);
        if (!IsFinite(vertices[size_t(i)])) {
            ++geometry.SkippedFaces;
            return;
        }
    }
    // The summed fan cross products give twice the face's vector area, and size is the largest
    // squared distance from v0. For the triangle (0,0,0), (1,0,0), (0,1,0), normal is (0,0,1), so
    // its length is 1 against a threshold of 1e-10 × 1, and the face is kept.
    for (int i = 1; i + 1 < vertexCount; ++i) {
        normal += (vertices[size_t(i)] - vertices[0]).cross(vertices[size_t(i) + 1] - vertices[0]);
        size = std::max(size, (vertices[size_t(i)] - vertices[0]).length2());
    }
    // The loop never reaches the last vertex as its i, so its distance is added here.
    size = std::max(size, (vertices[size_t(vertexCount) - 1] - vertices[0]).length2());
    // No area (relative to the face's size): it could never give a contact normal.
    if (!(normal.length() > btScalar(1e-10) * size)) {
        ++geometry.SkippedFaces;
        return;
    }
    const int face = geometry.FaceCount();
    // Records where this face's triangles start, so that EmitPolygons can regroup triangles into
    // faces.
    geometry.FaceFirstTriangle.push_back(geometry.TriangleCount());
    geometry.FaceAttribute.push_back(faceAttribute);
    // Fan triangulation with vertexCount − 2 triangles. Corners are not shared: CornerIndices just
    // counts 0, 1, 2, and so on. A pentagon adds 3 triangles, 9 corners and 27 floats.
    for (int i = 1; i + 1 < vertexCount; ++i) {
        for (const btVector3& corner : {vertices[0], vertices[size_t(i)], vertices[size_t(i) + 1]}) {
            geometry.CornerIndices.push_back(int(geometry.CornerIndices.size()));
            geometry.Corners.insert(geometry.Corners.end(), {corner.x(), corner.y(), corner.z()});
        }
        geometry.TriangleFace.push_back(face);
    }
    // face counts only accepted faces, so the first accepted face seeds the box even if earlier
    // ones were skipped.
    if (face == 0)
        geometry.BoxMin = geometry.BoxMax = vertices[0];
    for (int i = 0; i < vertexCount; ++i) {
        geometry.BoxMin.setMin(vertices[size_t(i)]);
        geometry.BoxMax.setMax(vertices[size_t(i)]);
    }
}

void NewtonTreeCollisionEndBuild(const NewtonCollision* handle, int) {
    const char* call = "NewtonTreeCollisionEndBuild";
    TPhysicsCollision* tree = CheckTree(handle, call);
    if (tree == nullptr || !WorldAcceptsChanges(*tree->World, call, false))
        return;
    TTreeGeometry& geometry = tree->Tree;
    if (!geometry.Building) {
        PhysicsError(call, "NewtonTreeCollisionBeginBuild was not called; ignored");
        return;
    }
    // Building is cleared before the face check, so a build with no faces still ends properly,
    // with the tree as its empty shape.
    geometry.Building = false;
    if (geometry.SkippedFaces > 0)
        PhysicsError(call, std::to_string(geometry.SkippedFaces) + " of " +
                               std::to_string(geometry.SkippedFaces + geometry.FaceCount()) +
                               " faces skipped (no area or not finite)");
    if (geometry.TriangleCount() == 0)
        return; // stays the empty shape: a tree without faces touches nothing
    // btTriangleIndexVertexArray keeps pointers into CornerIndices and Corners rather than copies.
    // Those vectors must not change while Mesh is alive, which is why BeginBuild replaces the
    // shape before resetting the geometry.
    geometry.Mesh = std::make_unique<btTriangleIndexVertexArray>(
        geometry.TriangleCount(), geometry.CornerIndices.data(), int(3 * sizeof(int)),
        int(geometry.Corners.size() / 3), geometry.Corners.data(), int(3 * sizeof(float)));
    // The mesh's box is known from the faces; without it the shape would search every triangle
    // six times for it. Adding the shape's margin (0) as Bullet does turns a -0 maximum into 0.
    geometry.Mesh->setPremadeAabb(geometry.BoxMin, geometry.BoxMax + btVector3(0, 0, 0));
    // The shape is told not to build its own tree. The quantized tree is built next from the
    // premade box, owned by geometry.Search, and attached to the shape.
    auto shape = std::make_unique<btBvhTriangleMeshShape>(geometry.Mesh.get(), true, false);
    geometry.Search = BuildQuantizedTree(*geometry.Mesh, shape->getLocalAabbMin(), shape->getLocalAabbMax());
    shape->setOptimizedBvh(geometry.Search.get());
    // Bodies receive the shape only after it is fully set up, and the empty shape from BeginBuild
    // is freed then.
    ReplaceTreeShape(*tree, std::move(shape));
}

void NewtonConvexCollisionCalculateInertialMatrix(const NewtonCollision* handle, float* inertia,
                                                  float* origin) {
    const char* call = "NewtonConvexCollisionCalculateInertialMatrix";
    TPhysicsCollision* collision = CheckCollision(handle, call);
    // For a bad handle or a tree, the default-built properties are written, so both outputs are
    // always filled.
    TUnitMassProperties properties;
    if (collision != nullptr) {
        if (collision->Kind == TCollisionKind::Tree)
            PhysicsError(call, "a tree collision has no mass properties; zeros returned");
        else
            properties = UnitMassProperties(collision->Mass);
    }
    WriteVector(properties.InertiaDiagonal, inertia);
    WriteVector(properties.Centroid, origin);
}

void NewtonCollisionForEachPolygonDo(const NewtonCollision* handle, const float* matrix,
                                     NewtonCollisionIterator callback, void* userData) {
    const char* call = "NewtonCollisionForEachPolygonDo";
    TPhysicsCollision* collision = CheckCollision(handle, call);
    btTransform transform;
    // A null callback or a rejected matrix makes the call return without emitting anything.
    if (collision == nullptr || callback == nullptr || !ReadOptionalMatrix(matrix, transform, call))
        return;
    std::vector<float> buffer;
    // Iterating is a counter, not a flag, so nested iterations work. While it is above zero,
    // NewtonReleaseCollision refuses to free a collision from inside the callback.
    ++collision->World->Iterating;
    EmitPolygons(*collision, transform, callback, userData, buffer);
    --collision->World->Iterating;
}

void NewtonReleaseCollision(const NewtonWorld* worldHandle, const NewtonCollision* handle) {
    const char* call = "NewtonReleaseCollision";
    TPhysicsWorld* world = CheckWorld(worldHandle, call);
    TPhysicsCollision* collision = world ? CheckCollision(handle, call) : nullptr;
    if (world == nullptr || collision == nullptr)
        return;
    if (collision->World != world) {
        PhysicsError(call, "the collision belongs to another world; ignored");
        return;
    }
    // During world destruction, releases are ignored without an error.
    if (world->Phase == TWorldPhase::Destroying)
        return;
    // Only the release that would free the collision is refused. Dropping one of several
    // references inside a callback frees nothing.
    if (world->Iterating > 0 && collision->RefCount == 1) {
        PhysicsError(call, "would free a collision inside body, ray or polygon callbacks; ignored");
        return;
    }
    // A body or compound still holding it keeps it alive; releasing more often than it was
    // created would pull it from under them.
    if (collision->ProgramReferences <= 0) {
        PhysicsError(call, "the collision was released more often than it was created; ignored");
        return;
    }
    // ProgramReferences counts the caller's references, and RefCount adds those held by bodies and
    // compounds. For example, with 1 and 2 the release leaves 0 and 1, so the compound keeps the
    // hull alive, and a further release is refused.
    --collision->ProgramReferences;
    if (--collision->RefCount == 0)
        world->ReleaseCollision(collision);
}
