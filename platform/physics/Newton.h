// The physics calls the program simulates its world with: one world of rigid bodies with
// collisions, material pairs with per-contact callbacks, user joints built from rows, and ray
// casts. Implemented in platform/physics/ on Bullet; nothing outside that folder sees Bullet.
//
// ---- Units and matrices ----
// Single precision throughout. There are no built-in units: the program uses a world where
// gravity is 98 units/s^2 and the terrain grid is 10 units, and the layer's thresholds are
// chosen for that scale (contact threshold 0.2 units, resting restitution below 2.5 units/s,
// sliding above 0.1 units/s). Angles are radians.
// Matrices are 16 floats, four rows of four, row-vector convention p' = p * M: rows 0..2 are
// the images of the x, y and z axes and row 3 (m[12], m[13], m[14]) is the translation. This
// is the program's TMatrix4f and the order glMultMatrixf takes, so matrices pass unconverted.
// A body matrix set with NewtonBodySetMatrix comes back bit for bit from NewtonBodyGetMatrix
// until the body moves. Vectors passed as `const float*` are read as three floats (x, y, z);
// a TVector4f may be passed, its w is ignored. Vectors returned through `float*` get three
// floats written.
//
// ---- One step ----
// NewtonUpdate(world, dt) is one step of dt (longer updates are split, see NewtonUpdate), in this order:
//   - for every dynamic body, in creation order, its force and torque are cleared and its
//     force callback runs (the only forces: there is no built-in gravity);
//   - collision detection;
//   - for every contact point of a pair of material groups that has a process callback, the
//     begin callback once per pair of bodies, the process callback once per point, then the
//     end callback;
//   - every user joint's submit callback, in creation order;
//   - the solver (120 iterations with the exact solver model) and the integration.
// Callbacks run synchronously on the caller's thread inside NewtonUpdate (force, contact and
// joint callbacks), NewtonDestroy and NewtonDestroyJoint (joint destructors),
// NewtonWorldForEachBodyDo, NewtonWorldRayCast and NewtonCollisionForEachPolygonDo.
//
// What a callback may call:
//   - anything that only reads (matrices, velocities, masses, user data, AABBs, collisions);
//   - a force callback: NewtonBodySetForce / AddForce / AddTorque on its own body, and the
//     body setters (matrix, velocity, mass, group, user data, callbacks);
//   - a contact process callback: the NewtonMaterial... contact calls on its material;
//   - a joint submit callback: the NewtonUserJoint... row calls on its own joint and the
//     joint's user data;
//   - a joint destructor callback: NewtonJointSetDestructor and NewtonJointSetUserData.
// Creating or destroying worlds, bodies or joints, building trees and NewtonUpdate inside
// force, contact or joint callbacks, the body setters inside contact or joint callbacks, and
// destroying the world (or freeing a collision) inside body, ray or polygon callbacks are
// refused with a message on stderr (the world is left as it was).
//
// ---- Bodies ----
// A body is static while its mass is 0 (the state after NewtonCreateBody) and dynamic once
// NewtonBodySetMassMatrix gives it a mass; that may change at any time. Linear and angular
// damping are 0.1 per second (the velocity keeps 0.9 of itself per second). A body whose
// axis-aligned box leaves the world box (NewtonSetWorldSize) is frozen: its velocity is
// zero, it stays where it is and gets no force callback until NewtonBodySetMatrix puts it
// back inside the box. A force callback that gives a non-finite force or torque, or a step
// that would leave a body with non-finite numbers, freezes the body where it was before the
// step (one message per body) until NewtonBodySetMatrix; no non-finite number reaches other
// bodies. Bodies with auto-sleep on (the default) may go to sleep at rest; with auto-sleep
// off they are never deactivated.
//
// ---- Collisions and reference counting ----
// A collision is created with one reference, which the creator gives back with
// NewtonReleaseCollision. A body adds a reference for as long as it lives, a compound one
// for each child, so a collision released by the program lives on while a body or a compound
// holds it. Everything a world created is freed by NewtonDestroy.
// Convex hulls: the hull of the points. Fewer than four usable points, or points without
// volume (all on a plane or a line), give an empty collision that touches nothing and has no
// mass properties, with one message on stderr.
// Tree collisions: static triangle soups for terrain. Faces are one-sided: the front is the
// side from which the face's vertices run counter-clockwise, and bodies rest on the front.
// A body behind a face (its hull's centre behind the face's plane) gets no contact from it,
// so a terrain must wind every face counter-clockwise seen from above. A convex hull
// touching a face gets that face's normal as its contact normal (no sideways normals at
// triangle edges), with one persistent contact manifold per touched triangle. Contact points
// are the hull's face most opposed to the normal clipped to the triangle's prism.
//
// ---- Contacts ----
// In a contact callback the material carries one contact point between body 0 and body 1
// (the begin callback names them). The order is fixed for that contact; a convex body
// touching a tree collision is always body 0 and the tree's body body 1. Points count as
// contacts up to 0.2 units apart (more when the bodies approach fast enough to close the gap
// within the step), so a callback also sees points that are about to touch.
//   - The position from NewtonMaterialGetContactPositionAndNormal lies midway between the two
//     surfaces.
//   - The normal from NewtonMaterialGetContactPositionAndNormal points from body 1 toward
//     body 0 (out of the terrain for a body resting on it), unit length.
//   - Tangent speeds and accelerations are those of body 0 relative to body 1 at the point.
//   - Before the callback turns anything, tangent 0 lies along the relative sliding velocity
//     when that is above 1e-3 units/s (so the speed on tangent 0 is then >= 0), otherwise
//     along a fixed perpendicular of the normal; tangent 1 = normal x tangent 0.
//   - NewtonMaterialContactRotateTangentDirections(material, d) puts tangent 0 along d
//     projected into the contact plane (and tangent 1 = normal x tangent 0).
//   - NewtonMaterialSetContactTangentAcceleration(material, a, i) asks the solver to change
//     the speed on tangent i by a * dt in this step: the friction row's target is the current
//     tangent speed + a * dt, still limited by friction x normal impulse. Without it the
//     target is 0 (plain friction). Static friction applies to a point that was not sliding
//     (relative tangent speed <= 0.1 units/s) at the start of the step, kinetic otherwise.
//   With these conventions a rule such as "tangent 0 along the body's +z, or its opposite
//   when the normal's y > 0, then a positive acceleration" drives the body toward its -z
//   whichever body is body 0.
// Material pairs never set use: static friction 0.9, kinetic 0.5, elasticity 0.4, softness
// 0.1, collidable, continuous collision on, no callbacks. Softness (0..1) makes penetration
// recovery slower (contact error reduction 0.8 x (1 - 0.5 x softness) per step).
//
// ---- User joints ----
// Rows are emitted anew in every step by the submit callback. A linear row ties point p0
// (moving with body 0, the child) to point p1 (moving with body 1, the parent, or the world)
// along a direction: the solver drives (p0 - p1) . d to zero. An angular row with error e
// about direction d makes the relative angular velocity (w0 - w1) . d equal to
// +e x erp / dt: it turns body 0 forward about d relative to body 1 while e is positive. A
// joint whose error is "measured angle - target", with the measured angle taken as the
// rotation of body 1's frame relative to body 0's about d, thus converges. The error
// reduction of a row is 0.8 x (0.1 + 0.9 x row stiffness x joint stiffness); row stiffness
// is 0.9 unless set, joint stiffness 0.9 unless set. A linear row removes that share of its
// error by moving the two bodies within the step and leaves no velocity behind (its velocity
// target is 0), so a joint under steady load never feeds motion into the bodies' contacts.
// Each row starts from the impulse it needed in the previous step while the joint emits as
// many rows as then. An angular row turns the bodies by at
// most 0.5 radians per step (a far target is approached at that rate). All rows are
// equalities (no force limits). Two bodies joined by a user joint never collide with each
// other. NewtonDestroyJoint runs the joint's destructor callback (if one
// is set) and frees the joint; NewtonDestroy runs the destructor callbacks of all joints
// still alive before freeing anything.
//
// ---- Handles ----
// Handles are opaque ids, never given out twice. A null, released or foreign handle is
// reported on stderr and the call does nothing (getters return zeros or null); it never
// crashes. The material handle of a contact callback is valid only during that callback.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

