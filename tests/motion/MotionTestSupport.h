#pragma once

// Helpers shared by the motion tests: log capture and frames with known axes.

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "kinematics/RobotUtilService.h"
#include "log/RobotLogPrint.h"
#include "support/TestLogCapture.h"
#include "protocol/RobotSdkTypes.h"

using namespace verivovarov7::detail;

namespace motion_test {

// The SDK records; the kinematics' global Ori and wayPoint_S share their names.
using Pos = movri_robot_namespace::Pos;
using Ori = movri_robot_namespace::Ori;
using wayPoint_S = movri_robot_namespace::wayPoint_S;

using LogCapture = test_support::LogCapture;

// A comfortable, non-singular arm configuration.
inline const double kHomeJoints[6] = {0.2, -0.3, 1.4, 0.2, 1.5, 0.1};

inline movri_robot_namespace::wayPoint_S homeWaypoint() {
    movri_robot_namespace::wayPoint_S wp{};
    EXPECT_EQ(RobotUtilService::robotFk(kHomeJoints, 6, wp), 0);
    return wp;
}

// Joints that put the flange at `position` with the home orientation.
inline movri_robot_namespace::JointParam jointsReaching(const movri_robot_namespace::Pos& position) {
    const movri_robot_namespace::wayPoint_S home = homeWaypoint();
    movri_robot_namespace::wayPoint_S solved{};
    EXPECT_EQ(RobotUtilService::robotIk(kHomeJoints, position, home.orientation, solved), 0);
    movri_robot_namespace::JointParam joints{};
    for (int i = 0; i < 6; ++i) joints.jointPos[i] = solved.jointpos[i];
    return joints;
}

// A user frame (type 2, method 0, no tool) whose x axis is the base y axis
// and whose y axis is the base -x axis, taught around the home position.
inline movri_robot_namespace::CoordCalibrateByJointAngleAndTool userFrameRotatedAboutZ() {
    const movri_robot_namespace::Pos p0 = homeWaypoint().cartPos;
    movri_robot_namespace::CoordCalibrateByJointAngleAndTool frame{};
    frame.coordType = 2;
    frame.methods = 0;
    frame.jointPara[0] = jointsReaching(p0);
    frame.jointPara[1] = jointsReaching({p0.x, p0.y + 0.1, p0.z});
    frame.jointPara[2] = jointsReaching({p0.x - 0.1, p0.y, p0.z});
    frame.toolDesc.toolInEndOrientation.w = 1.0;
    return frame;
}

}  // namespace motion_test
