// Picking and dragging bodies with the left mouse button. A press casts a ray from the cursor
// through the last frame's camera and picks the nearest body with mass; while the button is
// held, mouse moves set a spring vector from the grabbed point toward the point under the
// cursor (at the pick's distance along the new ray), and a force callback on the picked body
// pulls it along that vector with mass-proportional spring and damping terms. Releasing the
// button gives the body back its weight callback. One drag at a time; mouse events arrive
// between frames, the callback runs inside the physics steps, all on one thread. The force
// callback is handed only the body: it finds the drag's state through the world's user data,
// which the pick points at it.
#pragma once

#include "base/glMath.h"
#include "platform/Events.h"

struct NewtonBody;
struct NewtonWorld;

// Before each cast: beyond the ray's end, so that any hit is nearer.
constexpr float PickStartFraction = 1.1f;

struct TPicking {
    const NewtonBody* PickedBody = nullptr; // the body being dragged, or nullptr
    float PickFraction =
        PickStartFraction; // along the pick ray (0 near plane, 1 far plane) of the nearest hit
    TVector3f PickLocalPoint{0.0f, 0.0f, 0.0f}; // the grab point in the picked body's own frame
    TVector3f DragVector{0.0f, 0.0f, 0.0f};     // the spring vector; zero while no drag has moved
    bool Dragging = false;                      // a press picked a body; cleared by every press
};
// DragVector := (target - grab point) x gain; force := DragVector x mass x spring
// - velocity x mass x damping. Held still, a body tends to 10 x DragVector units/s.
constexpr float DragVectorGain = 0.1f;
constexpr float DragSpringFactor = 100.0f;
constexpr float DragDampingFactor = 10.0f;

// The window's mouse events, client pixels with y down, through the last frame's matrices:
// every press clears Dragging, a left press picks (PickBody); a move drags (DragPickedBody); a
// left release lets go (ReleasePickedBody).
void PickingMouseDown(TPicking& picking, NewtonWorld* world, TMouseButton button, int x, int y);
void PickingMouseMove(TPicking& picking, int x, int y);
void PickingMouseUp(TPicking& picking, TMouseButton button);

// A window point (client pixels, y down) at a window depth (0 near plane, 1 far plane) to world
// coordinates, through the current GL viewport, model-view and projection matrices.
TVector3f ScreenToWorld(int x, int y, double depth);

// The left press's pick in `world` along the ray nearPoint..farPoint: any body still held is
// released first (it gets its weight back); then the nearest body with mass becomes PickedBody,
// with the grab point and the drag callback, and Dragging is set (a press clears it before). A
// ray that hits nothing with mass leaves every body alone. DragVector keeps its value until the
// next move. The world's user data becomes `picking`, which must outlive the drag.
void PickBody(TPicking& picking, NewtonWorld* world, const TVector3f& nearPoint, const TVector3f& farPoint);

// A move with the button held: DragVector from where the grab point is now to the point at the
// pick's fraction along the ray nearPoint..farPoint. Nothing unless Dragging and PickedBody.
void DragPickedBody(TPicking& picking, const TVector3f& nearPoint, const TVector3f& farPoint);

// The left button's release: the picked body gets GravityForceCallback back, PickedBody is
// cleared and DragVector zeroed. Dragging keeps its value until the next press.
void ReleasePickedBody(TPicking& picking);

// The ray cast's filter: keeps the nearest hit on a body with mass (static bodies such as the
// terrain are never picked; of equal fractions the first reported stays). Returns the hit's
// fraction, so that the cast looks only for nearer hits. userData: the TPicking.
float PickFilter(const NewtonBody* body, const float* hitNormal, int collisionId, void* userData,
                 float hitFraction);

// The picked body's force callback: its weight (GravityForceCallback), then the spring force
// DragVector x mass x 100 - velocity x 10 x mass at the grab point, with the torque that
// force has about the body's origin. The TPicking is the body's world's user data.
void DragForceAndTorque(const NewtonBody* body);
