#pragma once

// The module's one view of the library: the flat rs_* interface and its records.
#include "verivovarov7/verivovarov7.h"

// Every module source needs the full Python API with Py_ssize_t lengths.
#define PY_SSIZE_T_CLEAN
#include <Python.h>

// The module's code lives in this namespace, which names the library's records
// directly (a few of them also exist under the same name in the global namespace).
namespace vv7py {
using movri_robot_namespace::CoordCalibrateByJointAngleAndTool;
using movri_robot_namespace::IO_STATUS;
using movri_robot_namespace::JointParam;
using movri_robot_namespace::JointStatus;
using movri_robot_namespace::JointVelcAccParam;
using movri_robot_namespace::move_track;
using movri_robot_namespace::MoveRelative;
using movri_robot_namespace::Ori;
using movri_robot_namespace::Pos;
using movri_robot_namespace::ROBOT_SERVICE_STATE;
using movri_robot_namespace::RobotEventInfo;
using movri_robot_namespace::RobotIoDesc;
using movri_robot_namespace::RobotIoType;
using movri_robot_namespace::RobotState;
using movri_robot_namespace::RobotWorkMode;
using movri_robot_namespace::Rpy;
using movri_robot_namespace::ToolDigitalIOAddr;
using movri_robot_namespace::ToolDynamicsParam;
using movri_robot_namespace::ToolInEndDesc;
using movri_robot_namespace::ToolInertia;
using movri_robot_namespace::ToolIOType;
using movri_robot_namespace::ToolPowerType;
using movri_robot_namespace::wayPoint_S;

// Logs one of the module's own lines at error level through the library's log receiver.
void moduleLogError(const char* text);
}  // namespace vv7py
