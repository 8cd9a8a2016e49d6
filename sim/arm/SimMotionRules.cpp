/*
 * Decides whether the simulated arm may start a move. It checks readiness, profile limits against
 * SimArmMaxima, joint targets against a range that stored values may narrow, and Cartesian lines
 * sampled point by point. SimMotionRules copies the arm's flags and the range when it is
 * constructed, so it judges the arm's state at that moment. Each check returns a SimRefusal with a
 * status and a readable reason, or nullopt. When motionChecks is off, every check except
 * checkReady passes. checkLine also records each joint's largest change per unit of progress.
 */
#include "arm/SimMotionRules.h"

#include <algorithm>
#include <cmath>
#include <cstdio>


namespace robot_sim {

namespace {

// Spacing of the checked points of a line: whichever gives more points.
constexpr double kCheckStep = 0.002;       // m
// The bounds keep very short lines checked at 8 points and cap long lines at 4000.
constexpr double kCheckAngleStep = 0.005;  // rad
constexpr int kMinCheckPoints = 8;
constexpr int kMaxCheckPoints = 4000;

// Always passes four doubles, so joint and point numbers print with %.0f. The text is cut at 199
// characters.
std::string format(const char* pattern, double a = 0, double b = 0, double c = 0, double d = 0) {
    char text[200];
    std::snprintf(text, sizeof text, pattern, a, b, c, d);
    return text;
}

SimRefusal refusal(int32_t status, std::string reason) {
    return SimRefusal{status, std::move(reason)};
}

// A limit the profile asks for must be a number in (0, maximum].
bool limitOk(double value, double maximum) {
    // NaN, infinity, zero and negatives fail; the maximum itself passes.
    return std::isfinite(value) && value > 0.0 && value <= maximum;
}

// Distance from a singularity: |sin| of the joint that aligns two axes there.
double wristMeasure(const double* q) {
    // sin of joint 5 is zero where the axes of joints 4 and 6 line up. sin of joint 3 is zero
    // where the elbow is stretched or folded.
    return std::fabs(std::sin(q[4]));
}
double elbowMeasure(const double* q) {
    return std::fabs(std::sin(q[2]));
}

}  // namespace

SimJointRange SimJointRange::of(const std::vector<double>& stored) {
    SimJointRange range{};
    // Element 0 switches narrowing on, and elements 1+2i and 2+2i hold joint i's low and high
    // bounds. Fewer than 13 elements or a zero flag leave the hard limits. Bounds can only narrow
    // the range, and a non-finite bound is ignored.
    const bool narrowed = stored.size() >= 13 && stored[0] != 0.0;
    for (int i = 0; i < 6; ++i) {
        range.min[i] = -SimKinematics::kJointLimit;
        range.max[i] = SimKinematics::kJointLimit;
        if (narrowed) {
            const double low = stored[1 + 2 * i];
            const double high = stored[2 + 2 * i];
            if (std::isfinite(low)) range.min[i] = std::max(range.min[i], low);
            if (std::isfinite(high)) range.max[i] = std::min(range.max[i], high);
        }
    }
    return range;
}

int SimJointRange::firstOutside(const double* joints) const {
    for (int i = 0; i < 6; ++i) {
        // The negated test counts NaN as outside. The result is the 0-based joint index.
        if (!(joints[i] >= min[i] && joints[i] <= max[i])) return i;
    }
    return -1;
}

double SimJointRange::clamp(int joint, double angle) const {
    // If the stored bounds cross, the upper bound is raised to min, so std::clamp stays valid and
    // returns min.
    return std::clamp(angle, min[joint], std::max(min[joint], max[joint]));
}

SimMotionRules::SimMotionRules(const SimArmControlState& arm, const std::vector<double>& storedRange,
                               const SimKinematics& kinematics)
    : m_startupGate(arm.startupGate),
      m_ready(arm.powerOn && arm.started),
      m_collision(arm.collisionDetected),
      m_checks(arm.motionChecks),
      m_range(SimJointRange::of(storedRange)),
      m_kinematics(kinematics) {}

std::optional<SimRefusal> SimMotionRules::checkReady() const {
    // A collision refuses before the startup gate is considered, whatever the gate says.
    if (m_collision)
        return refusal(kRefusedNotReady, "stopped by a collision: recover it first (command 19)");
    if (m_startupGate && !m_ready) return refusal(kRefusedNotReady, "arm not powered and started up");
    return std::nullopt;
}

std::optional<SimRefusal> SimMotionRules::checkJointProfile(const SimMoveProfile& profile) const {
    if (!m_checks) return std::nullopt;
    for (int i = 0; i < 6; ++i) {
        // The first offending joint is reported with a 1-based number.
        if (!limitOk(profile.maxVelocity[i], SimArmMaxima::kJointSpeed) ||
            !limitOk(profile.maxAcceleration[i], SimArmMaxima::kJointAcceleration)) {
            return refusal(
                kRefusedLimits,
                format("joint %.0f speed %g rad/s or acceleration %g rad/s^2 outside the arm's maxima", i + 1,
                       profile.maxVelocity[i], profile.maxAcceleration[i]));
        }
    }
    return std::nullopt;
}

std::optional<SimRefusal> SimMotionRules::checkCartesianProfile(const SimMoveProfile& profile) const {
    if (!m_checks) return std::nullopt;
    // Only entries 0 (line) and 1 (angular) of the profile are read here.
    const double* v = profile.maxVelocity;
    const double* a = profile.maxAcceleration;
    if (!limitOk(v[0], SimArmMaxima::kLineSpeed) || !limitOk(a[0], SimArmMaxima::kLineAcceleration) ||
        !limitOk(v[1], SimArmMaxima::kAngleSpeed) || !limitOk(a[1], SimArmMaxima::kAngleAcceleration)) {
        return refusal(kRefusedLimits,
                       format("line %g m/s, %g m/s^2 or angular %g rad/s, %g rad/s^2 outside the "
                              "arm's maxima",
                              v[0], a[0], v[1], a[1]));
    }
    return std::nullopt;
}

std::optional<SimRefusal> SimMotionRules::checkSpeed(double speed, double maximum, const char* what) const {
    if (!m_checks || limitOk(speed, maximum)) return std::nullopt;
    return refusal(kRefusedLimits, std::string(what) + format(" speed %g outside (0, %g]", speed, maximum));
}

std::optional<SimRefusal> SimMotionRules::checkJointTarget(const double* joints, size_t point) const {
    if (!m_checks) return std::nullopt;
    const int joint = m_range.firstOutside(joints);
    if (joint < 0) return std::nullopt;
    // Beyond the arm's own limits, or only outside the narrowed range of motion.
    const bool hard = !(std::fabs(joints[joint]) < SimKinematics::kJointLimit);
    const double low = hard ? -SimKinematics::kJointLimit : m_range.min[joint];
    const double high = hard ? SimKinematics::kJointLimit : m_range.max[joint];
    return refusal(kRefusedTarget,
                   format("point %.0f: joint %.0f at %g rad outside the ", static_cast<double>(point), joint + 1,
                          joints[joint]) +
                       (hard ? "hard limits" : "range of motion") + format(" [%g, %g] rad", low, high));
}

// Each cause comes first, after the point it was found for, then where along the line.
std::optional<SimRefusal> SimMotionRules::checkLine(const double* fromJoints, const SimWaypoint& to, size_t point,
                                                    SimCheckedLine& out) const {
    // Zeroed before the m_checks test, so callers see zero rates when checks are off.
    std::fill(out.maxJointRate, out.maxJointRate + 6, 0.0);
    if (!m_checks) return std::nullopt;
    const SimWaypoint start = m_kinematics.forward(fromJoints);
    const SimPos& a = start.cartPos;
    const SimPos& b = to.cartPos;
    const SimOri fromOri = normalised(start.orientation);
    const SimOri toOri = normalised(to.orientation);
    const double length = distance(a, b);
    const std::string at = format("point %.0f, ", static_cast<double>(point));
    // A NaN or infinite coordinate in either pose ends the check here.
    if (!std::isfinite(length)) return refusal(kRefusedTarget, at + "pose not a number");
    const double angle = rotationAngle(fromOri, toOri);
    // For example, 0.1 m and 0.2 rad give max(50, 40), which is 50 checked points.
    const int steps = static_cast<int>(
        std::clamp(std::ceil(std::max(length / kCheckStep, angle / kCheckAngleStep)),
                   static_cast<double>(kMinCheckPoints), static_cast<double>(kMaxCheckPoints)));
    // Comparing with the start lets a line that begins near a singularity move away from it. A
    // point is refused only when it is inside the margin and closer to the singularity than the
    // start.
    const double startWrist = wristMeasure(fromJoints);
    const double startElbow = elbowMeasure(fromJoints);
    const double margin = std::sin(kSingularityMargin);
    double previous[6];
    std::copy(fromJoints, fromJoints + 6, previous);
    for (int k = 1; k <= steps; ++k) {
        const double s = static_cast<double>(k) / steps;
        const SimPos p{a.x + (b.x - a.x) * s, a.y + (b.y - a.y) * s, a.z + (b.z - a.z) * s};
        const std::string where =
            format(", %.1f%% along the line at (%.4f, %.4f, ", 100.0 * s, p.x, p.y) + format("%.4f) m", p.z);
        double q[6];
        // Seeded with the previous point's solution, as LineSegment::sample is, so this follows
        // the same branch a sampled line would.
        if (!m_kinematics.inverse(p, slerp(fromOri, toOri, s), previous, q)) {
            return refusal(kRefusedTarget, at + "no joint solution (out of reach)" + where);
        }
        const int outside = m_range.firstOutside(q);
        if (outside >= 0) {
            return refusal(kRefusedTarget,
                           at + format("joint %.0f leaves the joint range (at %g rad)", outside + 1, q[outside]) +
                               where);
        }
        if (wristMeasure(q) < margin && wristMeasure(q) < startWrist) {
            return refusal(kRefusedTarget,
                           at + format("within %g rad of a wrist singularity (joint 5 at %g rad)", kSingularityMargin,
                                       q[4]) +
                               where);
        }
        if (elbowMeasure(q) < margin && elbowMeasure(q) < startElbow) {
            return refusal(kRefusedTarget,
                           at + format("within %g rad of an elbow singularity (joint 3 at %g rad)",
                                       kSingularityMargin, q[2]) +
                               where);
        }
        for (int i = 0; i < 6; ++i) {
            const double change = std::fabs(q[i] - previous[i]);
            // A change above kJointJump between neighbouring points means the solution switched
            // branch.
            if (change > kJointJump) {
                return refusal(kRefusedTarget,
                               at + format("joint %.0f jumps by %g rad (singular path)", i + 1, change) + where);
            }
            // change × steps estimates |dq/ds|. For example, 0.01 rad per step over 50 steps gives
            // 0.5 rad per unit of progress.
            out.maxJointRate[i] = std::max(out.maxJointRate[i], change * steps);
        }
        std::copy(q, q + 6, previous);
    }
    return std::nullopt;
}

}  // namespace robot_sim
