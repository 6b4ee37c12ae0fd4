// Joint rigs shared by the joint and solver tests.
#include "JointRigs.h"

// Builds each body's world frame from its local frame; three linear rows tie the pivots together
// along pin, up and right, and two rows at points 50 out along each body's pin hold the pins
// parallel, leaving turning about the pin free.
void SubmitHinge(const NewtonJoint* joint, float) {
    const auto* hinge = static_cast<const THinge*>(NewtonJointGetUserData(joint));
    const TMatrix4f m0 = MatrixMultiply(hinge->Local0, TPhysicsTestWorld::Matrix(hinge->Child));
    const TMatrix4f m1 = MatrixMultiply(hinge->Local1, TPhysicsTestWorld::Matrix(hinge->Parent));
    // Elements 12 to 14 hold the translation.
    const TVector3f p0{m0[12], m0[13], m0[14]}, p1{m1[12], m1[13], m1[14]};
    const TVector3f pin = MatrixAxis(m0, 0), up = MatrixAxis(m0, 1), right = MatrixAxis(m0, 2);
    for (const TVector3f& d : {pin, up, right})
        NewtonUserJointAddLinearRow(joint, &p0.x, &p1.x, &d.x);
    // The 50-unit lever turns a small angle between the pins into a clear offset at q0 and q1,
    // which the up and right rows then resist.
    const TVector3f q0 = VectorAdd(p0, VectorScale(pin, 50)),
                    q1 = VectorAdd(p1, VectorScale(MatrixAxis(m1, 0), 50));
    for (const TVector3f& d : {up, right})
        NewtonUserJointAddLinearRow(joint, &q0.x, &q1.x, &d.x);
}

// Tilts by the slope angle about z and places the origin 1.05 along the tilted up direction (-sin,
// cos, 0), then adds the yaw about y; for 15 degrees the origin is about (-0.27, 1.01, 0).
TMatrix4f SlopeStart(float degrees, float yaw) {
    const float angle = degrees * float(M_PI) / 180.0f;
    return MatrixMultiply(
        RotationMatrix({0, 1, 0}, yaw),
        RotationMatrix({0, 0, 1}, angle, {-1.05f * std::sin(angle), 1.05f * std::cos(angle), 0}));
}

// Distance between the two pivots in world space; zero while the hinge holds.
float HingeSeparation(const THinge& hinge) {
    const TMatrix4f m0 = MatrixMultiply(hinge.Local0, TPhysicsTestWorld::Matrix(hinge.Child));
    const TMatrix4f m1 = MatrixMultiply(hinge.Local1, TPhysicsTestWorld::Matrix(hinge.Parent));
    return VectorDistance({m0[12], m0[13], m0[14]}, {m1[12], m1[13], m1[14]});
}

void AlignTangentWithTheHull(const NewtonMaterial* material) {
    const auto* rule = static_cast<const THoldRule*>(NewtonMaterialGetMaterialPairUserData(material));
    float position[3], normal[3];
    NewtonMaterialGetContactPositionAndNormal(material, position, normal);
    // Tangent 0 follows the hull's z axis, with its sign flipped by whether the normal points up.
    TVector3f direction{0.0f, 0.0f, normal[1] > 0.0f ? -1.0f : 1.0f};
    MatrixRotateVector(TPhysicsTestWorld::Matrix(rule->Hull), direction);
    NewtonMaterialContactRotateTangentDirections(material, &direction.x);
}

// Acceleration -4 times the tangent speed makes motion along the hull's axis die away;
// SlideContact aligns the tangent but leaves it free.
int HoldContact(const NewtonMaterial* material, const NewtonContact*) {
    AlignTangentWithTheHull(material);
    NewtonMaterialSetContactTangentAcceleration(material,
                                                -4.0f * NewtonMaterialGetContactTangentSpeed(material, 0), 0);
    return 1;
}

int SlideContact(const NewtonMaterial* material, const NewtonContact*) {
    AlignTangentWithTheHull(material);
    return 1;
}

std::unique_ptr<THullOnTracks> AddHullOnTracks(TPhysicsTestWorld& physics, const TMatrix4f& start,
                                               NewtonContactProcess rule) {
    // Heap-allocated so that the addresses of Rule and Hinges, given to the engine as user data,
    // stay fixed while the object lives.
    auto tank = std::make_unique<THullOnTracks>();
    tank->Hull = physics.AddBody(physics.MakeBox({14, 4, 30}, {0, 3, 0}), 25.0f, start);
    tank->Rule.Hull = tank->Hull;
    const int group = NewtonMaterialCreateGroupID(physics.World);
    for (float side : {1.0f, -1.0f}) {
        NewtonBody* track = physics.AddBody(physics.MakeHull(TrackLoop(side)), 25.0f, start);
        NewtonBodySetMaterialGroupID(track, group);
        tank->Tracks.push_back(track);
    }
    NewtonMaterialSetDefaultFriction(physics.World, group, 0, 4.0f, 6.0f);
    NewtonMaterialSetDefaultSoftness(physics.World, group, 0, 1.0f);
    NewtonMaterialSetDefaultElasticity(physics.World, group, 0, 0.1f);
    // The two tracks share a group, and this keeps them from colliding with each other.
    NewtonMaterialSetDefaultCollidable(physics.World, group, group, 0);
    NewtonMaterialSetCollisionCallback(physics.World, group, 0, &tank->Rule, nullptr, rule, nullptr);
    for (int i = 0; i < 2; ++i) {
        THinge& h = tank->Hinges[size_t(i)];
        h.Child = tank->Hull;
        h.Parent = tank->Tracks[size_t(i)];
        // The pin along the hull's x, the pivot at the common origin: in both bodies' frames the
        // identity, since both start at `start`.
        h.Local0 = h.Local1 = MatrixIdentity();
        // Room for six rows; SubmitHinge adds five.
        NewtonJoint* joint = NewtonConstraintCreateUserJoint(physics.World, 6, SubmitHinge, nullptr,
                                                             tank->Hull, tank->Tracks[size_t(i)]);
        // The joint's user data points into tank->Hinges, so the returned object must outlive the
        // joint.
        NewtonJointSetUserData(joint, &h);
        NewtonJointSetStiffness(joint, 1.0f);
    }
    return tank;
}
