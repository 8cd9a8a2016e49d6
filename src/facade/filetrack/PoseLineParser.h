#pragma once

// The pose file's line helpers, used by the file-track reader.

#include <string>

#include "protocol/RobotSdkTypes.h"

namespace verivovarov7::detail {

// `line` without blanks (space characters only) at both ends.
std::string trim(std::string line);
// `line` with every run of blanks reduced to one blank.
std::string removeSurplusSpaces(const std::string& line);
// Parses a normalised pose line "x y z roll pitch yaw" (mm, degrees) into
// metres and radians; false (outputs untouched) with fewer than six values.
bool StringToPositionAndRpy(std::string& line, movri_robot_namespace::Pos& pos,
                            movri_robot_namespace::Rpy& rpy);

}  // namespace verivovarov7::detail
