#pragma once

// The simulated arm's own kinematics: forward kinematics and the closed-form
// inverse kinematics of its six-joint chain (shoulder offset D2, upper arm A3,
// forearm A4, wrist offsets D5 and D6, base height D1). The arm judges reach
// and follows its Cartesian lines with these, never with the client library's
// kinematics; tests/sim/SimKinematicsTest.cpp checks the two against each other.
//
//     const SimKinematics arm = SimKinematics::ofRobotType(0);
//     SimWaypoint pose = arm.forward(joints);
//     double q[6];
//     if (!arm.inverse(pose.cartPos, pose.orientation, joints, q)) { /* out of reach */ }

#include <cstdint>

#include "arm/SimPose.h"

namespace robot_sim {

// Link lengths (m) reported at login for a robot type; types outside 0..9 use row 0.
struct SimLinkLengths {
    double A3, A4, D1, D2, D5, D6;
};
SimLinkLengths simLinkLengths(int32_t robotType);

class SimKinematics {
public:
    // Hard limit of every joint, rad (174.8 degrees): no joint solution beyond it is taken.
    static constexpr double kJointLimit = 3.0508355324860883;
    // How far a solution may land from the asked-for position, m.
    static constexpr double kPositionTolerance = 1e-4;
    static constexpr int kMaxSolutions = 8;

    explicit SimKinematics(const SimLinkLengths& links);
    static SimKinematics ofRobotType(int32_t robotType) { return SimKinematics(simLinkLengths(robotType)); }

    const SimLinkLengths& links() const { return m_links; }

    // The flange pose of six joint angles, with those angles.
    SimWaypoint forward(const double* joints) const;
    // Every joint solution within the hard limits that reaches the pose, up to
    // eight; `reference` decides the free angle at a singular wrist.
    int solutions(const SimPos& position, const SimOri& orientation, const double* reference,
                  double (*out)[6]) const;
    // The solution nearest to `reference` (sum of the joints' differences)
    // into `joints`; false, with `joints` untouched, when there is none.
    bool inverse(const SimPos& position, const SimOri& orientation, const double* reference,
                 double* joints) const;

private:
    SimLinkLengths m_links;
};

}  // namespace robot_sim