typedef struct NewtonWorld NewtonWorld;
typedef struct NewtonBody NewtonBody;
typedef struct NewtonCollision NewtonCollision;
typedef struct NewtonJoint NewtonJoint;
typedef struct NewtonMaterial NewtonMaterial;
typedef struct NewtonContact NewtonContact;

typedef void* (*NewtonAllocMemory)(int sizeInBytes);
typedef void (*NewtonFreeMemory)(void* pointer, int sizeInBytes);

typedef void (*NewtonBodyIterator)(const NewtonBody* body);
typedef void (*NewtonApplyForceAndTorque)(const NewtonBody* body);
// vertices: vertexCount x (x, y, z) in world space under the matrix given; faceId: the face
// attribute of a tree face, or the shape id of a hull.
typedef void (*NewtonCollisionIterator)(void* userData, int vertexCount, const float* vertices, int faceId);

// Called once per hit with the body, the unit hit normal in world space (facing the ray's
// start), the collision id (tree: the face attribute; hull or compound child: its shape id),
// the user data of the cast and the hit's fraction along p0..p1. The value returned becomes
// the ray's new end: returning the hit fraction keeps only nearer hits, returning 1 keeps
// visiting all. Hits come unsorted.
typedef float (*NewtonWorldRayFilterCallback)(const NewtonBody* body, const float* hitNormal, int collisionId,
                                              void* userData, float hitFraction);
