#pragma once

// The facade as the library's own code sees it: the public ServiceInterface
// (include/verivovarov7/ServiceInterface.h) and the internal headers its users
// rely on.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/RobotControlServices.h"
#include "verivovarov7/RobotErrorCode.h"
#include "log/RobotLogPrint.h"
#include "protocol/RobotSdkTypes.h"
#include "protocol/RobotStatusTypes.h"
#include "verivovarov7/ServiceInterface.h"

namespace verivovarov7::detail {

// True when every field of the two safety configurations is equal.
bool robotSafetyConfigIsEqual(const movri_robot_namespace::RobotSafetyConfig& a,
                              const movri_robot_namespace::RobotSafetyConfig& b);

}  // namespace verivovarov7::detail
