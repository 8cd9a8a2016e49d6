#pragma once

// The frames, tools and taught points the user-frame and frame-conversion tests share.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "kinematics/FrameTestSupport.h"
#include "kinematics/RobotUtilService.h"

namespace frame_test {

using verivovarov7::detail::RobotUtilService;
using movri_robot_namespace::CoordCalibrateByJointAngleAndTool;
using movri_robot_namespace::ToolInEndDesc;

inline constexpr double kTight = 1e-9;
inline const double kNaN = std::numeric_limits<double>::quiet_NaN();

// A known frame: its axes in base are the columns of kFrameRotation.
inline const Quat kFrameRotation = axisAngle({1, 2, 3}, 0.7);
inline const Vec kFrameOrigin = {0.3, -0.2, 0.5};
inline Vec frameAxis(int index) {
    Vec e{0, 0, 0};
    e[index] = 1;
    return rotate(kFrameRotation, e);
}

inline CoordCalibrateByToolEndPoint pointsFrame(int method, const Vec& p0, const Vec& p1, const Vec& p2) {
    CoordCalibrateByToolEndPoint frame{};
    frame.coordType = 2;
    frame.methods = method;
    const Vec points[3] = {p0, p1, p2};
    for (int i = 0; i < 3; ++i) {
        frame.wayPointArray[i].cartPos = {points[i][0], points[i][1], points[i][2]};
        frame.wayPointArray[i].orientation = {1, 0, 0, 0};
    }
    return frame;
}

struct Calibrated {
    int code;
    double baseOrigin[3];
    double axes[9];
    double origin[3];
};

inline Calibrated calibrate(const CoordCalibrateByToolEndPoint& frame) {
    Calibrated result{};
    result.code =
        RobotUtilService::coordinateSystemCalibration(frame, result.baseOrigin, result.axes, result.origin);
    return result;
}

inline ToolInEndDesc makeTool(const Vec& position, const Quat& orientation) {
    ToolInEndDesc tool;
    tool.toolInEndPosition = pos(position);
    tool.toolInEndOrientation = orientation;
    return tool;
}

inline const ToolInEndDesc kNoTool = makeTool({0, 0, 0}, {1, 0, 0, 0});
inline const ToolInEndDesc kTool = makeTool({0.01, -0.02, 0.12}, axisAngle({0, 1, 0}, 0.4));

// Joints near which the teaching poses are found; the arm is well inside its reach there.
inline const double kReferenceJoints[6] = {0.3, -0.4, 1.3, 0.5, 1.2, 0.2};

inline Waypoint forward(const double* joints) {
    Waypoint waypoint;
    EXPECT_EQ(RobotUtilService::robotFk(joints, 6, waypoint), 0);
    return waypoint;
}

// Joints that put the centre of `tool` on `point`, with the flange orientation of the reference joints.
inline movri_robot_namespace::JointParam jointsReaching(const Vec& point, const ToolInEndDesc& tool) {
    const Quat flangeOri = forward(kReferenceJoints).orientation;
    const Vec flange = sub(point, rotate(flangeOri, vec(tool.toolInEndPosition)));
    Waypoint solved;
    EXPECT_EQ(RobotUtilService::robotIk(kReferenceJoints, pos(flange), flangeOri, solved), 0);
    movri_robot_namespace::JointParam joints;
    for (int k = 0; k < 6; ++k) {
        joints.jointPos[k] = solved.jointpos[k];
    }
    return joints;
}

// A user frame taught with `tool` at three points near the reference pose.
inline CoordCalibrateByJointAngleAndTool taughtFrame(int method, const Vec& p0, const Vec& p1, const Vec& p2,
                                              const ToolInEndDesc& tool) {
    CoordCalibrateByJointAngleAndTool frame;
    RobotUtilService::initCoordCalibrateByJointAngleAndToolDataType(frame);
    frame.coordType = 2;
    frame.methods = method;
    frame.toolDesc = tool;
    const Vec points[3] = {p0, p1, p2};
    for (int i = 0; i < 3; ++i) {
        frame.jointPara[i] = jointsReaching(points[i], tool);
    }
    return frame;
}

inline Vec referenceToolCentre(const ToolInEndDesc& tool) {
    const Waypoint flange = forward(kReferenceJoints);
    return add(vec(flange.cartPos), rotate(flange.orientation, vec(tool.toolInEndPosition)));
}

inline CoordCalibrateByJointAngleAndTool frameOfType(int type) {
    CoordCalibrateByJointAngleAndTool frame;
    RobotUtilService::initCoordCalibrateByJointAngleAndToolDataType(frame);
    frame.coordType = type;
    return frame;
}

}  // namespace frame_test
