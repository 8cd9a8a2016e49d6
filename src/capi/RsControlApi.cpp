// C interface: robot control and status, joint drive parameters.

#include "capi/RsCall.h"

using namespace verivovarov7::detail;

namespace mvr = movri_robot_namespace;
using rs_call::withService;

namespace {

// Values of the project start/stop and client-status commands.
constexpr unsigned char kOrpeProjectStartup = 0;
// Project stop and client pause are both 1, and run and continue are both 2. The values differ in
// meaning only by which setter below sends them.
constexpr unsigned char kOrpeProjectStop = 1;
constexpr unsigned char kOrpeRun = 2;
constexpr unsigned char kOrpePause = 1;
constexpr unsigned char kOrpeContinue = 2;

// Sends a value to the controller's stop command. Project startup and stop, client stop and client
// run all go through here, with 0, 1, 1 and 2.
int setOrpeStop(RSHD rshd, unsigned char value) {
    return rs_call::forward(rshd, &ServiceInterface::robotServiceSetRobotOrpeStop, value);
}

// Sends a value to the pause command. Only client pause (1) and client continue (2) use it.
int setOrpePause(RSHD rshd, unsigned char value) {
    return rs_call::forward(rshd, &ServiceInterface::robotServiceSetRobotOrpePause, value);
}

}  // namespace

