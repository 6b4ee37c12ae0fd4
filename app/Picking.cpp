// Picking and dragging: the ray cast, the spring vector and the drag force.
#include "app/Picking.h"

#include "app/ShellState.h"
#include "physics/TrackDrive.h"
#include "platform/physics/Newton.h"

#include <GL/gl.h>
#include <GL/glu.h>

const NewtonBody* PickedBody = nullptr;
float PickFraction = PickStartFraction;
TVector3f PickLocalPoint{0.0f, 0.0f, 0.0f};
TVector3f DragVector{0.0f, 0.0f, 0.0f};
bool Dragging = false;

namespace {

TVector3f PointAlong(const TVector3f& nearPoint, const TVector3f& farPoint, float fraction) {
    return VectorAdd(nearPoint, VectorScale(VectorSubtract(farPoint, nearPoint), fraction));
}

TMatrix4f BodyMatrix(const NewtonBody* body) {
    TMatrix4f matrix;
    NewtonBodyGetMatrix(body, matrix.data());
    return matrix;
}

float BodyMass(const NewtonBody* body) {
    float mass = 0.0f, ixx = 0.0f, iyy = 0.0f, izz = 0.0f;
    NewtonBodyGetMassMatrix(body, &mass, &ixx, &iyy, &izz);
    return mass;
}

} // namespace

void PickingMouseDown(TMouseButton button, int x, int y) {
    Dragging = false;
    if (button != TMouseButton::Left)
        return;
    PickBody(ScreenToWorld(x, y, 0.0), ScreenToWorld(x, y, 1.0));
}

void PickingMouseMove(int x, int y) {
    if (Dragging && PickedBody != nullptr)
        DragPickedBody(ScreenToWorld(x, y, 0.0), ScreenToWorld(x, y, 1.0));
}

void PickingMouseUp(TMouseButton button) {
    if (button == TMouseButton::Left)
        ReleasePickedBody();
}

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

float PickFilter(const NewtonBody* body, const float*, int, void*, float hitFraction) {
    if (BodyMass(body) > 0.0f && hitFraction < PickFraction) {
        PickFraction = hitFraction;
        PickedBody = body;
    }
    return hitFraction;
}

void PickBody(const TVector3f& nearPoint, const TVector3f& farPoint) {
    // A body still held (its release went unseen, outside the window) would otherwise keep
    // being pulled by the next drag's vector for the rest of the run.
    if (PickedBody != nullptr)
        ReleasePickedBody();
    PickedBody = nullptr;
    PickFraction = PickStartFraction;
    const float p0[3] = {nearPoint.x, nearPoint.y, nearPoint.z};
    const float p1[3] = {farPoint.x, farPoint.y, farPoint.z};
    NewtonWorldRayCast(PhysicsWorld, p0, p1, PickFilter, nullptr, nullptr);
    if (PickedBody == nullptr)
        return;
    Dragging = true;
    const TVector3f hit = PointAlong(nearPoint, farPoint, PickFraction);
    PickLocalPoint = MatrixUntransformPoint(BodyMatrix(PickedBody), hit);
    NewtonBodySetForceAndTorqueCallback(PickedBody, DragForceAndTorque);
}

void DragPickedBody(const TVector3f& nearPoint, const TVector3f& farPoint) {
    if (!Dragging || PickedBody == nullptr)
        return;
    const TVector3f attach = MatrixTransformPoint(BodyMatrix(PickedBody), PickLocalPoint);
    const TVector3f target = PointAlong(nearPoint, farPoint, PickFraction);
    DragVector = VectorScale(VectorSubtract(target, attach), DragVectorGain);
}

void ReleasePickedBody() {
    if (PickedBody == nullptr)
        return;
    NewtonBodySetForceAndTorqueCallback(PickedBody, GravityForceCallback);
    PickedBody = nullptr;
    DragVector = {0.0f, 0.0f, 0.0f};
}

void DragForceAndTorque(const NewtonBody* body) {
    GravityForceCallback(body);
    float v[3];
    NewtonBodyGetVelocity(body, v);
    const TVector3f velocity{v[0], v[1], v[2]};
    const float mass = BodyMass(body);
    const TVector3f force = VectorSubtract(VectorScale(DragVector, mass * DragSpringFactor),
                                           VectorScale(velocity, DragDampingFactor * mass));
    TVector3f arm = PickLocalPoint;
    MatrixRotateVector(BodyMatrix(body), arm);
    const TVector3f torque = VectorCross(arm, force);
    const float forceArray[3] = {force.x, force.y, force.z};
    const float torqueArray[3] = {torque.x, torque.y, torque.z};
    NewtonBodyAddForce(body, forceArray);
    NewtonBodyAddTorque(body, torqueArray);
}
