// C interface: user frames, forward and inverse kinematics, frame and
// orientation conversions (all computed locally), and the tool parameters.

#include <algorithm>
#include <vector>

#include "capi/RsCall.h"
#include "kinematics/RobotUtilService.h"

using namespace verivovarov7::detail;

namespace mvr = movri_robot_namespace;
using rs_call::withHandle;
using rs_call::withService;

extern "C" {

// ---- Frames and kinematics ----
// These use nothing of the context: the facade's methods are thin forwards to
// the utility service, called here directly so that a lookup costs no lock.

int rs_check_user_coord(RSHD rshd, const mvr::CoordCalibrateByJointAngleAndTool* userCoord) {
    // Uses only the static utility service. rshd and the pointers still go to withHandle, but the
    // context itself is never touched.
    return withHandle(rshd, {userCoord},
                      [&] { return RobotUtilService::checkCoordinateSystemCalibration(*userCoord); });
}

int rs_user_coord_calibrate(RSHD rshd, const mvr::CoordCalibrateByJointAngleAndTool* userCoord,
                            double* baseOrigin, double* axes, double* origin) {
    // baseOrigin, axes and origin are raw output arrays whose lengths the utility service decides.
    // The caller must supply that much room in each.
    return withHandle(rshd, {userCoord, baseOrigin, axes, origin}, [&] {
        return RobotUtilService::coordinateSystemCalibration(*userCoord, baseOrigin, axes, origin);
    });
}

int rs_forward_kin(RSHD rshd, const mvr::JointParam* jointAngles, mvr::wayPoint_S* waypoint) {
    // Exactly six joint positions are read from jointAngles->jointPos.
    return withHandle(rshd, {jointAngles, waypoint},
                      [&] { return RobotUtilService::robotFk(jointAngles->jointPos, 6, *waypoint); });
}

int rs_inverse_kin(RSHD rshd, const double* referenceJoints, const mvr::Pos* position,
                   const mvr::Ori* orientation, mvr::wayPoint_S* waypoint) {
    return withHandle(rshd, {referenceJoints, position, orientation, waypoint}, [&] {
        // referenceJoints is a raw array handed on as is. This overload yields one solution in
        // waypoint, while the closed-form call below returns several.
        return RobotUtilService::robotIk(referenceJoints, *position, *orientation, *waypoint);
    });
}

int rs_inverse_kin_closed_form(RSHD rshd, const mvr::Pos* position, const mvr::Ori* orientation,
                               IK_SOLUTIONS* result) {
    return withHandle(rshd, {position, orientation, result}, [&] {
        std::vector<mvr::wayPoint_S> solutions;
        // This overload fills a vector with every solution it finds. On a nonzero code, result is
        // left untouched.
        const int code = RobotUtilService::robotIk(*position, *orientation, solutions);
        if (code != 0) {
            return code;
        }
        // kSlots is derived from the array itself, so it follows the declared capacity of
        // result->solutions.
        constexpr size_t kSlots = sizeof(result->solutions) / sizeof(result->solutions[0]);
        // Solutions beyond the capacity are dropped. With 8 slots and 10 found, count becomes 8
        // and the last two are lost.
        const size_t count = std::min(solutions.size(), kSlots);
        std::copy_n(solutions.begin(), count, result->solutions);
        result->count = static_cast<int>(count);
        return 0;
    });
}

int rs_base_to_user(RSHD rshd, const mvr::Pos* flangePositionOnBase, const mvr::Ori* flangeOrientationOnBase,
                    const mvr::CoordCalibrateByJointAngleAndTool* userCoord, const mvr::ToolInEndDesc* tool,
                    mvr::Pos* toolPositionOnUser, mvr::Ori* toolOrientationOnUser) {
    return withHandle(rshd,
                      {flangePositionOnBase, flangeOrientationOnBase, userCoord, tool, toolPositionOnUser,
                       toolOrientationOnUser},
                      [&] {
                          // The conversion is a static member of ServiceInterface, so no service
                          // instance or context is needed.
                          return ServiceInterface::baseToUserCoordinate(
                              *flangePositionOnBase, *flangeOrientationOnBase, *userCoord, *tool,
                              *toolPositionOnUser, *toolOrientationOnUser);
                      });
}

int rs_user_to_base(RSHD rshd, const mvr::Pos* toolPositionOnUser, const mvr::Ori* toolOrientationOnUser,
                    const mvr::CoordCalibrateByJointAngleAndTool* userCoord, const mvr::ToolInEndDesc* tool,
                    mvr::Pos* flangePositionOnBase, mvr::Ori* flangeOrientationOnBase) {
    return withHandle(rshd,
                      {toolPositionOnUser, toolOrientationOnUser, userCoord, tool, flangePositionOnBase,
                       flangeOrientationOnBase},
                      [&] {
                          // Follows the same pattern as rs_base_to_user, with the input and output
                          // roles of the poses swapped.
                          return ServiceInterface::userToBaseCoordinate(
                              *toolPositionOnUser, *toolOrientationOnUser, *userCoord, *tool,
                              *flangePositionOnBase, *flangeOrientationOnBase);
                      });
}

int rs_base_to_base_additional_tool(RSHD rshd, const mvr::Pos* flangePosition,
                                    const mvr::Ori* flangeOrientation, const mvr::ToolInEndDesc* tool,
                                    mvr::Pos* toolPosition, mvr::Ori* toolOrientation) {
    return withHandle(rshd, {flangePosition, flangeOrientation, tool, toolPosition, toolOrientation}, [&] {
        // Also a static member, and this one takes no user frame.
        return ServiceInterface::baseToBaseAdditionalTool(*flangePosition, *flangeOrientation, *tool,
                                                          *toolPosition, *toolOrientation);
    });
}

int rs_rpy_to_quaternion(RSHD rshd, const mvr::Rpy* rpy, mvr::Ori* ori) {
    // The quaternion conversions keep no state, so withHandle receives the handle but no context
    // is used.
    return withHandle(rshd, {rpy, ori}, [&] { return RobotUtilService::RPYToQuaternion(*rpy, *ori); });
}

int rs_quaternion_to_rpy(RSHD rshd, const mvr::Ori* ori, mvr::Rpy* rpy) {
    return withHandle(rshd, {ori, rpy}, [&] { return RobotUtilService::quaternionToRPY(*ori, *rpy); });
}

// ---- Tool parameters ----

int rs_set_tool_end_param(RSHD rshd, const mvr::ToolInEndDesc* tool) {
    // Sets the tool's kinematics parameters on the service. rs_set_tool_kinematics_param delegates
    // here.
    return withService(rshd, {tool},
                       [&](ServiceInterface& s) { return s.robotServiceSetToolKinematicsParam(*tool); });
}

int rs_set_tool_kinematics_param(RSHD rshd, const mvr::ToolInEndDesc* tool) {
    // Delegating means both names share one code path, including the same pointer handling.
    return rs_set_tool_end_param(rshd, tool);
}

int rs_set_none_tool_kinematics_param(RSHD rshd) {
    return rs_call::forward(rshd, &ServiceInterface::robotServiceSetNoneToolKinematicsParam);
}

int rs_get_tool_kinematics_param(RSHD rshd, mvr::ToolInEndDesc* tool) {
    return withService(rshd, {tool},
                       [&](ServiceInterface& s) { return s.robotServiceGetToolKinematicsParam(*tool); });
}

int rs_set_tool_dynamics_param(RSHD rshd, const mvr::ToolDynamicsParam* tool) {
    // The dynamics counterpart of the tool kinematics setter, taking the caller's struct by
    // reference.
    return withService(rshd, {tool},
                       [&](ServiceInterface& s) { return s.robotServiceSetToolDynamicsParam(*tool); });
}

int rs_set_none_tool_dynamics_param(RSHD rshd) {
    return rs_call::forward(rshd, &ServiceInterface::robotServiceSetNoneToolDynamicsParam);
}

int rs_get_tool_dynamics_param(RSHD rshd, mvr::ToolDynamicsParam* tool) {
    return withService(rshd, {tool},
                       [&](ServiceInterface& s) { return s.robotServiceGetToolDynamicsParam(*tool); });
}

}  // extern "C"
