// Camera orbit and zoom.
#include "app/Camera.h"

#include "platform/Cursor.h"

#include <algorithm>

namespace {
// The cursor wraps when it comes this close to an edge and re-enters this far inside the
// opposite one. The top margin is wider: it lies over the window's caption.
constexpr int EdgeMargin = 15, TopEdgeMargin = 35;
constexpr int ReentryOffset = 17, TopReentryOffset = 37;
} // namespace

void CameraOrbit(TCamera& camera, int dx, int dy) {
    camera.CameraRotation.x += static_cast<float>(dy) * OrbitDegreesPerPixel;
    camera.CameraRotation.y += static_cast<float>(dx) * OrbitDegreesPerPixel;
    KeepCameraInLimits(camera);
}

void CameraMouseMove(TCamera& camera, TShiftState shift, const TWindowFrame& frame) {
    if (shift & ssRight) {
        TScreenPoint cur;
        CursorScreenPosition(cur.x, cur.y);
        CameraOrbit(camera, cur.x - camera.LastMousePos.x, cur.y - camera.LastMousePos.y);
        camera.LastMousePos = cur;
        // Four independent tests, all on the position read above.
        if (cur.x < frame.Left + EdgeMargin)
            SetCursorScreenPosition(frame.Left + frame.ClientWidth - ReentryOffset, cur.y);
        if (cur.x > frame.Left + frame.ClientWidth - EdgeMargin)
            SetCursorScreenPosition(frame.Left + ReentryOffset, cur.y);
        if (cur.y < frame.Top + TopEdgeMargin)
            SetCursorScreenPosition(cur.x, frame.Top + frame.ClientHeight - ReentryOffset);
        if (cur.y > frame.Top + frame.ClientHeight - EdgeMargin)
            SetCursorScreenPosition(cur.x, frame.Top + TopReentryOffset);
    }
    // Read again: after a wrap the next move measures from the new place and adds no turn.
    CursorScreenPosition(camera.LastMousePos.x, camera.LastMousePos.y);
}

void CameraMouseWheel(TCamera& camera, int wheelDelta) {
    camera.CameraZoom += static_cast<float>(wheelDelta) * ZoomPerWheelUnit;
    KeepCameraInLimits(camera);
}

void KeepCameraInLimits(TCamera& camera) {
    camera.CameraRotation.x = std::clamp(camera.CameraRotation.x, MinCameraPitch, MaxCameraPitch);
    camera.CameraZoom = std::clamp(camera.CameraZoom, FarthestCameraZoom, NearestCameraZoom);
}
