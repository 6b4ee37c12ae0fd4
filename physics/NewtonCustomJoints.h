// The program's own joints on the physics library's user joints: a base class that owns one
// library joint, ties its lifetime to the object's and forwards the per-step callback, and a
// hinge that lets two bodies turn about one pin, optionally within angle limits.
//
// A pin frame is a matrix whose row 0 (front) is the pin, rows 1 (up) and 2 (right) complete an
// orthonormal basis and row 3 is the pivot. LocalMatrix0 holds it relative to the child (body 0
// of the library joint), LocalMatrix1 relative to the parent (body 1) or to the world.
//
// Lifetime: the object and its library joint go away exactly once. Deleting the object
// destroys the library joint without its destructor callback; destroying the world first runs
// the callback, which deletes the object (whose destructor then leaves the library joint
// alone). Objects must therefore be created with new.
#pragma once

#include "base/glMath.h"
#include "platform/physics/Newton.h"

// Distance along the pin, in units, of the second pair of linear rows that keep the pins of the
// two bodies parallel.
constexpr float JointPinLength = 50.0f;

// The orthonormal frame of a direction: row 0 the normalised pin, rows 1 and 2 up and right,
// row 3 (0, 0, 0, 1).
TMatrix4f MatrixFromPin(const TVector3f& pin);

class TNewtonCustomBaseJoint {
public:
    // Creates the library joint between child (body 0) and parent (body 1, or null for the
    // world) with stiffness 1 and this object as its user data.
    TNewtonCustomBaseJoint(int maxDOF, NewtonBody* child, NewtonBody* parent);
    virtual ~TNewtonCustomBaseJoint();
    TNewtonCustomBaseJoint(const TNewtonCustomBaseJoint&) = delete;
    TNewtonCustomBaseJoint& operator=(const TNewtonCustomBaseJoint&) = delete;

    // Emits this step's rows; called once per physics step. The argument (the step's length,
    // as the library passes it) is not read by any joint of the program.
    virtual void SubmitConstraints(float timestep) = 0;

    int MaxDOF;         // degrees of freedom passed to the library; 6 for every joint here
    NewtonBody* Child;  // body 0; LocalMatrix0 of a derived joint is relative to it
    NewtonBody* Parent; // body 1, or null for the world
    NewtonWorld* World; // the world of Child
    NewtonJoint* Joint; // the library joint

    // localMatrix0 and localMatrix1: the pin frame at pivot (world space, now) relative to the
    // child and to the parent (or the world).
    void CalculateLocalMatrix(const TVector3f& pivot, const TVector3f& pin, TMatrix4f& localMatrix0,
                              TMatrix4f& localMatrix1) const;
    // The pin frame in world space as each body carries it now.
    void CalculateGlobalMatrix(const TMatrix4f& localMatrix0, const TMatrix4f& localMatrix1,
                               TMatrix4f& matrix0, TMatrix4f& matrix1) const;
};

// The library's per-step callback: forwards to the object in the joint's user data.
void JointSubmitCallback(const NewtonJoint* joint, float timestep);
// The library's destructor callback: detaches the object from the joint and deletes it.
void JointDestructorCallback(const NewtonJoint* joint);

class TNewtonCustomJointHinge : public TNewtonCustomBaseJoint {
public:
    // pivot and pin: world space, taken now. Limits off, -45..45 degrees.
    TNewtonCustomJointHinge(const TVector3f& pivot, const TVector3f& pin, NewtonBody* child,
                            NewtonBody* parent);

    void EnableLimits(bool state);
    void SetLimits(float minDegrees, float maxDegrees);
    void SubmitConstraints(float timestep) override;

    // The hinge angle in radians: the turn of the parent's frame relative to the child's about
    // the child's pin (0 when neither moved since creation).
    static float HingeAngle(const TMatrixAxes& axes0, const TMatrixAxes& axes1);

    TMatrix4f LocalMatrix0;
    TMatrix4f LocalMatrix1;
    bool LimitsOn = false;
    float MinAngle; // radians
    float MaxAngle; // radians
};

// The pin frame of a joint in world space as each body carries it now, and its axes.
struct TPinFrames {
    TMatrix4f Matrix0, Matrix1;
    TMatrixAxes Axes0, Axes1;
};

// What both joints emit first each step: the pin frames now, then five linear rows, the pivots
// together along the child's front, up and right, and the points JointPinLength along each pin
// together along up and right (which keeps the pins parallel).
TPinFrames SubmitPinRows(const TNewtonCustomBaseJoint& joint, const TMatrix4f& localMatrix0,
                         const TMatrix4f& localMatrix1);