extern "C" {

int rs_robot_startup(RSHD rshd, const mvr::ToolDynamicsParam* tool, unsigned char collisionClass,
                     bool readPose, bool staticCollisionDetect, int maxAcc, mvr::ROBOT_SERVICE_STATE* state) {
    // Both tool and state are listed for withService and dereferenced inside the lambda. The
    // service reads tool and writes its result into the caller's state.
    return withService(rshd, {tool, state}, [&](ServiceInterface& s) {
        return s.rootServiceRobotStartup(*tool, collisionClass, readPose, staticCollisionDetect, maxAcc,
                                         *state, true);
    });
}

int rs_robot_shutdown(RSHD rshd) {
    return rs_call::forward(rshd, &ServiceInterface::robotServiceRobotShutdown, true);
}

int rs_robot_control(RSHD rshd, mvr::RobotControlCommand command) {
    return rs_call::forward(rshd, &ServiceInterface::rootServiceRobotControl, command);
}

int rs_collision_recover(RSHD rshd) {
    return rs_call::forward(rshd, &ServiceInterface::robotServiceCollisionRecover);
}

int rs_get_robot_state(RSHD rshd, mvr::RobotState* state) {
    return withService(rshd, {state},
                       [&](ServiceInterface& s) { return s.robotServiceGetRobotCurrentState(*state); });
}

bool rs_enter_reduce_mode(RSHD rshd) {
    // The lambda folds the service's result into 1 when it is truthy and 0 otherwise, and hands
    // that int to rs_call::failed. The bool returned here is whatever rs_call::failed makes of it.
    return rs_call::failed(rshd,
                           [](ServiceInterface& s) { return s.robotServiceEnterRobotReduceMode() ? 1 : 0; });
}

// Uses the same folding into 1 or 0 as entering reduce mode.
bool rs_exit_reduce_mode(RSHD rshd) {
    return rs_call::failed(rshd,
                           [](ServiceInterface& s) { return s.robotServiceExitRobotReduceMode() ? 1 : 0; });
}

// Returns true when setOrpeStop gives a nonzero code, so a 0 from the service yields false.
bool rs_project_startup(RSHD rshd) {
    return setOrpeStop(rshd, kOrpeProjectStartup) != 0;
}

// Sends the same value through the same setter as rs_set_client_status_stop. The only difference
// is that this reports a bool instead of the code.
bool rs_project_stop(RSHD rshd) {
    return setOrpeStop(rshd, kOrpeProjectStop) != 0;
}

int rs_set_client_status_pause(RSHD rshd) {
    return setOrpePause(rshd, kOrpePause);
}

int rs_set_client_status_continue(RSHD rshd) {
    return setOrpePause(rshd, kOrpeContinue);
}

// Sends the same command as rs_project_stop and returns the service's code unchanged.
int rs_set_client_status_stop(RSHD rshd) {
    return setOrpeStop(rshd, kOrpeProjectStop);
}

// Run goes through the stop setter with 2, not through the pause setter, even though continue also
// uses 2.
int rs_set_client_status_run(RSHD rshd) {
    return setOrpeStop(rshd, kOrpeRun);
}

int rs_set_work_mode(RSHD rshd, mvr::RobotWorkMode mode) {
    return rs_call::forward(rshd, &ServiceInterface::robotServiceSetRobotWorkMode, mode);
}

int rs_get_work_mode(RSHD rshd, mvr::RobotWorkMode* mode) {
    return withService(rshd, {mode},
                       [&](ServiceInterface& s) { return s.robotServiceGetRobotWorkMode(*mode); });
}

int rs_get_gravity_component(RSHD rshd, mvr::RobotGravityComponent* gravity) {
    return withService(rshd, {gravity},
                       [&](ServiceInterface& s) { return s.robotServiceGetRobotGravityComponent(*gravity); });
}

int rs_set_collision_class(RSHD rshd, int collisionClass) {
    return rs_call::forward(rshd, &ServiceInterface::robotServiceSetRobotCollisionClass, collisionClass);
}

int rs_get_device_info(RSHD rshd, mvr::RobotDevInfo* info) {
    return withService(rshd, {info},
                       [&](ServiceInterface& s) { return s.robotServiceGetRobotDevInfoService(*info); });
}

int rs_is_have_real_robot(RSHD rshd, bool* exist) {
    return withService(rshd, {exist},
                       [&](ServiceInterface& s) { return s.robotServiceGetIsRealRobotExist(*exist); });
}

int rs_is_online_mode(RSHD rshd, bool* isOnline) {
    return withService(rshd, {isOnline},
                       [&](ServiceInterface& s) { return s.robotServiceIsOnlineMode(*isOnline); });
}

int rs_is_online_master_mode(RSHD rshd, bool* isMaster) {
    return withService(rshd, {isMaster},
                       [&](ServiceInterface& s) { return s.robotServiceIsOnlineMasterMode(*isMaster); });
}

int rs_get_joint_status(RSHD rshd, mvr::JointStatus* jointStatus) {
    return withService(rshd, {jointStatus}, [&](ServiceInterface& s) {
        // The service is told there are six joints, so jointStatus must point at an array of at
        // least six JointStatus entries.
        return s.robotServiceGetRobotJointStatus(jointStatus, 6);
    });
}

int rs_get_current_waypoint(RSHD rshd, mvr::wayPoint_S* waypoint) {
    return withService(rshd, {waypoint},
                       [&](ServiceInterface& s) { return s.robotServiceGetCurrentWaypointInfo(*waypoint); });
}

int rs_get_diagnosis_info(RSHD rshd, mvr::RobotDiagnosis* diagnosis) {
    return withService(rshd, {diagnosis},
                       [&](ServiceInterface& s) { return s.robotServiceGetRobotDiagnosisInfo(*diagnosis); });
}

int rs_get_robot_end_speed(RSHD rshd, float* speed) {
    return withService(rshd, {speed}, [&](ServiceInterface& s) {
        // End speed is a single field of the full diagnosis, so the whole record is fetched into a
        // zeroed local and only robotEndSpeed is kept.
        mvr::RobotDiagnosis diagnosis{};
        const int result = s.robotServiceGetRobotDiagnosisInfo(diagnosis);
        // On a nonzero result, *speed is left as the caller had it and the code is returned as is.
        if (result == 0) {
            *speed = diagnosis.robotEndSpeed;
        }
        return result;
    });
}

int rs_get_socket_status(RSHD rshd, bool* connected) {
    return withService(rshd, {connected}, [&](ServiceInterface& s) {
        return s.robotServiceGetMacCommunicationStatus(*connected);
    });
}

int rs_get_robot_safety_config(RSHD rshd, mvr::RobotSafetyConfig* config) {
    return withService(rshd, {config},
                       [&](ServiceInterface& s) { return s.robotServiceGetRobotSafetyConfig(*config); });
}

int rs_set_robot_safety_config(RSHD rshd, const mvr::RobotSafetyConfig* config) {
    return withService(rshd, {config},
                       [&](ServiceInterface& s) { return s.robotServiceSetRobotSafetyConfig(*config); });
}

int rs_get_robot_safety_status(RSHD rshd, mvr::OrpeSafetyStatus* status) {
    return withService(rshd, {status},
                       [&](ServiceInterface& s) { return s.robotServiceGetOrpeSafetyStatus(*status); });
}

int rs_set_robot_recognition_param(RSHD rshd, const mvr::RobotRecongnitionParam* param) {
    return withService(rshd, {param},
                       [&](ServiceInterface& s) { return s.robotServiceSetRobotRecognitionParam(*param); });
}

int rs_get_robot_recognition_param(RSHD rshd, int type, mvr::RobotRecongnitionParam* param) {
    return withService(rshd, {param}, [&](ServiceInterface& s) {
        return s.robotServiceGetRobotRecognitionParam(type, *param);
    });
}

// ---- Joint drive parameters ----

int rs_get_joint_common_data(RSHD rshd, mvr::JointCommonData* jointData) {
    // As with the joint status read, the service is told six joints, so jointData must hold six
    // entries.
    return withService(rshd, {jointData},
                       [&](ServiceInterface& s) { return s.robotServiceGetJointCommonData(jointData, 6); });
}

// Each joint setter below hands joint and value to the service unchanged. Nothing in this file
// checks the joint index or the range of the value.
int rs_set_current_ip(RSHD rshd, int joint, unsigned short value) {
    return rs_call::forward(rshd, &ServiceInterface::robotServiceSetJointParam_CurrentIP, joint, value);
}

int rs_set_current_ii(RSHD rshd, int joint, unsigned short value) {
    return rs_call::forward(rshd, &ServiceInterface::robotServiceSetJointParam_CurrentII, joint, value);
}

int rs_set_current_id(RSHD rshd, int joint, unsigned short value) {
    return rs_call::forward(rshd, &ServiceInterface::robotServiceSetJointParam_CurrentID, joint, value);
}

int rs_set_speed_p(RSHD rshd, int joint, unsigned short value) {
    return rs_call::forward(rshd, &ServiceInterface::robotServiceSetJointParam_SpeedP, joint, value);
}

int rs_set_speed_i(RSHD rshd, int joint, unsigned short value) {
    return rs_call::forward(rshd, &ServiceInterface::robotServiceSetJointParam_SpeedI, joint, value);
}

int rs_set_speed_d(RSHD rshd, int joint, unsigned short value) {
    return rs_call::forward(rshd, &ServiceInterface::robotServiceSetJointParam_SpeedD, joint, value);
}

int rs_set_speed_ds(RSHD rshd, int joint, unsigned short value) {
    return rs_call::forward(rshd, &ServiceInterface::robotServiceSetJointParam_SpeedDS, joint, value);
}

int rs_set_pos_p(RSHD rshd, int joint, unsigned short value) {
    return rs_call::forward(rshd, &ServiceInterface::robotServiceSetJointParam_PosP, joint, value);
}

int rs_set_pos_i(RSHD rshd, int joint, unsigned short value) {
    return rs_call::forward(rshd, &ServiceInterface::robotServiceSetJointParam_PosI, joint, value);
}

int rs_set_pos_d(RSHD rshd, int joint, unsigned short value) {
    return rs_call::forward(rshd, &ServiceInterface::robotServiceSetJointParam_PosD, joint, value);
}

int rs_set_pos_ds(RSHD rshd, int joint, unsigned short value) {
    return rs_call::forward(rshd, &ServiceInterface::robotServiceSetJointParam_PosDS, joint, value);
}

// Takes only the joint index and forwards it the same way as the setters above.
int rs_joint_save_data_flash(RSHD rshd, int joint) {
    return rs_call::forward(rshd, &ServiceInterface::robotServiceJointSaveDataFlash, joint);
}

}  // extern "C"
