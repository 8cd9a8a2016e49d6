// C interface: named I/O of the control box and the tool, callbacks and pushes.

#include <string>
#include <vector>

#include "capi/RsCall.h"

namespace mvr = movri_robot_namespace;
using rs_call::withService;

extern "C" {

// ---- I/O ----

int rs_set_board_io_status_by_name(RSHD rshd, mvr::RobotIoType type, const char* name, double value) {
    return withService(rshd, {name}, [&](ServiceInterface& s) {
        return s.robotServiceSetBoardIOStatus(type, std::string(name), value);
    });
}

int rs_set_board_io_status_by_addr(RSHD rshd, mvr::RobotIoType type, int addr, double value) {
    return withService(
        rshd, [&](ServiceInterface& s) { return s.robotServiceSetBoardIOStatus(type, addr, value); });
}

int rs_get_board_io_status_by_name(RSHD rshd, mvr::RobotIoType type, const char* name, double* value) {
    return withService(rshd, {name, value}, [&](ServiceInterface& s) {
        return s.robotServiceGetBoardIOStatus(type, std::string(name), *value);
    });
}

int rs_get_board_io_status_by_addr(RSHD rshd, mvr::RobotIoType type, int addr, double* value) {
    return withService(rshd, {value}, [&](ServiceInterface& s) {
        return s.robotServiceGetBoardIOStatus(type, addr, *value);
    });
}

int rs_get_board_io_config(RSHD rshd, mvr::RobotIoType type, std::vector<mvr::RobotIoDesc>* config) {
    return withService(rshd, {config}, [&](ServiceInterface& s) {
        const std::vector<mvr::RobotIoType> types{type};
        return s.robotServiceGetBoardIOConfig(types, *config);
    });
}

int rs_set_tool_power_type(RSHD rshd, mvr::ToolPowerType type) {
    return rs_call::forward(rshd, &ServiceInterface::robotServiceSetToolPowerVoltageType, type);
}

int rs_get_tool_power_type(RSHD rshd, mvr::ToolPowerType* type) {
    return withService(rshd, {type},
                       [&](ServiceInterface& s) { return s.robotServiceGetToolPowerVoltageType(*type); });
}

int rs_set_tool_io_type(RSHD rshd, mvr::ToolDigitalIOAddr addr, mvr::ToolIOType type) {
    return rs_call::forward(rshd, &ServiceInterface::robotServiceSetToolDigitalIOType, addr, type);
}

int rs_get_tool_power_voltage(RSHD rshd, double* voltage) {
    return withService(rshd, {voltage}, [&](ServiceInterface& s) {
        return s.robotServiceGetToolPowerVoltageStatus(*voltage);
    });
}

int rs_get_tool_io_status(RSHD rshd, const char* name, double* value) {
    return withService(rshd, {name, value}, [&](ServiceInterface& s) {
        return s.robotServiceGetToolIoStatus(std::string(name), *value);
    });
}

int rs_set_tool_do_status(RSHD rshd, const char* name, mvr::IO_STATUS status) {
    return withService(rshd, {name}, [&](ServiceInterface& s) {
        return s.robotServiceSetToolDOStatus(std::string(name), status);
    });
}

// ---- Callbacks and pushes ----

int rs_setcallback_realtime_roadpoint(RSHD rshd, RS_REALTIME_ROADPOINT_CALLBACK callback, void* arg) {
    return rs_call::forward(rshd, &ServiceInterface::robotServiceRegisterRealTimeRoadPointCallback, callback,
                            arg);
}

int rs_setcallback_realtime_joint_status(RSHD rshd, RS_REALTIME_JOINT_STATUS_CALLBACK callback, void* arg) {
    return rs_call::forward(rshd, &ServiceInterface::robotServiceRegisterRealTimeJointStatusCallback,
                            callback, arg);
}

int rs_setcallback_realtime_end_speed(RSHD rshd, RS_REALTIME_END_SPEED_CALLBACK callback, void* arg) {
    return rs_call::forward(rshd, &ServiceInterface::robotServiceRegisterRealTimeEndSpeedCallback, callback,
                            arg);
}

int rs_setcallback_robot_event(RSHD rshd, RS_ROBOT_EVENT_CALLBACK callback, void* arg) {
    return rs_call::forward(rshd, &ServiceInterface::robotServiceRegisterRobotEventInfoCallback, callback,
                            arg);
}

int rs_enable_push_realtime_roadpoint(RSHD rshd, bool enable) {
    return rs_call::forward(rshd, &ServiceInterface::robotServiceSetRealTimeRoadPointPush, enable);
}

int rs_enable_push_realtime_joint_status(RSHD rshd, bool enable) {
    return rs_call::forward(rshd, &ServiceInterface::robotServiceSetRealTimeJointStatusPush, enable);
}

int rs_enable_push_realtime_end_speed(RSHD rshd, bool enable) {
    return rs_call::forward(rshd, &ServiceInterface::robotServiceSetRealTimeEndSpeedPush, enable);
}

}  // extern "C"
