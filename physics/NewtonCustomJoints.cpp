// The program's custom joint base and hinge (see NewtonCustomJoints.h).
#include "physics/NewtonCustomJoints.h"

#include "physics/BodyMatrix.h"

#include <cmath>

// The result is orthonormal only for a non-zero pin, which is divided by its length.
TMatrix4f MatrixFromPin(const TVector3f& pin) {
    TVector4f front = MakeDirection4(pin.x, pin.y, pin.z);
    front = Vector4Scale(front, 1.0f / std::sqrt(Vector4Dot(front, front)));
    // Any direction not along the pin will do for the cross product; these two never are.
    TVector4f right = std::fabs(front.z) > 0.577f
                          ? Vector4Cross(front, MakeDirection4(-front.y, front.z, 0.0f))
                          : Vector4Cross(front, MakeDirection4(-front.y, front.x, 0.0f));
    // The cross product of two non-parallel unit vectors is not unit length, so it is normalised
    // here; up, as the cross of two orthogonal unit vectors, needs no normalising.
    right = Vector4Scale(right, 1.0f / std::sqrt(Vector4Dot(right, right)));
    const TVector4f up = Vector4Cross(right, front);
    TMatrix4f m = MatrixIdentity();
    MatrixSetRow(m, 0, front);
    MatrixSetRow(m, 1, up);
    MatrixSetRow(m, 2, right);
    // The origin stays at zero; CalculateLocalMatrix puts the pivot into row 3 afterwards.
    MatrixSetRow(m, 3, MakeVector4(0.0f, 0.0f, 0.0f, 1.0f));
    return m;
}

// ---- Base joint ----

TNewtonCustomBaseJoint::TNewtonCustomBaseJoint(int maxDOF, NewtonBody* child, NewtonBody* parent)
    : MaxDOF(maxDOF), Child(child), Parent(parent), World(NewtonBodyGetWorld(child)) {
    Joint = NewtonConstraintCreateUserJoint(World, maxDOF, JointSubmitCallback, nullptr, child, parent);
    // The joint's user data is set after creation, and JointSubmitCallback ignores a joint whose
    // user data is null.
    NewtonJointSetStiffness(Joint, 1.0f);
    NewtonJointSetUserData(Joint, this);
    NewtonJointSetDestructor(Joint, JointDestructorCallback);
}

TNewtonCustomBaseJoint::~TNewtonCustomBaseJoint() {
    // Null user data: the library is destroying the joint and deleted this object from its
    // destructor callback; the joint is not ours to destroy then.
    if (Joint != nullptr && NewtonJointGetUserData(Joint) != nullptr) {
        // The destructor callback is cleared first, so destroying the joint does not call
        // JointDestructorCallback, which would delete this object a second time.
        NewtonJointSetDestructor(Joint, nullptr);
        NewtonDestroyJoint(World, Joint);
    }
}

void JointSubmitCallback(const NewtonJoint* joint, float timestep) {
    // The user data is null once JointDestructorCallback has detached the object, so no step
    // reaches a deleted object.
    if (auto* object = static_cast<TNewtonCustomBaseJoint*>(NewtonJointGetUserData(joint)))
        object->SubmitConstraints(timestep);
}

void JointDestructorCallback(const NewtonJoint* joint) {
    auto* object = static_cast<TNewtonCustomBaseJoint*>(NewtonJointGetUserData(joint));
    NewtonJointSetDestructor(joint, nullptr);
    // With the user data cleared, the destructor that delete runs sees null and leaves the library
    // joint alone.
    NewtonJointSetUserData(joint, nullptr);
    delete object;
}

void TNewtonCustomBaseJoint::CalculateLocalMatrix(const TVector3f& pivot, const TVector3f& pin,
                                                  TMatrix4f& localMatrix0, TMatrix4f& localMatrix1) const {
    TMatrix4f inverse0 = BodyMatrix(Child);
    TMatrix4f inverse1 = BodyMatrix(Parent);
    // With p' = p * M, world = local * body, so local = world * inverse(body). For the world as
    // parent, BodyMatrix gives the identity, and localMatrix1 is the world-space frame itself.
    MatrixInvert(inverse0);
    MatrixInvert(inverse1);
    TMatrix4f pinFrame = MatrixFromPin(pin);
    MatrixSetTranslation(pinFrame, pivot);
    localMatrix0 = MatrixMultiply(pinFrame, inverse0);
    localMatrix1 = MatrixMultiply(pinFrame, inverse1);
}

