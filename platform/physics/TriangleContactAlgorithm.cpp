// Contacts between a convex hull and a tree collision: one persistent manifold per touched
// triangle, the triangle's face normal as the contact normal, and the hull's most opposed face
// clipped against the triangle's prism for the points.
//
// Why not Bullet's own convex-versus-mesh algorithm: it keeps one four-point manifold per
// hull and mesh, replacing points every step, so long hulls rock on the triangles; and its
// separating-axis choice against single thin triangles sometimes picks a sideways axis, a
// normal along the ground with a huge impulse that stops a driving body dead.
#include "platform/physics/PhysicsObjects.h"

#include <BulletCollision/CollisionDispatch/btCollisionObjectWrapper.h>

#include <algorithm>
#include <cmath>

namespace {

struct TTriangle {
    int Index;
    btVector3 Vertices[3];
};

// Gathers the triangles the search tree finds in a box.
struct TTriangleCollector final : btTriangleCallback {
    std::vector<TTriangle>* Triangles = nullptr;
    void processTriangle(btVector3* triangle, int, int triangleIndex) override {
        Triangles->push_back({triangleIndex, {triangle[0], triangle[1], triangle[2]}});
    }
};

struct TCandidate {
    btVector3 Point; // on the hull, hull space
    btScalar Depth;  // signed distance from the triangle's plane, negative inside
};

class TTriangleContactAlgorithm final : public btCollisionAlgorithm {
public:
    TTriangleContactAlgorithm(const btCollisionAlgorithmConstructionInfo& info, bool swapped)
        : btCollisionAlgorithm(info), Swapped(swapped) {}

    ~TTriangleContactAlgorithm() override {
        for (const TTriangleManifold& entry : Manifolds)
            m_dispatcher->releaseManifold(entry.Manifold);
    }

    void processCollision(const btCollisionObjectWrapper* body0Wrap,
                          const btCollisionObjectWrapper* body1Wrap, const btDispatcherInfo& dispatchInfo,
                          btManifoldResult*) override;

    btScalar calculateTimeOfImpact(btCollisionObject*, btCollisionObject*, const btDispatcherInfo&,
                                   btManifoldResult*) override {
        return 1;
    }

    void getAllContactManifolds(btManifoldArray& manifolds) override {
        for (const TTriangleManifold& entry : Manifolds)
            manifolds.push_back(entry.Manifold);
    }

private:
    struct TTriangleManifold {
        int Triangle;
        btPersistentManifold* Manifold;
        unsigned Stamp;
    };

    // What every triangle of one call shares.
    struct TQuery {
        const THullGeometry* Hull;
        const btCollisionObjectWrapper* HullWrap;
        const btCollisionObject* HullObject;
        const btCollisionObject* TreeObject;
        btTransform HullTransform; // hull space -> world
        btTransform TreeToHull;    // tree space -> hull space
        btVector3 LinearVelocity;  // of the hull's body, hull space
        btScalar AngularReach;     // |omega| x largest distance of a hull point from the centre of mass
        btScalar TimeStep;
    };

    void ContactTriangle(const TQuery& query, const TTriangle& triangle);
    void RemoveSharedEdgePoints();
    btPersistentManifold* ManifoldFor(const TQuery& query, int triangle);
    void Insert(const TQuery& query, btPersistentManifold* manifold, const btVector3& normal, int triangle);