// Return 0 to skip a body in a ray cast.
typedef unsigned (*NewtonWorldRayPrefilterCallback)(const NewtonBody* body, const NewtonCollision* collision,
                                                    void* userData);

// Once per pair of bodies and step before its points; returning 0 drops all of the pair's
// contacts for this step.
typedef int (*NewtonContactBegin)(const NewtonMaterial* material, const NewtonBody* body0,
                                  const NewtonBody* body1);
// Once per contact point; returning 0 drops that point for this step.
typedef int (*NewtonContactProcess)(const NewtonMaterial* material, const NewtonContact* contact);
// Once per pair of bodies and step after its points.
typedef void (*NewtonContactEnd)(const NewtonMaterial* material);

// The submit callback: once per step; timestep is the step's dt in seconds.
typedef void (*NewtonUserBilateralCallBack)(const NewtonJoint* joint, float timestep);
// Accepted for the signature; the layer has no joint-inspection call and never calls it.
typedef void (*NewtonUserBilateralGetInfoCallBack)(const NewtonJoint* joint, void* info);
typedef void (*NewtonConstraintDestructor)(const NewtonJoint* joint);

// ---- World ----

// Both allocators must be null: the layer always uses the process allocator (a non-null
// one is reported and ignored).
NewtonWorld* NewtonCreate(NewtonAllocMemory allocator, NewtonFreeMemory deallocator);
// Runs the destructor callbacks of all joints still alive, then frees every joint, body and
// collision of the world.
void NewtonDestroy(const NewtonWorld* world);
// The solver never takes a step longer than 1/frameRate: a longer NewtonUpdate is split into
// equal sub-steps (at most 8; beyond that simulated time is dropped). Default 60.
void NewtonSetMinimumFrameRate(const NewtonWorld* world, float frameRate);
// Dynamic bodies whose box leaves this box are frozen. Default (-10000)^3..(10000)^3.
void NewtonSetWorldSize(const NewtonWorld* world, const float* minPoint, const float* maxPoint);
// 0: exact (120 iterations, the default); 1: adaptive (15); n >= 2: n iterations (at most 200).
void NewtonSetSolverModel(const NewtonWorld* world, int model);
// 0: exact, friction solved together with each contact (the default); 1: adaptive, friction
// solved after all contacts (cheaper, looser).
void NewtonSetFrictionModel(const NewtonWorld* world, int model);
// Advances the world by timestep seconds; does nothing for timestep <= 0 or not finite.
void NewtonUpdate(const NewtonWorld* world, float timestep);
// The program's own pointer for the world (null until set); callbacks that get only a body
// reach it through NewtonBodyGetWorld.
void NewtonWorldSetUserData(const NewtonWorld* world, void* userData);
void* NewtonWorldGetUserData(const NewtonWorld* world);
// Calls the callback for every body in creation order.
void NewtonWorldForEachBodyDo(const NewtonWorld* world, NewtonBodyIterator callback);
// Casts the segment p0..p1 against every body; see NewtonWorldRayFilterCallback.
void NewtonWorldRayCast(const NewtonWorld* world, const float* p0, const float* p1,
                        NewtonWorldRayFilterCallback filter, void* userData,
                        NewtonWorldRayPrefilterCallback prefilter);

