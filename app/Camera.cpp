// Camera orbit and zoom.
#include "app/Camera.h"

#include "platform/Cursor.h"

#include <algorithm>

TVector3f CameraRotation{45.0f, 45.0f, 0.0f};
float CameraZoom = -90.0f;
TScreenPoint LastMousePos{0, 0};

namespace {
// The cursor wraps when it comes this close to an edge and re-enters this far inside the
// opposite one. The top margin is wider: it lies over the window's caption.
constexpr int EdgeMargin = 15, TopEdgeMargin = 35;
constexpr int ReentryOffset = 17, TopReentryOffset = 37;
} // namespace

void CameraMouseMove(TShiftState shift, const TWindowFrame& frame) {
    if (shift & ssRight) {
        TScreenPoint cur;
        CursorScreenPosition(cur.x, cur.y);
        CameraRotation.x += static_cast<float>(cur.y - LastMousePos.y) * OrbitDegreesPerPixel;
        CameraRotation.y += static_cast<float>(cur.x - LastMousePos.x) * OrbitDegreesPerPixel;
        KeepCameraInLimits();
        LastMousePos = cur;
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
    CursorScreenPosition(LastMousePos.x, LastMousePos.y);
}

void CameraMouseWheel(int wheelDelta) {
    CameraZoom += static_cast<float>(wheelDelta) * ZoomPerWheelUnit;
    KeepCameraInLimits();
}

void KeepCameraInLimits() {
    CameraRotation.x = std::clamp(CameraRotation.x, MinCameraPitch, MaxCameraPitch);
    CameraZoom = std::clamp(CameraZoom, FarthestCameraZoom, NearestCameraZoom);
}
