#pragma once

// Adapters from the module's plain ints and arrays to the library's parameter
// types, for the functions of the method table that are argument-shape instances.

#include <algorithm>

#include "python/PyArgumentParsers.h"
#include "python/PyResultBuilders.h"

namespace vv7py {

// ---- Adapters from the module's plain ints to the library's parameter types ------

inline int setJointMaxAcc(RSHD handle, const double* joints) {
    JointVelcAccParam values{};
    std::copy(joints, joints + 6, values.jointPara);
    return rs_set_global_joint_maxacc(handle, &values);
}

inline int setJointMaxVelc(RSHD handle, const double* joints) {
    JointVelcAccParam values{};
    std::copy(joints, joints + 6, values.jointPara);
    return rs_set_global_joint_maxvelc(handle, &values);
}

inline int moveTrackBlocking(RSHD handle, int trackType) {
    return rs_move_track(handle, static_cast<move_track>(trackType), true);
}

inline int setWorkMode(RSHD handle, int mode) { return rs_set_work_mode(handle, static_cast<RobotWorkMode>(mode)); }

struct SixJointStatus {
    JointStatus joints[6];
};

inline int getJointStatus(RSHD handle, SixJointStatus* status) { return rs_get_joint_status(handle, status->joints); }

inline PyObject* buildSixJointStatus(const SixJointStatus& status) { return buildJointStatusDict(status.joints); }

inline constexpr char kJointStatusFailed[] = "get joint status failed!";
inline constexpr char kCurrentWaypointFailed[] = "rs_get_current_waypoint failed!";

inline int setToolPowerType(RSHD handle, int type) {
    return rs_set_tool_power_type(handle, static_cast<ToolPowerType>(type));
}

}  // namespace vv7py
