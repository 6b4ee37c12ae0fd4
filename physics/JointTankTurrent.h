// The turret joint: holds the turret on the hull so that it only turns about the vertical pin,
// and turns it toward a commanded angle.
#pragma once

#include "physics/NewtonCustomJoints.h"

class TJointTankTurrent : public TNewtonCustomBaseJoint {
public:
    // pivot, pin: world space, taken now; child: the turret, parent: the hull.
    TJointTankTurrent(const TVector3f& pivot, const TVector3f& pin, NewtonBody* child, NewtonBody* parent);

    // The new CurrentAngle from the two world-space joint frames: the change since the last
    // step, taken in (-pi, pi], added to CurrentAngle, so the angle counts on past +-pi.
    float UpdateAngle(const TMatrix4f& matrix0, const TMatrix4f& matrix1) const;
    void SubmitConstraints(float timestep) override;

    TMatrix4f LocalMatrix0; // the pin frame relative to the turret
    TMatrix4f LocalMatrix1; // the pin frame relative to the hull
    float CurrentAngle = 0; // radians, accumulated without wrapping; changes only in SubmitConstraints
    float TargetAngle = 0;  // radians, commanded from outside, unbounded
};
