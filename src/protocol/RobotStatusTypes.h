#pragma once

// Controller-state records the SDK keeps to itself, on top of the public
// status, I/O, device and event records.

#include <cstddef>
#include <cstdint>
#include <string>

#include "verivovarov7/RobotStatusRecords.h"

namespace movri_robot_namespace {

// Text limits of RobotDevInfo, shared by the codec and its tests.
constexpr size_t kDevInfoTextChars = 15;
constexpr size_t kDevInfoHwVersionChars = 7;
constexpr size_t kDevInfoDescChars = 11;
constexpr size_t kDevInfoExtendIoBoardVersionChars = 11;
constexpr size_t kDevInfoMaxJoints = 8;

}  // namespace movri_robot_namespace

// ---- Global records ------------------------------------------------------------

namespace verivovarov7::detail {

struct RobotCollisionCurrent {
    double jointCollisionCurrent[6];  // 48-byte per-joint block, neither filled nor read by the SDK
    uint8_t collisionClass;           // collision sensitivity class
};

struct ToolDigitalIoState {
    uint32_t ioType;
    uint8_t ioData;
};

struct RobotToolAllIOStatus {
    uint32_t powerType;        // tool supply selector
    float systemVoltage;       // volts
    ToolDigitalIoState digitalIoStatus[4];
    float aiData[2];
    float systemTemperature;
    uint8_t errorStatus;
};

struct CommunicationCommonResultResponse {
    int32_t errorCode;
    std::string errorMsg;
};

// The controller's answer to a motion-control command.
struct call_robot_motion_func_result {
    int32_t ret;
};

static_assert(sizeof(RobotCollisionCurrent::jointCollisionCurrent) == 48, "per-joint block is 48 bytes");
static_assert(sizeof(movri_robot_namespace::RobotEventType) == 4, "enumerations are 32-bit");

}  // namespace verivovarov7::detail