void TNewtonCustomBaseJoint::CalculateGlobalMatrix(const TMatrix4f& localMatrix0,
                                                   const TMatrix4f& localMatrix1, TMatrix4f& matrix0,
                                                   TMatrix4f& matrix1) const {
    // This is the reverse of CalculateLocalMatrix: each local frame is carried by its body's
    // current matrix.
    matrix0 = MatrixMultiply(localMatrix0, BodyMatrix(Child));
    matrix1 = MatrixMultiply(localMatrix1, BodyMatrix(Parent));
}

TPinFrames SubmitPinRows(const TNewtonCustomBaseJoint& joint, const TMatrix4f& localMatrix0,
                         const TMatrix4f& localMatrix1) {
    TPinFrames frames;
    joint.CalculateGlobalMatrix(localMatrix0, localMatrix1, frames.Matrix0, frames.Matrix1);
    frames.Axes0 = MatrixToAxes(frames.Matrix0);
    frames.Axes1 = MatrixToAxes(frames.Matrix1);
    const TMatrixAxes& a0 = frames.Axes0;
    const TMatrixAxes& a1 = frames.Axes1;
    // The three rows along the child's front, up and right hold the two pivots together, which
    // removes all three translations.
    NewtonUserJointAddLinearRow(joint.Joint, &a0.Origin.x, &a1.Origin.x, &a0.Front.x);
    NewtonUserJointAddLinearRow(joint.Joint, &a0.Origin.x, &a1.Origin.x, &a0.Up.x);
    NewtonUserJointAddLinearRow(joint.Joint, &a0.Origin.x, &a1.Origin.x, &a0.Right.x);
    const TVector4f q0 = Vector4Add(a0.Origin, Vector4Scale(a0.Front, JointPinLength));
    const TVector4f q1 = Vector4Add(a1.Origin, Vector4Scale(a1.Front, JointPinLength));
    // Points on the pin axis do not move when the bodies turn about the pin. These two rows
    // therefore remove only the two tilts of the pin and leave one degree of freedom out of six.
    NewtonUserJointAddLinearRow(joint.Joint, &q0.x, &q1.x, &a0.Up.x);
    NewtonUserJointAddLinearRow(joint.Joint, &q0.x, &q1.x, &a0.Right.x);
    return frames;
}

// ---- Hinge ----

TNewtonCustomJointHinge::TNewtonCustomJointHinge(const TVector3f& pivot, const TVector3f& pin,
                                                 NewtonBody* child, NewtonBody* parent)
    : TNewtonCustomBaseJoint(6, child, parent), MinAngle(-float(M_PI) / 4.0f), MaxAngle(float(M_PI) / 4.0f) {
    CalculateLocalMatrix(pivot, pin, LocalMatrix0, LocalMatrix1);
}

void TNewtonCustomJointHinge::EnableLimits(bool state) {
    LimitsOn = state;
}

void TNewtonCustomJointHinge::SetLimits(float minDegrees, float maxDegrees) {
    // The limits are converted from degrees to radians; for example, 45 degrees becomes about
    // 0.785.
    MinAngle = minDegrees * float(M_PI) / 180.0f;
    MaxAngle = maxDegrees * float(M_PI) / 180.0f;
}

float TNewtonCustomJointHinge::HingeAngle(const TMatrixAxes& axes0, const TMatrixAxes& axes1) {
    // The sign follows the child's front, and atan2 keeps the result within -pi..pi.
    const float sinAngle = Vector4Dot(Vector4Cross(axes0.Up, axes1.Up), axes0.Front);
    const float cosAngle = Vector4Dot(axes0.Up, axes1.Up);
    return std::atan2(sinAngle, cosAngle);
}

void TNewtonCustomJointHinge::SubmitConstraints(float) {
    if (Joint == nullptr)
        return;
    const TPinFrames frames = SubmitPinRows(*this, LocalMatrix0, LocalMatrix1);
    // With limits off, only the five pin rows are emitted.
    if (!LimitsOn)
        return;
    // Beyond a limit, one row pulls the angle back to it; inside the limits the pin turns freely.
    const TMatrixAxes& axes0 = frames.Axes0;
    const float angle = HingeAngle(axes0, frames.Axes1);
    if (angle < MinAngle) {
        // Below MinAngle the error is negative; for example, an angle of -0.9 against -0.785 gives
        // -0.115. The stiffness call that follows applies to this row, the last one added.
        NewtonUserJointAddAngularRow(Joint, angle - MinAngle, &axes0.Front.x);
        NewtonUserJointSetRowStiffness(Joint, 1.0f);
    } else if (angle > MaxAngle) {
        NewtonUserJointAddAngularRow(Joint, angle - MaxAngle, &axes0.Front.x);
        NewtonUserJointSetRowStiffness(Joint, 1.0f);
    }
}
