// A body's matrix in the program's layout (rows 0..2 the images of the axes, row 3 the
// position; p' = p * M), as one value rather than an out-parameter.
#pragma once

#include "base/glMath.h"
#include "platform/physics/Newton.h"

// The body's matrix; the identity for no body (a joint's parent that is the world).
inline TMatrix4f BodyMatrix(const NewtonBody* body) {
    TMatrix4f matrix = MatrixIdentity();
    if (body != nullptr)
        NewtonBodyGetMatrix(body, matrix.data());
    return matrix;
}
