#pragma once

// What the simulated controller refuses before the arm moves, the way a real
// controller does: motion while the arm is not powered and started up (or
// stands after a collision), joint targets outside the joint range, Cartesian
// paths that leave the range, have no joint solution or come close to a wrist
// or elbow singularity, and move profiles beyond the arm's maxima.
//
// A refused move is answered at once with one of the statuses below and the
// arm stays where it is; the library reports every one of them as 10023.
//
//     SimMotionRules rules(sim.state().arm, storedJointRange);
//     if (auto refusal = rules.checkReady()) c.replyCommon(refusal->status, refusal->reason);

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "arm/SimArmControl.h"
#include "arm/SimKinematics.h"
#include "arm/SimMoveRequest.h"

namespace robot_sim {

// The largest limits a move profile may ask for: the bounds the library's
// profile setters accept. A profile beyond them is refused, not clamped.
struct SimArmMaxima {
    static constexpr double kJointSpeed = 8.726820792896847;          // rad/s (500.01 deg/s)
    static constexpr double kJointAcceleration = 167.55178272438084;  // rad/s^2 (9600.01 deg/s^2)
    static constexpr double kLineSpeed = 5.01;                        // m/s
    static constexpr double kLineAcceleration = 80.01;                // m/s^2
    static constexpr double kAngleSpeed = 3.141767186514992;          // rad/s (180.01 deg/s)
    static constexpr double kAngleAcceleration = 3.141767186514992;   // rad/s^2
};

// Closest a Cartesian path may come to a wrist (joint 5 at 0 or pi) or an
// elbow (joint 3 at 0 or pi, arm stretched) singularity, rad. A path may leave
// a singular start pose, but never get closer than this to a singularity.
constexpr double kSingularityMargin = 0.05;
// Largest change of one joint between two checked points of a Cartesian path
// before it counts as a jump through a singularity, rad.
constexpr double kJointJump = 0.5;

enum SimRefusalStatus : int32_t {
    kRefusedNotReady = 1,  // not powered or not started up, or stopped by a collision
    kRefusedTarget = 2,    // outside the joint range, unreachable or singular
    kRefusedLimits = 3,    // the profile asks more than the arm's maxima
};

struct SimRefusal {
    int32_t status;
    std::string reason;
};

// The joint range the arm keeps to: the hard limits of the arm, narrowed by
// the stored range of motion (command 111: enable flag, then min and max per
// joint) while it is enabled.
struct SimJointRange {
    double min[6];
    double max[6];

    static SimJointRange of(const std::vector<double>& stored);
    // First joint (0-5) outside the range, or -1.
    int firstOutside(const double* joints) const;
    double clamp(int joint, double angle) const;
};

// A Cartesian straight line checked ahead of the motion.
struct SimCheckedLine {
    // Largest |dq/ds| of each joint over the line (s: progress from 0 to 1),
    // rad per unit of progress; the motion slows so that no joint outruns the arm.
    double maxJointRate[6];
};

class SimMotionRules {
public:
    // `kinematics`: the arm's own, for the robot type it reports.
    SimMotionRules(const SimArmControlState& arm, const std::vector<double>& storedRange,
                   const SimKinematics& kinematics = SimKinematics::ofRobotType(0));

    // Power, start-up and collision state (the start-up gate can be switched off).
    std::optional<SimRefusal> checkReady() const;
    // Everything below passes when the motion checks are switched off.
    std::optional<SimRefusal> checkJointProfile(const SimMoveProfile& profile) const;
    std::optional<SimRefusal> checkCartesianProfile(const SimMoveProfile& profile) const;
    // A joint speed (teach) or Cartesian line / angular speed.
    std::optional<SimRefusal> checkSpeed(double speed, double maximum, const char* what) const;
    // `point` numbers the waypoint (from 1) in the reason.
    std::optional<SimRefusal> checkJointTarget(const double* joints, size_t point) const;
    // The line from the pose of `fromJoints` to the pose of `to`, sampled the
    // way the arm follows it; fills `out` when it passes (rates 0 when unchecked).
    std::optional<SimRefusal> checkLine(const double* fromJoints, const SimWaypoint& to, size_t point,
                                        SimCheckedLine& out) const;

    const SimJointRange& range() const { return m_range; }
    const SimKinematics& kinematics() const { return m_kinematics; }
    bool checking() const { return m_checks; }

private:
    bool m_startupGate;
    bool m_ready;
    bool m_collision;
    bool m_checks;
    SimJointRange m_range;
    SimKinematics m_kinematics;
};

}  // namespace robot_sim
