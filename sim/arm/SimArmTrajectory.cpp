/*
 * Builds the time profiles that the motion engine samples. NormalisedTrapezoid maps time to a
 * progress s running from 0 to 1, and the two segment types turn that progress into joint angles.
 * Each segment divides its per-joint or Cartesian limits by the distance it must cover, so the
 * tightest limit sets one shared progress speed and acceleration. JointSegment interpolates the
 * joints linearly. LineSegment interpolates position, slerps orientation and solves inverse
 * kinematics seeded by its previous sample, so it should be sampled in rising time.
 * limitProgressRate rebuilds the profile with tighter limits.
 */
#include "arm/SimArmTrajectory.h"

#include <algorithm>
#include <cmath>
#include <limits>


namespace robot_sim {

namespace {

// Travel below this size, in rad or m, puts no limit on the progress rate.
constexpr double kTiny = 1e-12;
constexpr double kInfinity = std::numeric_limits<double>::infinity();

// Usable limit: non-finite or non-positive limits fall back to a slow default
// so that a bad request still moves (slowly) instead of never finishing.
double usableLimit(double limit) { return (std::isfinite(limit) && limit > 0.0) ? limit : 0.1; }

}  // namespace

NormalisedTrapezoid::NormalisedTrapezoid(double maxVelocity, double maxAcceleration) {
    // Both limits stay infinite only when nothing constrains progress, for example when every
    // joint moves less than kTiny, so the defaults give a zero duration.
    if (!std::isfinite(maxVelocity) && !std::isfinite(maxAcceleration)) {
        return;  // nothing to travel: zero duration
    }
    const double v = std::isfinite(maxVelocity) ? maxVelocity : kInfinity;
    const double a = std::isfinite(maxAcceleration) ? maxAcceleration : kInfinity;
    // With unbounded acceleration, progress runs at the constant rate v for 1/v seconds.
    // m_accelTime stays 0, which position() and velocity() treat as a constant-speed ramp.
    if (!std::isfinite(a)) {
        m_peak = v;
        m_duration = 1.0 / v;
        return;
    }
    // Reaching speed v takes v²/(2a) of progress, which is at least half when v² ≥ a. For example,
    // v=2, a=2 gives an accelTime of 0.707 s, a peak of 1.414 and a duration of 1.414 s. v=1, a=4
    // gives a 0.25 s ramp at each end and a duration of 1.25 s.
    if (v * v >= a) {  // the top speed is never reached: accelerate half way
        m_accelTime = std::sqrt(1.0 / a);
        m_peak = a * m_accelTime;
        m_duration = 2.0 * m_accelTime;
    } else {
        m_accelTime = v / a;
        m_peak = v;
        m_duration = 1.0 / v + v / a;
    }
}

double NormalisedTrapezoid::position(double t) const {
    // Times outside [0, duration] are clamped here, and a zero-duration profile is already at its
    // end.
    if (m_duration <= 0.0 || t >= m_duration) return 1.0;
    if (t <= 0.0) return 0.0;
    if (m_accelTime <= 0.0) return m_peak * t;
    const double accel = m_peak / m_accelTime;
    if (t < m_accelTime) return 0.5 * accel * t * t;
    const double accelDistance = 0.5 * m_peak * m_accelTime;
    const double decelStart = m_duration - m_accelTime;
    if (t <= decelStart) return accelDistance + m_peak * (t - m_accelTime);
    // Deceleration mirrors acceleration, measured back from the end.
    const double left = m_duration - t;
    return 1.0 - 0.5 * accel * left * left;
}

double NormalisedTrapezoid::velocity(double t) const {
    // Zero outside the open interval, so a segment at rest reports no end speed.
    if (m_duration <= 0.0 || t <= 0.0 || t >= m_duration) return 0.0;
    if (m_accelTime <= 0.0) return m_peak;
    const double accel = m_peak / m_accelTime;
    if (t < m_accelTime) return accel * t;
    if (t <= m_duration - m_accelTime) return m_peak;
    return accel * (m_duration - t);
}

JointSegment::JointSegment(const double* from, const double* to, const double* maxVelocity,
                           const double* maxAcceleration, const SimKinematics& kinematics)
    : m_kinematics(kinematics) {
    // Normalised limits: the tightest joint decides, so every joint keeps to its own.
    double v = kInfinity;
    double a = kInfinity;
    // For example, joint 1 moving 2 rad at 1 rad/s allows 0.5/s and joint 2 moving 0.5 rad at 1
    // rad/s allows 2/s. The minimum, 0.5/s, stretches the move so that joint 1 just reaches its
    // limit.
    for (int i = 0; i < 6; ++i) {
        m_from[i] = from[i];
        m_delta[i] = to[i] - from[i];
        const double d = std::fabs(m_delta[i]);
        if (d > kTiny) {
            v = std::min(v, usableLimit(maxVelocity[i]) / d);
            a = std::min(a, usableLimit(maxAcceleration[i]) / d);
        }
    }
    m_profile = NormalisedTrapezoid(v, a);
}

bool JointSegment::sample(double t, double* joints) {
    // Never fails, because joint interpolation needs no kinematics.
    const double s = m_profile.position(t);
    for (int i = 0; i < 6; ++i) {
        joints[i] = m_from[i] + m_delta[i] * s;
    }
    return true;
}

// The flange's speed along the arc it really travels: |dp/ds| by a central
// difference of the forward kinematics, times the progress rate.
double JointSegment::endSpeed(double t) const {
    const double rate = m_profile.velocity(t);
    // At rest, returns before doing two forward-kinematics evaluations.
    if (rate <= 0.0) return 0.0;
    // h is a step in progress s. Near either end, s±h falls just outside [0, 1], which
    // extrapolates the joint line.
    constexpr double h = 1e-5;
    const double s = m_profile.position(t);
    double q1[6], q2[6];
    for (int i = 0; i < 6; ++i) {
        q1[i] = m_from[i] + m_delta[i] * (s - h);
        q2[i] = m_from[i] + m_delta[i] * (s + h);
    }
    return distance(m_kinematics.forward(q1).cartPos, m_kinematics.forward(q2).cartPos) / (2.0 * h) * rate;
}

LineSegment::LineSegment(const double* fromJoints, const SimWaypoint& to, double maxLineVelocity,
                         double maxLineAcceleration, double maxAngularVelocity, double maxAngularAcceleration,
                         const SimKinematics& kinematics)
    : m_kinematics(kinematics) {
    // The line starts from the pose of the actual start joints.
    const SimWaypoint start = m_kinematics.forward(fromJoints);
    m_fromPos = start.cartPos;
    m_fromOri = normalised(start.orientation);
    m_toPos = to.cartPos;
    m_toOri = normalised(to.orientation);
    for (int i = 0; i < 6; ++i) {
        m_lastJoints[i] = fromJoints[i];
        m_toJoints[i] = to.jointpos[i];
    }
    // The target's joints end the segment when they describe the target pose.
    const SimWaypoint atTargetJoints = m_kinematics.forward(to.jointpos);
    // Only when the target's joints reproduce its pose does the segment end on them. Otherwise it
    // ends on the IK solution nearest the last sample.
    m_endAtTargetJoints = distance(atTargetJoints.cartPos, m_toPos) < 1e-4 &&
                          rotationAngle(normalised(atTargetJoints.orientation), m_toOri) < 1e-3;
    m_distance = distance(m_fromPos, m_toPos);
    m_angle = rotationAngle(m_fromOri, m_toOri);
    double v = kInfinity;
    double a = kInfinity;
    // Distance and rotation each become a progress limit. For example, 0.5 m at 0.25 m/s allows
    // 0.5/s and 1 rad at 1 rad/s allows 1/s, so 0.5/s wins. If both are tiny, the duration is
    // zero.
    if (m_distance > kTiny) {
        v = usableLimit(maxLineVelocity) / m_distance;
        a = usableLimit(maxLineAcceleration) / m_distance;
    }
    if (m_angle > kTiny) {
        v = std::min(v, usableLimit(maxAngularVelocity) / m_angle);
        a = std::min(a, usableLimit(maxAngularAcceleration) / m_angle);
    }
    m_rate = v;
    m_rateAcceleration = a;
    m_profile = NormalisedTrapezoid(v, a);
}

void LineSegment::limitProgressRate(double maxRate, double maxRateAcceleration) {
    // Non-positive arguments leave a limit as it is, and repeated calls can only tighten the
    // limits.
    if (maxRate > 0.0) m_rate = std::min(m_rate, maxRate);
    if (maxRateAcceleration > 0.0) m_rateAcceleration = std::min(m_rateAcceleration, maxRateAcceleration);
    m_profile = NormalisedTrapezoid(m_rate, m_rateAcceleration);
}

bool LineSegment::sample(double t, double* joints) {
    if (t >= m_profile.duration() && m_endAtTargetJoints) {
        std::copy(m_toJoints, m_toJoints + 6, joints);
        return true;
    }
    const double s = m_profile.position(t);
    const SimPos p{m_fromPos.x + (m_toPos.x - m_fromPos.x) * s, m_fromPos.y + (m_toPos.y - m_fromPos.y) * s,
                m_fromPos.z + (m_toPos.z - m_fromPos.z) * s};
    double solved[6];
    // Seeding with the previous sample keeps the arm on one solution branch between samples. On
    // failure, both the output and the seed are left untouched.
    if (!m_kinematics.inverse(p, slerp(m_fromOri, m_toOri, s), m_lastJoints, solved)) {
        return false;
    }
    std::copy(solved, solved + 6, m_lastJoints);
    std::copy(solved, solved + 6, joints);
    return true;
}

}  // namespace robot_sim
