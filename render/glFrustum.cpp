// The view frustum's planes and box test (see glFrustum.h).
#include "render/glFrustum.h"

#include <GL/gl.h>

void TFrustum::Update() {
    TMatrix4f projection, modelView;
    glGetFloatv(GL_PROJECTION_MATRIX, projection.data());
    glGetFloatv(GL_MODELVIEW_MATRIX, modelView.data());
    UpdateFromMatrices(projection, modelView);
}

void TFrustum::UpdateFromMatrices(const TMatrix4f& projection, const TMatrix4f& modelView) {
    const TMatrix4f& p = projection;
    const TMatrix4f& m = modelView;
    // C = projection x model-view in OpenGL's column-major storage (the model-view matrix is
    // applied first). Column j of C, read down its rows, is C[j], C[4 + j], C[8 + j], C[12 + j].
    TMatrix4f c;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            c[4 * i + j] = m[4 * i] * p[j] + m[4 * i + 1] * p[4 + j] + m[4 * i + 2] * p[8 + j] +
                           m[4 * i + 3] * p[12 + j];
    // Each plane is the clip-space w row plus or minus the x, y or z row.
    const auto plane = [&c](int row, float sign) {
        TVector4f result{c[3] + sign * c[row], c[7] + sign * c[4 + row], c[11] + sign * c[8 + row],
                         c[15] + sign * c[12 + row]};
        NormalizePlane(result);
        return result;
    };
    Planes[Right] = plane(0, -1.0f);
    Planes[Left] = plane(0, 1.0f);
    Planes[Bottom] = plane(1, 1.0f);
    Planes[Top] = plane(1, -1.0f);
    Planes[Far] = plane(2, -1.0f);
    Planes[Near] = plane(2, 1.0f);
}

bool TFrustum::IsBoxVisible(const TVector3f& center, float halfX, float halfY, float halfZ) const {
    for (const TVector4f& plane : Planes) {
        // The corners in a fixed order (x varies fastest, then y, then z); the first one strictly
        // inside passes the plane. A value of exactly 0 (on the plane) does not count as inside.
        bool passed = false;
        for (int corner = 0; corner < 8 && !passed; ++corner) {
            const float x = center.x + ((corner & 1) != 0 ? halfX : -halfX);
            const float y = center.y + ((corner & 2) != 0 ? halfY : -halfY);
            const float z = center.z + ((corner & 4) != 0 ? halfZ : -halfZ);
            passed = plane.x * x + plane.y * y + plane.z * z + plane.w > 0.0f;
        }
        if (!passed)
            return false;
    }
    return true;
}
