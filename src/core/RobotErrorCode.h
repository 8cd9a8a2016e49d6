#pragma once

// The result codes are part of the public interface.
#include "verivovarov7/RobotErrorCode.h"
