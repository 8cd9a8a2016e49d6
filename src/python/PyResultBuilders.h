#pragma once

#include <vector>

#include "python/PyCApi.h"

namespace vv7py {

// Builders of the module's result values. Each returns a new reference, or null
// with a Python error set when the interpreter is out of memory.

PyObject* buildFloatList(const double* values, Py_ssize_t count);
// {"joint": [6], "ori": [w, x, y, z], "pos": [x, y, z]}
PyObject* buildWaypointDict(const wayPoint_S& waypoint);
// {"ori": [w, x, y, z], "pos": [x, y, z]}
PyObject* buildPoseDict(const Pos& pos, const Ori& ori);
// {"joint1": {"current", "voltage", "temperature"}, ..., "joint6": {...}}
PyObject* buildJointStatusDict(const JointStatus* joints);
// {"position": [x, y, z], "payload": kg, "inertia": [xx, xy, xz, yy, yz, zz]}
PyObject* buildToolDynamicsDict(const ToolDynamicsParam& tool);
// [{"id", "name", "addr", "type", "value"}, ...]
PyObject* buildIoConfigList(const std::vector<RobotIoDesc>& entries);
// {"type", "code", "content"}
PyObject* buildEventDict(int type, int code, const std::string& content);

}  // namespace vv7py