// ---- Collisions ----

// The convex hull of count points read with the given stride (>= 12 bytes), placed by the
// optional offset matrix (null: identity). shapeId is the collision id ray casts report.
NewtonCollision* NewtonCreateConvexHull(const NewtonWorld* world, int count, const float* vertexCloud,
                                        int strideInBytes, int shapeId, const float* offsetMatrix);
// A compound of convex hulls; each child gains a reference (null or non-hull children are
// reported and skipped).
NewtonCollision* NewtonCreateCompoundCollision(const NewtonWorld* world, int count,
                                               const NewtonCollision* const* collisionArray);
// A tree collision, filled between BeginBuild and EndBuild. Ray casts and polygon iteration
// report each face's own attribute; shapeId is only kept as the tree's id.
NewtonCollision* NewtonCreateTreeCollision(const NewtonWorld* world, int shapeId);
// Starts (or restarts) the face list of a tree collision.
void NewtonTreeCollisionBeginBuild(const NewtonCollision* tree);
// Adds one convex polygon (vertexCount >= 3 points read with the stride; the front is the
// counter-clockwise side). faceAttribute is reported by ray casts and polygon iteration.
// Faces without area or with non-finite points are skipped (counted in one message at
// EndBuild).
void NewtonTreeCollisionAddFace(const NewtonCollision* tree, int vertexCount, const float* vertexPtr,
                                int strideInBytes, int faceAttribute);
// Builds the search tree over the faces. optimize is accepted and has no effect: faces are
// kept as given (no welding, no merging). A tree with no faces is valid and touches nothing.
void NewtonTreeCollisionEndBuild(const NewtonCollision* tree, int optimize);
// The exact inertia diagonal (Ixx, Iyy, Izz about the centroid, in the collision's axes) and
// the centroid of the solid, for unit mass. A compound sums its children. An empty hull or a
// tree collision gives zeros.
void NewtonConvexCollisionCalculateInertialMatrix(const NewtonCollision* collision, float* inertia,
                                                  float* origin);
// Calls the callback for every face: hull faces (convex polygons, counter-clockwise seen from
// outside), the faces of every child of a compound, every face of a tree collision.
// matrix: 16 floats placing the collision in the world (null: identity).
void NewtonCollisionForEachPolygonDo(const NewtonCollision* collision, const float* matrix,
                                     NewtonCollisionIterator callback, void* userData);
// Gives back one reference.
void NewtonReleaseCollision(const NewtonWorld* world, const NewtonCollision* collision);

// ---- Bodies ----

