// Vectors, 4x4 matrices and planes (see glMath.h for the conventions).
#include "base/glMath.h"

#include <cmath>
#include <stdexcept>
#include <string>

TVector3f MakeVector3(float x, float y, float z) {
    return {x, y, z};
}

TVector3f VectorAdd(const TVector3f& a, const TVector3f& b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}

TVector3f VectorSubtract(const TVector3f& a, const TVector3f& b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

TVector3f VectorScale(const TVector3f& v, float s) {
    return {v.x * s, v.y * s, v.z * s};
}

float VectorDot(const TVector3f& a, const TVector3f& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

TVector3f VectorCross(const TVector3f& a, const TVector3f& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

float VectorLength(const TVector3f& v) {
    // Summed in double so that tiny vectors (1e-30) do not underflow to a zero length.
    const double x = v.x, y = v.y, z = v.z;
    return static_cast<float>(std::sqrt(x * x + y * y + z * z));
}

// Computes the length in double and divides each component by it, so (3, 4, 0) becomes (0.6, 0.8,
// 0).
void VectorNormalize(TVector3f& v) {
    const double x = v.x, y = v.y, z = v.z;
    const double length = std::sqrt(x * x + y * y + z * z);
    // Only an exactly zero length returns early. A nonzero float vector always has a nonzero
    // double length, so even the tiniest one is divided through.
    if (length == 0.0)
        return;
    v = {static_cast<float>(x / length), static_cast<float>(y / length), static_cast<float>(z / length)};
}

float VectorDistance(const TVector3f& a, const TVector3f& b) {
    return VectorLength(VectorSubtract(a, b));
}

TVector4f MakeVector4(float x, float y, float z, float w) {
    return {x, y, z, w};
}

TVector4f MakeDirection4(float x, float y, float z) {
    return {x, y, z, 0.0f};
}

TVector4f Vector4Add(const TVector4f& a, const TVector4f& b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w};
}

TVector4f Vector4Subtract(const TVector4f& a, const TVector4f& b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w};
}

TVector4f Vector4Scale(const TVector4f& v, float s) {
    return {v.x * s, v.y * s, v.z * s, v.w * s};
}

float Vector4Dot(const TVector4f& a, const TVector4f& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
}

TVector4f Vector4Cross(const TVector4f& a, const TVector4f& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x, 0.0f};
}

// The test is strict, so a tolerance of 0 gives false even for identical vertices.
bool VerticesNearlyEqual(const TVector4f& a, const TVector4f& b, float tolerance) {
    return std::fabs(a.x - b.x) < tolerance && std::fabs(a.y - b.y) < tolerance &&
           std::fabs(a.z - b.z) < tolerance && std::fabs(a.w - b.w) < tolerance;
}

TMatrix4f MatrixIdentity() {
    return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
}

// Only the translation row is written. The 3x3 part and column 3 keep their values.
void MatrixSetTranslation(TMatrix4f& m, const TVector3f& t) {
    m[12] = t.x;
    m[13] = t.y;
    m[14] = t.z;
}

static void CheckRowIndex(int i) {
    if (i < 0 || i > 3)
        throw std::out_of_range("matrix row index " + std::to_string(i) + " outside 0..3");
}

TVector4f MatrixGetRow(const TMatrix4f& m, int i) {
    CheckRowIndex(i);
    // Row i starts at m[4 * i], so row 3 is m[12..15]: the translation and its w.
    return {m[4 * i], m[4 * i + 1], m[4 * i + 2], m[4 * i + 3]};
}

void MatrixSetRow(TMatrix4f& m, int i, const TVector4f& v) {
    CheckRowIndex(i);
    m[4 * i] = v.x;
    m[4 * i + 1] = v.y;
    m[4 * i + 2] = v.z;
    m[4 * i + 3] = v.w;
}

TMatrixAxes MatrixToAxes(const TMatrix4f& m) {
    // The braces follow the order of TMatrixAxes' fields (Origin, Front, Up, Right), not the row
    // order.
    return {MatrixGetRow(m, 3), MatrixGetRow(m, 0), MatrixGetRow(m, 1), MatrixGetRow(m, 2)};
}

TMatrix4f MatrixMultiply(const TMatrix4f& a, const TMatrix4f& b) {
    TMatrix4f r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            // Each element is accumulated in double and rounded to float once.
            double sum = 0.0;
            for (int k = 0; k < 4; ++k)
                sum += static_cast<double>(a[4 * i + k]) * b[4 * k + j];
            r[4 * i + j] = static_cast<float>(sum);
        }
    return r;
}

