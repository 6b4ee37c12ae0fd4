// Vectors, 4x4 matrices and planes shared by physics, loaders and renderer.
//
// Matrices use the row-vector convention p' = p * M: rows 0..2 are the images of the
// x, y and z axes and row 3 (m[12], m[13], m[14]) the translation. That is the physics
// layer's body matrix layout and the order glMultMatrixf/glGetFloatv use, so matrices
// pass between them unconverted. Everything here is single precision at the interface,
// holds no state and allocates nothing.
#pragma once

#include <array>

struct TVector3f {
    float x, y, z;
};

// Also a plane (a, b, c, d) = (x, y, z, w) whose value a*x + b*y + c*z + d is positive on the
// side the normal points to, and a homogeneous vertex (w = 1 point, w = 0 direction).
struct TVector4f {
    float x, y, z, w;
};

// m[4 * row + column].
using TMatrix4f = std::array<float, 16>;

// Rows 3, 0, 1 and 2 of a matrix addressed by what they mean in a joint's pin frame.
struct TMatrixAxes {
    TVector4f Origin; // row 3
    TVector4f Front;  // row 0
    TVector4f Up;     // row 1
    TVector4f Right;  // row 2
};

// ---- Three-component vectors ----
TVector3f MakeVector3(float x, float y, float z);
TVector3f VectorAdd(const TVector3f& a, const TVector3f& b);
TVector3f VectorSubtract(const TVector3f& a, const TVector3f& b);
TVector3f VectorScale(const TVector3f& v, float s);
float VectorDot(const TVector3f& a, const TVector3f& b);
TVector3f VectorCross(const TVector3f& a, const TVector3f& b); // right-handed a x b
float VectorLength(const TVector3f& v);
void VectorNormalize(TVector3f& v); // a vector of exactly zero length stays unchanged
float VectorDistance(const TVector3f& a, const TVector3f& b);

// ---- Four-component vectors ----
TVector4f MakeVector4(float x, float y, float z, float w);
TVector4f MakeDirection4(float x, float y, float z); // w = 0
TVector4f Vector4Add(const TVector4f& a, const TVector4f& b);
TVector4f Vector4Subtract(const TVector4f& a, const TVector4f& b);
TVector4f Vector4Scale(const TVector4f& v, float s);
float Vector4Dot(const TVector4f& a, const TVector4f& b);
TVector4f Vector4Cross(const TVector4f& a, const TVector4f& b); // cross of x, y, z; w = 0
// True when every component differs by strictly less than the tolerance.
bool VerticesNearlyEqual(const TVector4f& a, const TVector4f& b, float tolerance);

// ---- Matrices ----
TMatrix4f MatrixIdentity();
void MatrixSetTranslation(TMatrix4f& m, const TVector3f& t);
TVector4f MatrixGetRow(const TMatrix4f& m, int i);          // std::out_of_range outside 0..3
void MatrixSetRow(TMatrix4f& m, int i, const TVector4f& v); // std::out_of_range outside 0..3
TMatrixAxes MatrixToAxes(const TMatrix4f& m);
// R = a * b: with row vectors, p * R applies a first and then b.
TMatrix4f MatrixMultiply(const TMatrix4f& a, const TMatrix4f& b);
void MatrixRotateVector(const TMatrix4f& m, TVector3f& v); // ignores the translation
TVector3f MatrixTransformPoint(const TMatrix4f& m, const TVector3f& p);
// Inverse of MatrixTransformPoint for rigid matrices (orthonormal 3x3 part).
TVector3f MatrixUntransformPoint(const TMatrix4f& m, const TVector3f& p);
float MatrixDeterminant(const TMatrix4f& m);
void MatrixAdjoint(TMatrix4f& m); // the adjugate: transposed cofactors
void MatrixScale(TMatrix4f& m, float s);
// The inverse; the identity when |determinant| < MatrixSingularThreshold.
void MatrixInvert(TMatrix4f& m);
// Compares columns 0..2 of every row exactly; column 3 is ignored.
bool MatricesDiffer(const TMatrix4f& a, const TMatrix4f& b);

constexpr float MatrixSingularThreshold = 0.0001f;

// ---- Planes ----
// The plane through three vertices; any record starting with x, y, z floats will do (its
// further fields are ignored). Its normal faces the side from which the vertices run
// counter-clockwise; a degenerate triangle gives a zero normal.
template <typename TVertex> TVector4f PlaneFromTriangle(const TVertex* vertices, int i0, int i1, int i2) {
    const TVector3f a = MakeVector3(vertices[i0].x, vertices[i0].y, vertices[i0].z);
    const TVector3f b = MakeVector3(vertices[i1].x, vertices[i1].y, vertices[i1].z);
    const TVector3f c = MakeVector3(vertices[i2].x, vertices[i2].y, vertices[i2].z);
    TVector3f n = VectorCross(VectorSubtract(b, a), VectorSubtract(c, a));
    VectorNormalize(n);
    return MakeVector4(n.x, n.y, n.z, -(n.x * a.x + n.y * a.y + n.z * a.z));
}

// Divides all four components by the length of (a, b, c), so that a point's plane value is
// its signed distance. The normal must not be zero.
void NormalizePlane(TVector4f& plane);
