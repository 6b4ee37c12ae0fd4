// The turret joint (see JointTankTurrent.h).
#include "physics/JointTankTurrent.h"

#include <cmath>

TJointTankTurrent::TJointTankTurrent(const TVector3f& pivot, const TVector3f& pin, NewtonBody* child,
                                     NewtonBody* parent)
    : TNewtonCustomBaseJoint(6, child, parent) {
    // The pin frame is fixed in both bodies from their poses at this moment, so CurrentAngle 0
    // means the turret stands as it did when the joint was made.
    CalculateLocalMatrix(pivot, pin, LocalMatrix0, LocalMatrix1);
}

float TJointTankTurrent::UpdateAngle(const TMatrix4f& matrix0, const TMatrix4f& matrix1) const {
    const TVector4f front0 = MatrixGetRow(matrix0, 0);
    const TVector4f up0 = MatrixGetRow(matrix0, 1);
    const TVector4f up1 = MatrixGetRow(matrix1, 1);
    // The measured angle's sine and cosine, then those of (measured - CurrentAngle).
    const float sinMeasured = Vector4Dot(Vector4Cross(up0, up1), front0);
    const float cosMeasured = Vector4Dot(up0, up1);
    const float s = std::sin(CurrentAngle), c = std::cos(CurrentAngle);
    // These are the angle-difference identities sin(a-b) and cos(a-b). For example, with
    // CurrentAngle 3.1 and a measured angle that has wrapped to -3.1, the change is
    // atan2(sin(-6.2), cos(-6.2)), about 0.083, so the result is 3.183 instead of a jump to -3.1.
    const float sinChange = sinMeasured * c - cosMeasured * s;
    const float cosChange = cosMeasured * c + sinMeasured * s;
    return std::atan2(sinChange, cosChange) + CurrentAngle;
}

void TJointTankTurrent::SubmitConstraints(float) {
    if (Joint == nullptr)
        return;
    // The five pin rows leave only the turn about the pin free, and the sixth row below drives
    // that turn.
    const TPinFrames frames = SubmitPinRows(*this, LocalMatrix0, LocalMatrix1);
    // The angle is updated before the angular row is added, so the row's error uses this step's
    // pose.
    CurrentAngle = UpdateAngle(frames.Matrix0, frames.Matrix1);
    // Keeps the library's default row stiffness; no limits.
    NewtonUserJointAddAngularRow(Joint, CurrentAngle - TargetAngle, &frames.Axes0.Front.x);
}
