#pragma once

// The facade as the library's own code sees it: the public ServiceInterface
// (include/verivovarov7/ServiceInterface.h), the internal headers its users
// rely on, and the free helpers of the facade's sources.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/RobotControlServices.h"
#include "core/RobotErrorCode.h"
#include "log/RobotLogPrint.h"
#include "protocol/RobotSdkTypes.h"
#include "protocol/RobotStatusTypes.h"
#include "verivovarov7/ServiceInterface.h"

// True when every field of the two safety configurations is equal.
namespace verivovarov7::detail {

bool robotSafetyConfigIsEqual(const movri_robot_namespace::RobotSafetyConfig& a,
                              const movri_robot_namespace::RobotSafetyConfig& b);

// ---- Pose-line helpers of the file-track reader ----
// `line` without blanks (space characters only) at both ends.
std::string trim(std::string line);
// `line` with every run of blanks reduced to one blank.
std::string removeSurplusSpaces(const std::string& line);
// Parses a normalised pose line "x y z roll pitch yaw" (mm, degrees) into
// metres and radians; false (outputs untouched) with fewer than six values.
bool StringToPositionAndRpy(std::string& line, movri_robot_namespace::Pos& pos,
                            movri_robot_namespace::Rpy& rpy);

}  // namespace verivovarov7::detail