void MatrixRotateVector(const TMatrix4f& m, TVector3f& v) {
    // Keeps a copy because v is overwritten one component at a time; without it, v.y and v.z would
    // read the new v.x.
    const TVector3f p = v;
    // A row vector times the 3x3 part: x' = x*m[0] + y*m[4] + z*m[8]. Column 3 and row 3 play no
    // part.
    v.x = p.x * m[0] + p.y * m[4] + p.z * m[8];
    v.y = p.x * m[1] + p.y * m[5] + p.z * m[9];
    v.z = p.x * m[2] + p.y * m[6] + p.z * m[10];
}

TVector3f MatrixTransformPoint(const TMatrix4f& m, const TVector3f& p) {
    TVector3f r = p;
    MatrixRotateVector(m, r);
    // Rotates first and then adds row 3, which is p' = p * M for a point with w = 1.
    return {r.x + m[12], r.y + m[13], r.z + m[14]};
}

TVector3f MatrixUntransformPoint(const TMatrix4f& m, const TVector3f& p) {
    // Removes the translation first, then multiplies by the transposed 3x3 part. That undoes the
    // rotation only when the 3x3 part is orthonormal. With an identity 3x3 part and translation
    // (1, 2, 3), the point (1, 2, 3) returns (0, 0, 0).
    const TVector3f d = {p.x - m[12], p.y - m[13], p.z - m[14]};
    return {d.x * m[0] + d.y * m[1] + d.z * m[2], d.x * m[4] + d.y * m[5] + d.z * m[6],
            d.x * m[8] + d.y * m[9] + d.z * m[10]};
}

// Determinant of the 3x3 matrix left when row `row` and column `column` are struck out.
static double Minor(const TMatrix4f& m, int row, int column) {
    double e[3][3];
    // r and c count the rows and columns of the 3x3 result. c restarts for every kept row, and r
    // advances only past rows that are not struck out.
    for (int i = 0, r = 0; i < 4; ++i) {
        if (i == row)
            continue;
        for (int j = 0, c = 0; j < 4; ++j) {
            if (j == column)
                continue;
            e[r][c++] = m[4 * i + j];
        }
        ++r;
    }
    // Rule of Sarrus.
    return e[0][0] * e[1][1] * e[2][2] + e[0][1] * e[1][2] * e[2][0] + e[0][2] * e[1][0] * e[2][1] -
           e[0][2] * e[1][1] * e[2][0] - e[0][1] * e[1][0] * e[2][2] - e[0][0] * e[1][2] * e[2][1];
}

static double Determinant(const TMatrix4f& m) {
    // Laplace expansion along row 0, with signs alternating +, -, +, -.
    return m[0] * Minor(m, 0, 0) - m[1] * Minor(m, 0, 1) + m[2] * Minor(m, 0, 2) - m[3] * Minor(m, 0, 3);
}

float MatrixDeterminant(const TMatrix4f& m) {
    return static_cast<float>(Determinant(m));
}

void MatrixAdjoint(TMatrix4f& m) {
    // m is written in place while later minors still read the original entries, so the minors are
    // taken from this copy.
    const TMatrix4f source = m;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            // The cofactor sign (-1)^(i + j).
            const double sign = ((i + j) % 2 == 0) ? 1.0 : -1.0;
            // The row and column are swapped in the Minor call, which transposes the cofactors
            // into the adjugate.
            m[4 * i + j] = static_cast<float>(sign * Minor(source, j, i));
        }
}

void MatrixScale(TMatrix4f& m, float s) {
    for (float& e : m)
        e *= s;
}

void MatrixInvert(TMatrix4f& m) {
    // The threshold is tested on the float determinant. A uniform scale of 0.04 gives 0.04^3 =
    // 6.4e-5, which is below 0.0001, so the result is the identity.
    const float det = MatrixDeterminant(m);
    if (std::fabs(det) < MatrixSingularThreshold) {
        m = MatrixIdentity();
        return;
    }
    MatrixAdjoint(m);
    // The adjugate divided by the determinant is the inverse.
    MatrixScale(m, 1.0f / det);
}

bool MatricesDiffer(const TMatrix4f& a, const TMatrix4f& b) {
    // The column loop stops before 3, so column 3 of every row is never compared. The comparison
    // is exact, with no tolerance.
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 3; ++column)
            if (a[4 * row + column] != b[4 * row + column])
                return true;
    return false;
}

void NormalizePlane(TVector4f& plane) {
    // Only the length of the normal (a, b, c) is used. For example, (0, 0, 2, 4) becomes (0, 0, 1,
    // 2), so the point z = -2 then gives 0.
    const float length = VectorLength({plane.x, plane.y, plane.z});
    plane = {plane.x / length, plane.y / length, plane.z / length, plane.w / length};
}