    std::vector<TTriangleManifold> Manifolds;
    std::vector<TTriangle> Triangles;
    std::vector<btVector3> Polygon, Clipped;
    std::vector<TCandidate> Candidates;
    // This step's points, while RemoveSharedEdgePoints decides which of them go.
    struct TEdgePoint {
        btPersistentManifold* Manifold;
        int Index;
        bool Remove;
    };
    std::vector<TEdgePoint> Points;
    bool Swapped;
    unsigned Stamp = 0;
};

void TTriangleContactAlgorithm::processCollision(const btCollisionObjectWrapper* body0Wrap,
                                                 const btCollisionObjectWrapper* body1Wrap,
                                                 const btDispatcherInfo& dispatchInfo, btManifoldResult*) {
    const btCollisionObjectWrapper* hullWrap = Swapped ? body1Wrap : body0Wrap;
    const btCollisionObjectWrapper* treeWrap = Swapped ? body0Wrap : body1Wrap;
    const auto* hullCollision =
        static_cast<const TPhysicsCollision*>(hullWrap->getCollisionShape()->getUserPointer());
    const auto* treeShape = static_cast<const btBvhTriangleMeshShape*>(treeWrap->getCollisionShape());
    if (hullCollision == nullptr || !hullCollision->IsConvexHull())
        return;

    TQuery query;
    query.Hull = &hullCollision->Hull;
    query.HullWrap = hullWrap;
    query.HullObject = hullWrap->getCollisionObject();
    query.TreeObject = treeWrap->getCollisionObject();
    query.HullTransform = hullWrap->getWorldTransform();
    query.TreeToHull = query.HullTransform.inverseTimes(treeWrap->getWorldTransform());
    query.TimeStep = dispatchInfo.m_timeStep > 0 ? dispatchInfo.m_timeStep : btScalar(1.0 / 60.0);

    // Speculative reach: points that the hull's motion can close within this step count as
    // contacts, so that a fast body is stopped at the surface instead of ending up inside.
    btVector3 linear(0, 0, 0), angular(0, 0, 0), centre = query.HullTransform.getOrigin();
    if (const btRigidBody* rigid = btRigidBody::upcast(query.HullObject)) {
        linear = rigid->getLinearVelocity();
        angular = rigid->getAngularVelocity();
        centre = rigid->getCenterOfMassPosition();
    }
    const btMatrix3x3& basis = query.HullTransform.getBasis();
    query.LinearVelocity = basis.transpose() * linear;
    const btVector3 centreInHull = query.HullTransform.invXform(centre);
    query.AngularReach =
        angular.length() * (query.Hull->Radius + (query.Hull->Centroid - centreInHull).length());
    const btScalar reach =
        ContactThreshold + (query.LinearVelocity.length() + query.AngularReach) * query.TimeStep;

    // The hull's box in tree space, grown by the reach.
    const btTransform hullToTree = query.TreeToHull.inverse();
    const btVector3 localCentre = (query.Hull->BoxMin + query.Hull->BoxMax) * btScalar(0.5);
    const btVector3 localHalf = (query.Hull->BoxMax - query.Hull->BoxMin) * btScalar(0.5);
    const btMatrix3x3 absolute = hullToTree.getBasis().absolute();
    const btVector3 treeCentre = hullToTree(localCentre);
    const btVector3 treeHalf =
        btVector3(absolute[0].dot(localHalf), absolute[1].dot(localHalf), absolute[2].dot(localHalf)) +
        btVector3(reach, reach, reach);

    Triangles.clear();
    TTriangleCollector collector;
    collector.Triangles = &Triangles;
    treeShape->processAllTriangles(&collector, treeCentre - treeHalf, treeCentre + treeHalf);

    ++Stamp;
    for (const TTriangle& triangle : Triangles)
        ContactTriangle(query, triangle);

    RemoveSharedEdgePoints();

    // Manifolds of triangles not touched in this step go; the others drop stale points. The
    // rest keep their order (RemoveSharedEdgePoints relies on it).
    size_t kept = 0;
    for (TTriangleManifold& entry : Manifolds) {
        if (entry.Stamp == Stamp) {
            entry.Manifold->refreshContactPoints(query.HullObject->getWorldTransform(),
                                                 query.TreeObject->getWorldTransform());
        }
        if (entry.Stamp != Stamp || entry.Manifold->getNumContacts() == 0)
            m_dispatcher->releaseManifold(entry.Manifold);
        else
            Manifolds[kept++] = entry;
    }
    Manifolds.resize(kept);
}

void TTriangleContactAlgorithm::ContactTriangle(const TQuery& query, const TTriangle& triangle) {
    const THullGeometry& hull = *query.Hull;
    const btVector3 a = query.TreeToHull(triangle.Vertices[0]);
    const btVector3 b = query.TreeToHull(triangle.Vertices[1]);
    const btVector3 c = query.TreeToHull(triangle.Vertices[2]);
    btVector3 normal = (b - a).cross(c - a);
    const btScalar length2 = normal.length2();
    if (!(length2 > btScalar(1e-20)))
        return;
    normal /= btSqrt(length2);
    const btScalar plane = normal.dot(a);

    // One-sided faces: a hull whose centre lies behind the face gets nothing from it.
    if (normal.dot(hull.Centroid) - plane < 0)
        return;

    // How far points may be apart and still count: the threshold plus what the hull's motion
    // toward the face closes in this step.
    const btScalar approach = std::max(btScalar(0), -query.LinearVelocity.dot(normal) + query.AngularReach);
    const btScalar accept = ContactThreshold + approach * query.TimeStep;

    const int lowest = hull.LowestVertex(normal);
    const btScalar lowestDepth = hull.Vertices[lowest].dot(normal) - plane;
    if (lowestDepth > accept)
        return;

    // The hull's face most opposed to the normal, clipped by the three side planes of the
    // triangle's prism (their inward normals are normal x edge for a counter-clockwise face).
    const THullFace& face = hull.Faces[hull.MostOpposedFace(normal)];
    Polygon.clear();
    for (int index : face.Vertices)
        Polygon.push_back(hull.Vertices[index]);
    const btVector3 corners[3] = {a, b, c};
    for (int edge = 0; edge < 3 && !Polygon.empty(); ++edge) {
        const btVector3& from = corners[edge];
        const btVector3 inward = normal.cross(corners[(edge + 1) % 3] - from);
        Clipped.clear();
        for (size_t i = 0; i < Polygon.size(); ++i) {
            const btVector3& p = Polygon[i];
            const btVector3& q = Polygon[(i + 1) % Polygon.size()];
            const btScalar dp = inward.dot(p - from);
            const btScalar dq = inward.dot(q - from);
            if (dp >= 0)
                Clipped.push_back(p);
            if ((dp >= 0) != (dq >= 0))
                Clipped.push_back(p + (q - p) * (dp / (dp - dq)));
        }
        Polygon.swap(Clipped);
    }

    Candidates.clear();
    for (const btVector3& p : Polygon) {
        const btScalar depth = p.dot(normal) - plane;
        if (depth <= accept)
            Candidates.push_back({p, depth});
    }
    // The hull's lowest vertex belongs to the contact when it lies over the triangle, even if
    // the opposed face does not hold it (a hull standing on an edge or a corner).
    const btVector3& deepest = hull.Vertices[lowest];
    bool insidePrism = true;
    for (int edge = 0; edge < 3; ++edge) {
        const btVector3 inward = normal.cross(corners[(edge + 1) % 3] - corners[edge]);
        insidePrism = insidePrism && inward.dot(deepest - corners[edge]) >= 0;
    }
    if (insidePrism) {
        bool known = false;
        for (const TCandidate& candidate : Candidates)
            known = known || (candidate.Point - deepest).length2() < btScalar(1e-8);
        if (!known)
            Candidates.push_back({deepest, lowestDepth});
    }
    if (Candidates.empty())
        return;

    btPersistentManifold* manifold = ManifoldFor(query, triangle.Index);
    manifold->setContactBreakingThreshold(std::max(accept, manifold->getContactBreakingThreshold()));
    Insert(query, manifold, normal, triangle.Index);
}

btPersistentManifold* TTriangleContactAlgorithm::ManifoldFor(const TQuery& query, int triangle) {
    for (TTriangleManifold& entry : Manifolds) {
        if (entry.Triangle == triangle) {
            if (entry.Stamp != Stamp)
                entry.Manifold->setContactBreakingThreshold(ContactThreshold);
            entry.Stamp = Stamp;
            return entry.Manifold;
        }
    }
    // Body 0 of every manifold is the hull's body, body 1 the tree's.
    btPersistentManifold* manifold = m_dispatcher->getNewManifold(query.HullObject, query.TreeObject);
    manifold->setContactBreakingThreshold(ContactThreshold);
    Manifolds.push_back({triangle, manifold, Stamp});
    return manifold;
}

// Keeps at most four of the candidates (the deepest, the farthest from it, then the two that
// span the largest area on either side) and puts them into the manifold, matching earlier
// points so that their impulses carry over.
void TTriangleContactAlgorithm::Insert(const TQuery& query, btPersistentManifold* manifold,
                                       const btVector3& normal, int triangle) {
    int chosen[4];
    int count = 0;
    if (Candidates.size() <= 4) {
        for (size_t i = 0; i < Candidates.size(); ++i)
            chosen[count++] = int(i);
    } else {
        int deepest = 0;
        for (int i = 1; i < int(Candidates.size()); ++i)
            if (Candidates[i].Depth < Candidates[deepest].Depth)
                deepest = i;
        int far = deepest;
        btScalar farDistance = -1;
        for (int i = 0; i < int(Candidates.size()); ++i) {
            const btScalar d = (Candidates[i].Point - Candidates[deepest].Point).length2();
            if (d > farDistance) {
                farDistance = d;
                far = i;
            }
        }
        const btVector3 axis = Candidates[far].Point - Candidates[deepest].Point;
        int left = -1, right = -1;
        btScalar leftArea = 0, rightArea = 0;
        for (int i = 0; i < int(Candidates.size()); ++i) {
            const btScalar area = normal.dot(axis.cross(Candidates[i].Point - Candidates[deepest].Point));
            if (area > leftArea) {
                leftArea = area;
                left = i;
            }
            if (area < rightArea) {
                rightArea = area;
                right = i;
            }
        }
        chosen[count++] = deepest;
        if (far != deepest)
            chosen[count++] = far;
        if (left >= 0)
            chosen[count++] = left;
        if (right >= 0)
            chosen[count++] = right;
    }

    const btTransform& hullBody = query.HullObject->getWorldTransform();
    const btTransform& treeBody = query.TreeObject->getWorldTransform();
    const btVector3 worldNormal = query.HullTransform.getBasis() * normal;
    for (int k = 0; k < count; ++k) {
        const TCandidate& candidate = Candidates[chosen[k]];
        const btVector3 onHull = query.HullTransform(candidate.Point);
        const btVector3 onTree = onHull - worldNormal * candidate.Depth;
        btManifoldPoint point(hullBody.invXform(onHull), treeBody.invXform(onTree), worldNormal,
                              candidate.Depth);
        point.m_positionWorldOnA = onHull;
        point.m_positionWorldOnB = onTree;
        point.m_partId0 = query.HullWrap->m_partId;
        point.m_index0 = query.HullWrap->m_index;
        point.m_partId1 = 0;
        point.m_index1 = triangle;
        const int cached = manifold->getCacheEntry(point);
        if (cached >= 0)
            manifold->replaceContactPoint(point, cached);
        else
            manifold->addManifoldPoint(point);
    }
}

// Where a hull's face lies on two triangles of one plane, both clip it along their shared edge
// and both manifolds get the same points there. Such a pair is one contact twice: it adds rows
// to every iteration and leaves the solver a share of load that neither point decides, which
// it settles only slowly. Of the points at one place with one normal, the one of the oldest
// manifold stays (manifolds stay in the order they were made, so the same copy stays from step
// to step and keeps its impulses), the others go.
void TTriangleContactAlgorithm::RemoveSharedEdgePoints() {
    // Same place: within 0.01 units; same normal: within 0.3 degrees.
    constexpr btScalar SamePlace2 = btScalar(1e-4), SameNormal = btScalar(0.99999);
    Points.clear();
    for (const TTriangleManifold& entry : Manifolds)
        if (entry.Stamp == Stamp)
            for (int p = 0; p < entry.Manifold->getNumContacts(); ++p)
                Points.push_back({entry.Manifold, p, false});
    if (Points.size() < 2)
        return;
    auto point = [](const TEdgePoint& e) -> const btManifoldPoint& { return e.Manifold->getContactPoint(e.Index); };
    bool any = false;
    for (size_t i = 1; i < Points.size(); ++i) {
        const btManifoldPoint& p = point(Points[i]);
        for (size_t k = 0; k < i; ++k) {
            if (Points[k].Remove)
                continue;
            const btManifoldPoint& q = point(Points[k]);
            if (q.m_normalWorldOnB.dot(p.m_normalWorldOnB) > SameNormal &&
                (q.getPositionWorldOnA() - p.getPositionWorldOnA()).length2() < SamePlace2) {
                Points[i].Remove = any = true;
                break;
            }
        }
    }
    // Highest index first within each manifold (they were listed in index order): removing a
    // point moves the last one into its slot.
    for (size_t i = Points.size(); any && i-- > 0;)
        if (Points[i].Remove)
            Points[i].Manifold->removeContactPoint(Points[i].Index);
}

struct TTriangleAlgorithmCreateFunc final : btCollisionAlgorithmCreateFunc {
    explicit TTriangleAlgorithmCreateFunc(bool swapped) { m_swapped = swapped; }
    btCollisionAlgorithm* CreateCollisionAlgorithm(btCollisionAlgorithmConstructionInfo& info,
                                                   const btCollisionObjectWrapper*,
                                                   const btCollisionObjectWrapper*) override {
        // Not from the dispatcher's pool: its blocks are sized for Bullet's own algorithms.
        // The dispatcher frees blocks outside its pool with btAlignedFree.
        void* memory = btAlignedAlloc(sizeof(TTriangleContactAlgorithm), 16);
        return new (memory) TTriangleContactAlgorithm(info, m_swapped);
    }
};

} // namespace

std::unique_ptr<btCollisionAlgorithmCreateFunc> MakeTriangleAlgorithmCreateFunc(bool swapped) {
    return std::make_unique<TTriangleAlgorithmCreateFunc>(swapped);
}
