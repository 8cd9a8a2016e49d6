#pragma once

// Time-parameterised paths of the simulated arm: joint-space and Cartesian
// straight-line segments under speed and acceleration limits. Pure
// computation; the motion engine samples them on its own clock.
// Units: rad, rad/s, rad/s^2, m, m/s, m/s^2, s.

#include <memory>
#include <vector>

#include "arm/SimKinematics.h"
#include "arm/SimPose.h"

namespace robot_sim {

// Progress s from 0 to 1 with |s'| <= maxVelocity and |s''| <= maxAcceleration
// (both in 1/s and 1/s^2), starting and ending at rest: a trapezoid, or a
// triangle when the top speed is never reached.
class NormalisedTrapezoid {
public:
    NormalisedTrapezoid() = default;
    NormalisedTrapezoid(double maxVelocity, double maxAcceleration);

    double duration() const { return m_duration; }
    double position(double t) const;
    double velocity(double t) const;

private:
    double m_accelTime = 0.0;
    double m_peak = 0.0;  // s' while cruising
    double m_duration = 0.0;
};

// One piece of a motion. sample() writes the joints at time t (clamped to
// [0, duration]); it returns false when the path cannot be followed there.
class ArmSegment {
public:
    virtual ~ArmSegment() = default;
    virtual double duration() const = 0;
    virtual bool sample(double t, double* joints) = 0;
    // Speed of the flange along the path at t, m/s (0 for a pure rotation).
    virtual double endSpeed(double t) const = 0;
};

// All joints start and stop together; each stays under its own limits.
class JointSegment : public ArmSegment {
public:
    JointSegment(const double* from, const double* to, const double* maxVelocity, const double* maxAcceleration,
                 const SimKinematics& kinematics = SimKinematics::ofRobotType(0));
    double duration() const override { return m_profile.duration(); }
    bool sample(double t, double* joints) override;
    double endSpeed(double t) const override;

private:
    SimKinematics m_kinematics;
    double m_from[6];
    double m_delta[6];
    NormalisedTrapezoid m_profile;
};

// The flange moves along the straight line between two poses while its
// orientation turns along the shortest arc; joints by inverse kinematics per sample.
class LineSegment : public ArmSegment {
public:
    // `fromJoints` gives the start pose; `to` is the target pose (its joints,
    // when they give the same pose, are where the segment ends).
    LineSegment(const double* fromJoints, const SimWaypoint& to, double maxLineVelocity, double maxLineAcceleration,
                double maxAngularVelocity, double maxAngularAcceleration,
                const SimKinematics& kinematics = SimKinematics::ofRobotType(0));
    double duration() const override { return m_profile.duration(); }
    bool sample(double t, double* joints) override;
    double endSpeed(double t) const override { return m_distance * m_profile.velocity(t); }
    // Slows the segment so that progress s never changes faster than
    // `maxRate` (1/s) or `maxRateAcceleration` (1/s^2): how the arm keeps its
    // joints under their maxima along the line.
    void limitProgressRate(double maxRate, double maxRateAcceleration);

private:
    SimKinematics m_kinematics;
    SimPos m_fromPos;
    SimOri m_fromOri;
    SimPos m_toPos;
    SimOri m_toOri;
    double m_toJoints[6];
    bool m_endAtTargetJoints;
    double m_lastJoints[6];
    double m_distance;
    double m_angle;
    double m_rate;              // progress limits the profile allows, 1/s
    double m_rateAcceleration;  // 1/s^2
    NormalisedTrapezoid m_profile;
};

}  // namespace robot_sim
