#pragma once

#include <vector>

#include "python/PyCApi.h"

namespace vv7py {

// Converters from the module's dict and tuple arguments to the library's records.
// Each returns false after logging its own reason at error level; the caller then
// logs its own failure line. No Python error is left pending either way.

// {"coord_type", "calibrate_method", "calibrate_points": {"point1".."point3"},
//  "tool_desc": {"pos", "ori"}}
bool parseCoordCalibrateParam(PyObject* dict, CoordCalibrateByJointAngleAndTool& frame);

// {"pos": (x, y, z), "ori": (w, x, y, z)}
bool parseToolDescParam(PyObject* dict, ToolInEndDesc& tool);

// {"payload": kg, "position": (x, y, z), "inertia": (xx, xy, xz, yy, yz, zz)}
bool parseToolDynamicsParam(PyObject* dict, ToolDynamicsParam& tool);

// A non-empty tuple of 6-tuples of joint angles.
bool parseOfflineTrackWaypoints(PyObject* tuple, std::vector<JointParam>& points);

// Copies exactly `count` numbers of a tuple or list into `out`; false (with no
// Python error pending) for any other object, another length or a non-number.
bool readNumberSequence(PyObject* sequence, double* out, Py_ssize_t count);

}  // namespace vv7py
