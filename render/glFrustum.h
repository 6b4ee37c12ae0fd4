// The view frustum: six clipping planes taken from the current OpenGL projection and
// model-view matrices once per frame, and the one question the terrain octree asks of them:
// can an axis-aligned box be seen? Holds no OpenGL objects; only Update reads GL state.
#pragma once

#include "base/glMath.h"

#include <array>

class TFrustum {
public:
    enum TPlaneIndex { Right = 0, Left = 1, Bottom = 2, Top = 3, Far = 4, Near = 5 };

    // Reads GL_PROJECTION_MATRIX and GL_MODELVIEW_MATRIX and recomputes the planes. They are
    // in the space the model-view matrix maps from (world space right after the camera).
    void Update();
    // The same from the sixteen values of each matrix as OpenGL gives them.
    void UpdateFromMatrices(const TMatrix4f& projection, const TMatrix4f& modelView);

    // False only when all eight corners of the box (centre, half extents along x, y and z)
    // lie on or behind one single plane: conservative near the frustum's edges and corners.
    bool IsBoxVisible(const TVector3f& center, float halfX, float halfY, float halfZ) const;

    // Normalised planes whose normals point into the frustum: a point's plane value is its
    // distance inside. In TPlaneIndex order; all zero until the first update.
    std::array<TVector4f, 6> Planes{};
};
