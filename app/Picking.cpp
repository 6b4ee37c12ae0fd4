// Picking and dragging: the ray cast, the spring vector and the drag force.
#include "app/Picking.h"

#include "physics/BodyMatrix.h"
#include "physics/TrackDrive.h"
#include "platform/physics/Newton.h"

#include <GL/gl.h>
#include <GL/glu.h>

namespace {

// Linear interpolation along the segment: fraction 0 gives nearPoint and 1 gives farPoint. With
// near (0,0,0), far (10,0,0) and fraction 0.3 the result is (3,0,0). A fraction reported by the
// ray cast is measured along the same segment, so this turns it back into the hit point.
TVector3f PointAlong(const TVector3f& nearPoint, const TVector3f& farPoint, float fraction) {
    return VectorAdd(nearPoint, VectorScale(VectorSubtract(farPoint, nearPoint), fraction));
}

// Only the mass is kept; the inertia values are read and dropped. A zero mass marks a static body,
// which PickFilter refuses.
float BodyMass(const NewtonBody* body) {
    float mass = 0.0f, ixx = 0.0f, iyy = 0.0f, izz = 0.0f;
    NewtonBodyGetMassMatrix(body, &mass, &ixx, &iyy, &izz);
    return mass;
}

} // namespace

// Dragging is cleared before the button is checked, so a right or middle press also ends a drag's
// moves. Depths 0 and 1 give the cursor ray's ends on the near and far planes.
void PickingMouseDown(TPicking& picking, NewtonWorld* world, TMouseButton button, int x, int y) {
    picking.Dragging = false;
    if (button != TMouseButton::Left)
        return;
    PickBody(picking, world, ScreenToWorld(x, y, 0.0), ScreenToWorld(x, y, 1.0));
}

// Moves with no picked body, or after any press that picked nothing, are ignored.
void PickingMouseMove(TPicking& picking, int x, int y) {
    if (picking.Dragging && picking.PickedBody != nullptr)
        DragPickedBody(picking, ScreenToWorld(x, y, 0.0), ScreenToWorld(x, y, 1.0));
}

void PickingMouseUp(TPicking& picking, TMouseButton button) {
    if (button == TMouseButton::Left)
        ReleasePickedBody(picking);
}

// Uses whatever matrices are current in GL, so it must run with a current context and the last
// frame's camera transform still loaded.
TVector3f ScreenToWorld(int x, int y, double depth) {
    GLint viewport[4];
    GLdouble modelView[16], projection[16];
    glGetIntegerv(GL_VIEWPORT, viewport);
    glGetDoublev(GL_MODELVIEW_MATRIX, modelView);
    glGetDoublev(GL_PROJECTION_MATRIX, projection);
    // Window y runs up from the bottom; the flip uses the height itself.
    GLdouble wx = 0.0, wy = 0.0, wz = 0.0;
    gluUnProject(static_cast<double>(x), static_cast<double>(viewport[3] - y), depth, modelView, projection,
                 viewport, &wx, &wy, &wz);
    return {static_cast<float>(wx), static_cast<float>(wy), static_cast<float>(wz)};
}

float PickFilter(const NewtonBody* body, const float*, int, void* userData, float hitFraction) {
    TPicking& picking = *static_cast<TPicking*>(userData);
    if (BodyMass(body) > 0.0f && hitFraction < picking.PickFraction) {
        picking.PickFraction = hitFraction;
        picking.PickedBody = body;
    }
    return hitFraction;
}

void PickBody(TPicking& picking, NewtonWorld* world, const TVector3f& nearPoint, const TVector3f& farPoint) {
    // A body still held (its release went unseen, outside the window) would otherwise keep
    // being pulled by the next drag's vector for the rest of the run.
    if (picking.PickedBody != nullptr)
        ReleasePickedBody(picking);
    // Reset before the cast so that any hit, at most fraction 1, compares as nearer than the start
    // value.
    picking.PickedBody = nullptr;
    picking.PickFraction = PickStartFraction;
    const float p0[3] = {nearPoint.x, nearPoint.y, nearPoint.z};
    const float p1[3] = {farPoint.x, farPoint.y, farPoint.z};
    NewtonWorldRayCast(world, p0, p1, PickFilter, &picking, nullptr);
    if (picking.PickedBody == nullptr)
        return;
    picking.Dragging = true;
    // The hit point is rebuilt from the nearest fraction, because the filter records only the
    // fraction and not the point.
    const TVector3f hit = PointAlong(nearPoint, farPoint, picking.PickFraction);
    // Stored in the body's own frame, so the grab point follows the body as it moves and turns.
    picking.PickLocalPoint = MatrixUntransformPoint(BodyMatrix(picking.PickedBody), hit);
    // The user data must point at `picking` before the callback is set: the next physics step
    // calls DragForceAndTorque, which reads it.
    NewtonWorldSetUserData(world, &picking);
    NewtonBodySetForceAndTorqueCallback(picking.PickedBody, DragForceAndTorque);
}

void DragPickedBody(TPicking& picking, const TVector3f& nearPoint, const TVector3f& farPoint) {
    if (!picking.Dragging || picking.PickedBody == nullptr)
        return;
    // Keeping the pick's fraction on the new ray holds the target at the grab's depth. Example:
    // attach (0,0,0), target (10,0,0), gain 0.1 gives DragVector (1,0,0).
    const TVector3f attach = MatrixTransformPoint(BodyMatrix(picking.PickedBody), picking.PickLocalPoint);
    const TVector3f target = PointAlong(nearPoint, farPoint, picking.PickFraction);
    picking.DragVector = VectorScale(VectorSubtract(target, attach), DragVectorGain);
}

void ReleasePickedBody(TPicking& picking) {
    if (picking.PickedBody == nullptr)
        return;
    NewtonBodySetForceAndTorqueCallback(picking.PickedBody, GravityForceCallback);
    picking.PickedBody = nullptr;
    picking.DragVector = {0.0f, 0.0f, 0.0f};
}

// Example: DragVector (1,0,0), mass 2, at rest: force is (200,0,0). At velocity (5,0,0) damping
// takes off 10 x 2 x 5 = 100, leaving (100,0,0). The force reaches zero at velocity (10,0,0).
void DragForceAndTorque(const NewtonBody* body) {
    const TPicking& picking = *static_cast<const TPicking*>(NewtonWorldGetUserData(NewtonBodyGetWorld(body)));
    // The body keeps its weight while dragged; the spring and damping forces are added after it.
    GravityForceCallback(body);
    float v[3];
    NewtonBodyGetVelocity(body, v);
    const TVector3f velocity{v[0], v[1], v[2]};
    const float mass = BodyMass(body);
    const TVector3f force = VectorSubtract(VectorScale(picking.DragVector, mass * DragSpringFactor),
                                           VectorScale(velocity, DragDampingFactor * mass));
    // Only the rotation is applied, which gives the grab point's offset from the body's origin in
    // world axes. That offset is the lever arm for the torque.
    TVector3f arm = picking.PickLocalPoint;
    MatrixRotateVector(BodyMatrix(body), arm);
    const TVector3f torque = VectorCross(arm, force);
    const float forceArray[3] = {force.x, force.y, force.z};
    const float torqueArray[3] = {torque.x, torque.y, torque.z};
    NewtonBodyAddForce(body, forceArray);
    NewtonBodyAddTorque(body, torqueArray);
}
