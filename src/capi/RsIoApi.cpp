// C interface: named I/O of the control box and the tool, callbacks and pushes.

#include <string>
#include <vector>

#include "capi/RsCall.h"

using namespace verivovarov7::detail;

namespace mvr = movri_robot_namespace;
using rs_call::withService;

namespace {

// The facade's robot-event slot receiver for a C callback: the event as
// RS_ROBOT_EVENT_INFO, its text pointing into the facade's copy.
void forwardEventInfo(const mvr::RobotEventInfo* event, void* forward) {
    // forward is the context's eventInfo, handed to the facade by rs_setcallback_robot_event_info.
    auto* target = static_cast<RsContext::EventInfoForward*>(forward);
    RS_ROBOT_EVENT_INFO_CALLBACK callback = nullptr;
    void* arg = nullptr;
    {
        // callback and arg are copied under the lock and called only after it is released. A
        // callback that re-registers through rs_setcallback_robot_event_info, which takes this
        // same non-recursive mutex, therefore does not deadlock.
        std::lock_guard<std::mutex> lock(target->mutex);
        callback = target->callback;
        arg = target->arg;
    }
    // A null callback means the caller cleared it after registration. A null event is dropped in
    // the same way.
    if (callback == nullptr || event == nullptr) {
        return;
    }
    // info is a local, so the pointer handed to the callback is valid only for the duration of
    // that call.
    const RS_ROBOT_EVENT_INFO info{event->eventType, event->eventCode, event->eventContent.c_str(),
                                   event->eventContent.size()};
    callback(&info, arg);
}

}  // namespace

extern "C" {

// ---- I/O ----

int rs_set_board_io_status_by_name(RSHD rshd, mvr::RobotIoType type, const char* name, double value) {
    return withService(rshd, {name}, [&](ServiceInterface& s) {
        // name must be NUL-terminated, because it is copied into a std::string for the service.
        return s.robotServiceSetBoardIOStatus(type, std::string(name), value);
    });
}

int rs_set_board_io_status_by_addr(RSHD rshd, mvr::RobotIoType type, int addr, double value) {
    // Addressing by number needs no pointer argument, so withService gets no pointer list here.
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

// Takes a C++ std::vector, which the service fills from a one-element list holding type. The array
// form below delivers the same entries through a plain buffer.
int rs_get_board_io_config(RSHD rshd, mvr::RobotIoType type, std::vector<mvr::RobotIoDesc>* config) {
    return withService(rshd, {config}, [&](ServiceInterface& s) {
        const std::vector<mvr::RobotIoType> types{type};
        return s.robotServiceGetBoardIOConfig(types, *config);
    });
}

int rs_get_board_io_config_array(RSHD rshd, mvr::RobotIoType type, mvr::RobotIoDesc* config, int capacity,
                                 int* count) {
    return withService(rshd, [&](ServiceInterface& s) {
        // The buffer is checked inside the lambda, after withService has resolved the service. A
        // bad handle is thus reported before a bad buffer.
        if (!rs_call::validBuffer(config, capacity, count)) {
            return static_cast<int>(RS_ERR_INVALID_PARAM);
        }
        std::vector<mvr::RobotIoDesc> entries;
        const int result = s.robotServiceGetBoardIOConfig({type}, entries);
        // A service error is returned without touching config or count. Otherwise
        // rs_call::copyToBuffer fills the caller's buffer and decides the result.
        return result != 0 ? result : rs_call::copyToBuffer(entries, config, capacity, count);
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
    // The C callback and arg go to the facade directly. Unlike the event-info callback, no
    // per-context copy is kept.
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

int rs_setcallback_robot_event_info(RSHD rshd, RS_ROBOT_EVENT_INFO_CALLBACK callback, void* arg) {
    // Unlike the forwards above, this needs the context itself, because the callback is held in
    // its eventInfo.
    std::shared_ptr<RsContext> context = rsLookupContext(rshd);
    if (context == nullptr) {
        return RS_ERR_NO_CONTEXT;
    }
    {
        // callback and arg are stored before the facade registration, so forwardEventInfo finds
        // them as soon as it can run. A null callback is stored too, and then nullptr is handed to
        // the facade instead of forwardEventInfo.
        std::lock_guard<std::mutex> lock(context->eventInfo.mutex);
        context->eventInfo.callback = callback;
        context->eventInfo.arg = arg;
    }
    // Waits, as every registration does, for a delivery running on another thread.
    return context->service->robotServiceRegisterRobotEventInfoCallback(
        callback != nullptr ? &forwardEventInfo : nullptr, &context->eventInfo);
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