// A static body (mass 0) with the identity matrix, the default material group and a
// reference to the collision. A tree collision makes a body that is always static.
NewtonBody* NewtonCreateBody(const NewtonWorld* world, const NewtonCollision* collision);
// Takes the body out of the world: the joints that hold it are destroyed first (their
// destructor callbacks run), then its contacts and its reference to the collision go. Not
// inside callbacks. The handle is never valid again.
void NewtonDestroyBody(const NewtonWorld* world, const NewtonBody* body);
void NewtonBodySetMatrix(const NewtonBody* body, const float* matrix);
void NewtonBodyGetMatrix(const NewtonBody* body, float* matrix);
// mass 0: static. Ixx, Iyy, Izz: the inertia diagonal in the body's axes about its centre of
// mass; 0 on an axis locks rotation about it. Negative or non-finite values are refused.
void NewtonBodySetMassMatrix(const NewtonBody* body, float mass, float Ixx, float Iyy, float Izz);
void NewtonBodyGetMassMatrix(const NewtonBody* body, float* mass, float* Ixx, float* Iyy, float* Izz);
// The centre of mass in the body's own frame (default origin). Forces act there.
void NewtonBodySetCentreOfMass(const NewtonBody* body, const float* centre);
void NewtonBodySetMaterialGroupID(const NewtonBody* body, int groupId);
int NewtonBodyGetMaterialGroupID(const NewtonBody* body);
// 1 (default): the body may go to sleep at rest; 0: never deactivated.
void NewtonBodySetAutoSleep(const NewtonBody* body, int state);
// 1: puts the body to sleep now (a collision wakes it, or a force that changes after the
// first one its callback gives once asleep: that first one is what it rests under); 0: wakes
// it up.
void NewtonBodySetFreezeState(const NewtonBody* body, int state);
// 1 while the body is asleep (at rest with auto-sleep on, or put to sleep), and for a static
// or frozen body, which does not move either; 0 while it is simulated.
int NewtonBodyGetSleepState(const NewtonBody* body);
// 1: the body is swept between steps so that it cannot pass through thin geometry; the swept
// sphere sits at the centre of mass with half the distance from it to the nearest face plane
// of the hull as radius. Only convex-hull bodies are swept; all bodies get speculative
// contacts with tree collisions.
void NewtonBodySetContinuousCollisionMode(const NewtonBody* body, unsigned state);
void NewtonBodySetUserData(const NewtonBody* body, void* userData);
void* NewtonBodyGetUserData(const NewtonBody* body);
void NewtonBodySetForceAndTorqueCallback(const NewtonBody* body, NewtonApplyForceAndTorque callback);
// Only inside the body's own force callback: SetForce replaces the force gathered so far in
// this step, AddForce and AddTorque add (world space, at the centre of mass). A non-finite
// force or torque freezes the body with one message.
void NewtonBodySetForce(const NewtonBody* body, const float* force);
void NewtonBodyAddForce(const NewtonBody* body, const float* force);
void NewtonBodyAddTorque(const NewtonBody* body, const float* torque);
// Velocity of the centre of mass and angular velocity, world space.
void NewtonBodyGetVelocity(const NewtonBody* body, float* velocity);
void NewtonBodyGetOmega(const NewtonBody* body, float* omega);
void NewtonBodySetVelocity(const NewtonBody* body, const float* velocity);
void NewtonBodySetOmega(const NewtonBody* body, const float* omega);
// An impulse (mass x velocity change, world space) at a world point: the body's velocity and
// angular velocity change at once, and a sleeping body wakes. Not inside contact or joint
// callbacks.
void NewtonBodyAddImpulse(const NewtonBody* body, const float* impulse, const float* point);
// The body's axis-aligned box in world space (exact for hulls, without margins).
void NewtonBodyGetAABB(const NewtonBody* body, float* minPoint, float* maxPoint);
NewtonCollision* NewtonBodyGetCollision(const NewtonBody* body);
NewtonWorld* NewtonBodyGetWorld(const NewtonBody* body);

// ---- Materials ----

