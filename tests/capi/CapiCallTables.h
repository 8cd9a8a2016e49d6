#pragma once

// The two tables of the C interface's refusal tests: every rs_* function that
// takes a context handle, with valid arguments, and every pointer argument of
// those functions, null beside valid others. HandleTableCompletenessTest
// holds them against the public header.

#include <functional>
#include <ostream>
#include <vector>

#include "capi/CapiTestSupport.h"

namespace capi_test {

// Valid arguments for every function, so that only the handle is wrong.
struct Arguments {
    double joints[6] = {0.1, -0.2, 1.0, 0.3, 1.2, 0.0};
    double ranges[12] = {};
    double axis[3] = {0, 0, 1};
    double trackJoints[18] = {};
    double value = 0;
    double calibration[9] = {};
    float speed = -1;
    bool flag = false;
    movri_robot_namespace::JointVelcAccParam jointLimits{};
    movri_robot_namespace::JointParam jointParam{{0.1, -0.2, 1.0, 0.3, 1.2, 0.0}};
    movri_robot_namespace::wayPoint_S waypoint{};
    movri_robot_namespace::Pos pos{0.3, 0.1, 0.4};
    movri_robot_namespace::Ori ori{1, 0, 0, 0};
    movri_robot_namespace::Rpy rpy{};
    movri_robot_namespace::MoveRelative relative{};
    movri_robot_namespace::MoveProfile_t profile{};
    movri_robot_namespace::CoordCalibrateByJointAngleAndTool coord{};
    movri_robot_namespace::ToolInEndDesc tool{};
    movri_robot_namespace::ToolDynamicsParam dynamics{};
    IK_SOLUTIONS solutions{};
    movri_robot_namespace::ROBOT_SERVICE_STATE serviceState{};
    movri_robot_namespace::RobotState robotState{};
    movri_robot_namespace::RobotWorkMode workMode{};
    movri_robot_namespace::RobotGravityComponent gravity{};
    movri_robot_namespace::RobotDevInfo devInfo{};
    movri_robot_namespace::JointStatus jointStatus[6] = {};
    movri_robot_namespace::JointCommonData jointCommon[6] = {};
    movri_robot_namespace::RobotDiagnosis diagnosis{};
    movri_robot_namespace::RobotSafetyConfig safetyConfig{};
    movri_robot_namespace::OrpeSafetyStatus safetyStatus{};
    movri_robot_namespace::RobotRecongnitionParam recognition{};
    movri_robot_namespace::ToolPowerType powerType{};
    std::vector<int> ints;
    std::vector<movri_robot_namespace::RobotIoDesc> ios;
    int intBuffer[8] = {};
    movri_robot_namespace::RobotIoDesc ioBuffer[8] = {};
    int count = -1;
    RS_RECONNECT_ATTEMPT attempts[4] = {};
    RS_SESSION_RECORD_STATS recordStats{7, 7, 7, 7, 7, 7};
    char text[16] = "as left";
    RS_SERVO_STATS servoStats{};
};

enum class Returns { Code, FailedFlag };

struct Case {
    const char* name;
    Returns returns;
    std::function<int(RSHD, Arguments&)> call;
};

inline void PrintTo(const Case& c, std::ostream* out) {
    *out << c.name;
}

// One row per function, named after it.
const std::vector<Case>& unknownHandleCases();
// One row per pointer argument, named "<function>_arg<position>"; position 1
// is the first argument after the handle.
const std::vector<Case>& nullArgumentCases();

}  // namespace capi_test
