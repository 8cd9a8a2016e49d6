/*
 * Moves a simulated six-joint arm by driving one progress value s from 0 to 1 over time with a
 * trapezoidal or triangular speed profile. Joint segments blend each joint linearly in s, while
 * line segments move the flange along a straight Cartesian line with slerped orientation and solve
 * inverse kinematics at each sample. Both turn physical limits into limits on the rate of s by
 * dividing by the distance to cover, and keep the tightest. A line segment seeds each solve with
 * the joints of its previous successful sample, so the order of sample calls shapes which joint
 * solution is followed.
 */
#include "SimArmTrajectory.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "kinematics/RobotUtilService.h"

using namespace verivovarov7::detail;

namespace robot_sim {

using movri_robot_namespace::Ori;
using movri_robot_namespace::Pos;
using movri_robot_namespace::wayPoint_S;

namespace {

constexpr double kTiny = 1e-12;
constexpr double kInfinity = std::numeric_limits<double>::infinity();

// Usable limit: non-finite or non-positive limits fall back to a slow default
// so that a bad request still moves (slowly) instead of never finishing.
double usableLimit(double limit) { return (std::isfinite(limit) && limit > 0.0) ? limit : 0.1; }

double distanceBetween(const Pos& a, const Pos& b) {
    return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
}

Ori normalised(const Ori& q) {
    const double n = std::sqrt(q.w * q.w + q.x * q.x + q.y * q.y + q.z * q.z);
    // A zero-length quaternion becomes the identity rotation instead of causing a division by
    // zero.
    if (n < kTiny) return Ori{1.0, 0.0, 0.0, 0.0};
    return Ori{q.w / n, q.x / n, q.y / n, q.z / n};
}

}  // namespace

NormalisedTrapezoid::NormalisedTrapezoid(double maxVelocity, double maxAcceleration) {
    // Both unbounded means nothing constrains travel, as when no joint or axis moves; the members
    // keep their defaults.
    if (!std::isfinite(maxVelocity) && !std::isfinite(maxAcceleration)) {
        return;  // nothing to travel: zero duration
    }
    const double v = std::isfinite(maxVelocity) ? maxVelocity : kInfinity;
    const double a = std::isfinite(maxAcceleration) ? maxAcceleration : kInfinity;
    // Infinite acceleration with a finite v gives constant speed v from start to end, with no
    // ramps.
    if (!std::isfinite(a)) {
        m_peak = v;
        m_duration = 1.0 / v;
        return;
    }
    // Each ramp covers v*v/(2a), so the two ramps together fill the unit distance once v*v >= a.
    // Example a=4: ramps of 0.5 s, peak 2, duration 1.
    if (v * v >= a) {  // the top speed is never reached: accelerate half way
        m_accelTime = std::sqrt(1.0 / a);
        m_peak = a * m_accelTime;
        m_duration = 2.0 * m_accelTime;
    } else {
        // Example v=1, a=4: ramps of 0.25 s covering 0.125 each, a cruise of 0.75 taking 0.75 s,
        // duration 1.25.
        m_accelTime = v / a;
        m_peak = v;
        m_duration = 1.0 / v + v / a;
    }
}

// Progress stays in [0, 1]: a quadratic rise, a linear cruise, then a mirror-image quadratic fall
// measured back from the end.
double NormalisedTrapezoid::position(double t) const {
    if (m_duration <= 0.0 || t >= m_duration) return 1.0;
    if (t <= 0.0) return 0.0;
    if (m_accelTime <= 0.0) return m_peak * t;
    const double accel = m_peak / m_accelTime;
    if (t < m_accelTime) return 0.5 * accel * t * t;
    const double accelDistance = 0.5 * m_peak * m_accelTime;
    const double decelStart = m_duration - m_accelTime;
    if (t <= decelStart) return accelDistance + m_peak * (t - m_accelTime);
    const double left = m_duration - t;
    return 1.0 - 0.5 * accel * left * left;
}

double NormalisedTrapezoid::velocity(double t) const {
    if (m_duration <= 0.0 || t <= 0.0 || t >= m_duration) return 0.0;
    if (m_accelTime <= 0.0) return m_peak;
    const double accel = m_peak / m_accelTime;
    if (t < m_accelTime) return accel * t;
    if (t <= m_duration - m_accelTime) return m_peak;
    return accel * (m_duration - t);
}

// Example: a joint moving 2 rad with a 1 rad/s limit caps the progress rate at 0.5 per second.
JointSegment::JointSegment(const double* from, const double* to, const double* maxVelocity,
                           const double* maxAcceleration) {
    // Normalised limits: the tightest joint decides, so every joint keeps to its own.
    double v = kInfinity;
    double a = kInfinity;
    for (int i = 0; i < 6; ++i) {
        m_from[i] = from[i];
        m_delta[i] = to[i] - from[i];
        const double d = std::fabs(m_delta[i]);
        // Joints that barely move add no bound; if none move, the profile has zero duration.
        if (d > kTiny) {
            v = std::min(v, usableLimit(maxVelocity[i]) / d);
            a = std::min(a, usableLimit(maxAcceleration[i]) / d);
        }
    }
    m_profile = NormalisedTrapezoid(v, a);
}

bool JointSegment::sample(double t, double* joints) {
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
    if (rate <= 0.0) return 0.0;
    // The step is in progress, not time; very near the ends s - h or s + h can fall just outside
    // [0, 1].
    constexpr double h = 1e-5;
    const double s = m_profile.position(t);
    double q1[6], q2[6];
    for (int i = 0; i < 6; ++i) {
        q1[i] = m_from[i] + m_delta[i] * (s - h);
        q2[i] = m_from[i] + m_delta[i] * (s + h);
    }
    wayPoint_S p1{}, p2{};
    RobotUtilService::robotFk(q1, 6, p1);
    RobotUtilService::robotFk(q2, 6, p2);
    // Chord length over 2h approximates flange distance per unit of progress; multiplying by ds/dt
    // gives distance per second.
    return distanceBetween(p1.cartPos, p2.cartPos) / (2.0 * h) * rate;
}

LineSegment::LineSegment(const double* fromJoints, const wayPoint_S& to, double maxLineVelocity,
                         double maxLineAcceleration, double maxAngularVelocity, double maxAngularAcceleration) {
    wayPoint_S start{};
    // The line starts from the pose the given joints reach, not from a stored Cartesian pose.
    RobotUtilService::robotFk(fromJoints, 6, start);
    m_fromPos = start.cartPos;
    m_fromOri = normalised(start.orientation);
    m_toPos = to.cartPos;
    m_toOri = normalised(to.orientation);
    for (int i = 0; i < 6; ++i) {
        m_lastJoints[i] = fromJoints[i];
        m_toJoints[i] = to.jointpos[i];
    }
    // The target's joints end the segment when they describe the target pose.
    wayPoint_S atTargetJoints{};
    // Tolerances are 1e-4 in the position units of cartPos and 1e-3 rad of rotation.
    m_endAtTargetJoints = RobotUtilService::robotFk(to.jointpos, 6, atTargetJoints) == 0 &&
                          distanceBetween(atTargetJoints.cartPos, m_toPos) < 1e-4 &&
                          rotationAngle(normalised(atTargetJoints.orientation), m_toOri) < 1e-3;
    m_distance = distanceBetween(m_fromPos, m_toPos);
    m_angle = rotationAngle(m_fromOri, m_toOri);
    double v = kInfinity;
    double a = kInfinity;
    // A segment without translation or without rotation leaves that limit unconstrained; one with
    // neither has zero duration.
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

// Non-positive arguments leave that bound as it is; bounds can be lowered here, never raised.
void LineSegment::limitProgressRate(double maxRate, double maxRateAcceleration) {
    if (maxRate > 0.0) m_rate = std::min(m_rate, maxRate);
    if (maxRateAcceleration > 0.0) m_rateAcceleration = std::min(m_rateAcceleration, maxRateAcceleration);
    m_profile = NormalisedTrapezoid(m_rate, m_rateAcceleration);
}

bool LineSegment::sample(double t, double* joints) {
    // At or after the end, the exact target joints are returned when they match the target pose,
    // instead of an IK answer that may differ.
    if (t >= m_profile.duration() && m_endAtTargetJoints) {
        std::copy(m_toJoints, m_toJoints + 6, joints);
        return true;
    }
    const double s = m_profile.position(t);
    const Pos p{m_fromPos.x + (m_toPos.x - m_fromPos.x) * s, m_fromPos.y + (m_toPos.y - m_fromPos.y) * s,
                m_fromPos.z + (m_toPos.z - m_fromPos.z) * s};
    const Ori o = slerp(m_fromOri, m_toOri, s);
    wayPoint_S solved{};
    // On failure neither the seed nor the output joints change.
    if (RobotUtilService::robotIk(m_lastJoints, p, o, solved) != 0) {
        return false;
    }
    std::copy(solved.jointpos, solved.jointpos + 6, m_lastJoints);
    std::copy(solved.jointpos, solved.jointpos + 6, joints);
    return true;
}

Ori slerp(const Ori& a, const Ori& b, double s) {
    Ori to = b;
    double dot = a.w * b.w + a.x * b.x + a.y * b.y + a.z * b.z;
    if (dot < 0.0) {  // q and -q are one rotation: take the shorter way
        to = Ori{-b.w, -b.x, -b.y, -b.z};
        dot = -dot;
    }
    // Near-equal rotations make sin(theta) tiny, so a normalised linear blend is used instead.
    if (dot > 0.9995) {
        return normalised(Ori{a.w + (to.w - a.w) * s, a.x + (to.x - a.x) * s, a.y + (to.y - a.y) * s,
                              a.z + (to.z - a.z) * s});
    }
    const double theta = std::acos(std::min(1.0, dot));
    const double wa = std::sin((1.0 - s) * theta) / std::sin(theta);
    const double wb = std::sin(s * theta) / std::sin(theta);
    return Ori{wa * a.w + wb * to.w, wa * a.x + wb * to.x, wa * a.y + wb * to.y, wa * a.z + wb * to.z};
}

double rotationAngle(const Ori& a, const Ori& b) {
    // The absolute dot treats q and -q alike, so the result lies in [0, pi]; clamping keeps acos
    // defined when rounding pushes the dot above 1.
    const double dot = std::fabs(a.w * b.w + a.x * b.x + a.y * b.y + a.z * b.z);
    return 2.0 * std::acos(std::min(1.0, dot));
}

}  // namespace robot_sim
