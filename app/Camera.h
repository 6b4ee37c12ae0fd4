// The camera that orbits the followed tank: turned by dragging with the right mouse button
// (the pointer is held in place meanwhile; where it cannot be, the cursor wraps at the
// window's edges so a drag never runs out of screen) and moved
// nearer or farther with the wheel. The frame loop applies it as
//   translate(0, 0, CameraZoom) * rotate(x) * rotate(y) * rotate(z) * translate(-hull position);
// the sky uses the three rotations alone. The pitch stays between 2 and 89 degrees and the eye
// between 15 and 2000 units from the target: below that the camera would pass under the
// terrain (which is then culled away) or through the hull.
#pragma once

#include "base/glMath.h"
#include "platform/Events.h"

struct TScreenPoint {
    int x, y;
};

struct TCamera {
    TVector3f CameraRotation{45.0f, 45.0f, 0.0f}; // degrees: x pitch, y yaw, z (never changed after creation)
    float CameraZoom = -90.0f;       // along the view axis; the eye is -CameraZoom from the target
    TScreenPoint LastMousePos{0, 0}; // the cursor's screen position at the previous mouse move
};

constexpr float OrbitDegreesPerPixel = 0.25f;
constexpr float MinCameraPitch = 2.0f, MaxCameraPitch = 89.0f;             // degrees
constexpr float NearestCameraZoom = -15.0f, FarthestCameraZoom = -2000.0f; // units
constexpr float ZoomPerWheelUnit = 0.01f; // one notch of 120 moves the camera by 1.2

// The window the cursor wraps in: outer left and top on the screen, client size.
struct TWindowFrame {
    int Left, Top, ClientWidth, ClientHeight;
};

// Turns the camera by a mouse movement in pixels (right and down positive).
void CameraOrbit(TCamera& camera, int dx, int dy);

// The orbit where the pointer cannot be held: with the right button held, turns the camera by
// the cursor's screen movement since the last move and wraps the cursor at the window's
// edges; then always remembers where the cursor is.
void CameraMouseMove(TCamera& camera, TShiftState shift, const TWindowFrame& frame);

// A positive delta (the wheel turned away from the user) brings the camera nearer.
void CameraMouseWheel(TCamera& camera, int wheelDelta);

// Brings the pitch and the zoom back within their limits after any change.
void KeepCameraInLimits(TCamera& camera);