int NewtonMaterialGetDefaultGroupID(const NewtonWorld* world); // 0
// A new group id (1, 2, ...; at most 256 groups).
int NewtonMaterialCreateGroupID(const NewtonWorld* world);
// The settings of the unordered pair of groups (id0, id1).
void NewtonMaterialSetDefaultFriction(const NewtonWorld* world, int id0, int id1, float staticFriction,
                                      float kineticFriction);
void NewtonMaterialSetDefaultElasticity(const NewtonWorld* world, int id0, int id1, float elasticity);
void NewtonMaterialSetDefaultSoftness(const NewtonWorld* world, int id0, int id1, float softness);
// 0: the two groups never touch, not even in the continuous sweep.
void NewtonMaterialSetDefaultCollidable(const NewtonWorld* world, int id0, int id1, int state);
// 0: bodies of these groups are not swept against each other.
void NewtonMaterialSetContinuousCollisionMode(const NewtonWorld* world, int id0, int id1, int state);
void NewtonMaterialSetCollisionCallback(const NewtonWorld* world, int id0, int id1, void* userData,
                                        NewtonContactBegin begin, NewtonContactProcess process,
                                        NewtonContactEnd end);

// Inside contact callbacks only:
void* NewtonMaterialGetMaterialPairUserData(const NewtonMaterial* material);
// The point (midway between the two surfaces) and the normal (from body 1 toward body 0).
void NewtonMaterialGetContactPositionAndNormal(const NewtonMaterial* material, float* position,
                                               float* normal);
// The tangents' current directions, world space.
void NewtonMaterialGetContactTangentDirections(const NewtonMaterial* material, float* tangent0,
                                               float* tangent1);
// Speed of body 0 relative to body 1 along tangent index (0 or 1), now.
float NewtonMaterialGetContactTangentSpeed(const NewtonMaterial* material, int index);
// How far apart the two surfaces are at the point (units): 0 or less while they touch. The
// solver also keeps points up to 0.2 units plus one step's approach apart, so that a body
// arriving within the step stops at the surface; such a speculative point does not touch yet.
float NewtonMaterialGetContactSeparation(const NewtonMaterial* material);
void NewtonMaterialContactRotateTangentDirections(const NewtonMaterial* material, const float* direction);
void NewtonMaterialSetContactTangentAcceleration(const NewtonMaterial* material, float acceleration,
                                                 int index);

// ---- User joints ----

// childBody is body 0, parentBody body 1 (null: the world). maxDOF (1..6) bounds the rows
// per step.
NewtonJoint* NewtonConstraintCreateUserJoint(const NewtonWorld* world, int maxDOF,
                                             NewtonUserBilateralCallBack submit,
                                             NewtonUserBilateralGetInfoCallBack getInfo,
                                             const NewtonBody* childBody, const NewtonBody* parentBody);
void NewtonJointSetStiffness(const NewtonJoint* joint, float stiffness); // 0..1
float NewtonJointGetStiffness(const NewtonJoint* joint);
void NewtonJointSetUserData(const NewtonJoint* joint, void* userData);
void* NewtonJointGetUserData(const NewtonJoint* joint);
void NewtonJointSetDestructor(const NewtonJoint* joint, NewtonConstraintDestructor destructor);
void NewtonDestroyJoint(const NewtonWorld* world, const NewtonJoint* joint);
// Inside the joint's submit callback only: a row tying the world points pivot0 (on body 0)
// and pivot1 (on body 1) along dir.
void NewtonUserJointAddLinearRow(const NewtonJoint* joint, const float* pivot0, const float* pivot1,
                                 const float* dir);
// A row driving the angle error about pin to zero (sign: see "User joints" above).
void NewtonUserJointAddAngularRow(const NewtonJoint* joint, float relativeAngleError, const float* pin);
// Stiffness (0..1) of the last row added.
void NewtonUserJointSetRowStiffness(const NewtonJoint* joint, float stiffness);

#ifdef __cplusplus
}
#endif
