// `_native_results`: the private companion of `verivovarov7` that the vv7
// package uses where the public module's answer cannot say why a call failed
// (it gives None). Each function returns (result code, value), the value None
// unless the code is 0, and the controller's refusal text on request.
//
// It is compiled into the same shared object as `verivovarov7`, so that both
// drive the one context table of the one copy of the library (also when the
// library is linked in statically); vv7 loads it from the public module's file
// under the name vv7._native_results. The public module's function table does
// not change.

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "python/MoveSignalWatch.h"
#include "python/NativeFrameDecode.h"
#include "python/NativeOutcome.h"
#include "python/NativePushQueue.h"
#include "python/NativeReconnectFunctions.h"
#include "python/NativeSessionRecordFunctions.h"
#include "python/NativeStatusReads.h"
#include "python/PyCApi.h"
#include "python/PyResultBuilders.h"

namespace vv7py {
namespace {

constexpr size_t kRefusalTextBytes = 4096;

// Runs a library call without the interpreter lock (it may wait on the controller).
template <class Call>
int withoutLock(Call&& call) {
    PyThreadState* saved = PyEval_SaveThread();
    const int result = call();
    PyEval_RestoreThread(saved);
    return result;
}

bool parseHandle(PyObject* args, RSHD& handle) {
    short value = 0;
    if (!PyArg_ParseTuple(args, "h", &value)) return false;
    handle = static_cast<RSHD>(value);
    return true;
}

PyObject* last_refusal(PyObject*, PyObject* args) {
    RSHD handle = 0;
    if (!parseHandle(args, handle)) return nullptr;
    std::vector<char> text(kRefusalTextBytes);
    const int code = rs_get_last_refusal_text(handle, text.data(), text.size());
    return outcome(code, code == 0 ? PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(std::strlen(text.data())),
                                                          "replace")
                                   : nullptr);
}

// (code, value) of a read that takes only the handle: Get(handle, &value), then
// Build(value) for code 0.
template <typename T, int (*Get)(RSHD, T*), PyObject* (*Build)(const T&)>
PyObject* handleRead(PyObject*, PyObject* args) {
    RSHD handle = 0;
    if (!parseHandle(args, handle)) return nullptr;
    T value{};
    const int code = withoutLock([&] { return Get(handle, &value); });
    return outcome(code, code == 0 ? Build(value) : nullptr);
}

template <typename Enum>
PyObject* buildNumber(const Enum& value) {
    return PyLong_FromLong(static_cast<long>(value));
}
PyObject* buildFloat(const double& value) { return PyFloat_FromDouble(value); }

PyObject* joint_status(PyObject*, PyObject* args) {
    RSHD handle = 0;
    if (!parseHandle(args, handle)) return nullptr;
    JointStatus joints[6] = {};
    const int code = withoutLock([&] { return rs_get_joint_status(handle, joints); });
    return outcome(code, code == 0 ? buildJointStatusDict(joints) : nullptr);
}

PyObject* board_io_status(PyObject*, PyObject* args) {
    short value = 0;
    int type = 0;
    const char* name = nullptr;
    if (!PyArg_ParseTuple(args, "his", &value, &type, &name)) return nullptr;
    const RSHD handle = static_cast<RSHD>(value);
    const std::string line = name;
    double level = 0.0;
    const int code = withoutLock([&] {
        return rs_get_board_io_status_by_name(handle, static_cast<RobotIoType>(type), line.c_str(), &level);
    });
    return outcome(code, code == 0 ? PyFloat_FromDouble(level) : nullptr);
}

PyObject* board_io_config(PyObject*, PyObject* args) {
    short value = 0;
    int type = 0;
    if (!PyArg_ParseTuple(args, "hi", &value, &type)) return nullptr;
    const RSHD handle = static_cast<RSHD>(value);
    std::vector<RobotIoDesc> entries;
    const int code = withoutLock(
        [&] { return rs_get_board_io_config(handle, static_cast<RobotIoType>(type), &entries); });
    return outcome(code, code == 0 ? buildIoConfigList(entries) : nullptr);
}

PyObject* tool_io_status(PyObject*, PyObject* args) {
    short value = 0;
    const char* name = nullptr;
    if (!PyArg_ParseTuple(args, "hs", &value, &name)) return nullptr;
    const RSHD handle = static_cast<RSHD>(value);
    const std::string line = name;
    double level = 0.0;
    const int code = withoutLock([&] { return rs_get_tool_io_status(handle, line.c_str(), &level); });
    return outcome(code, code == 0 ? PyFloat_FromDouble(level) : nullptr);
}

// A profile of six speeds and accelerations (element 0 also the line limits),
// no offset, no tool.
movri_robot_namespace::MoveProfile_t explicitProfile(const double* speeds, const double* accelerations) {
    movri_robot_namespace::MoveProfile_t profile{};
    for (int i = 0; i < 6; ++i) {
        profile.jointMaxVelc[i] = speeds[i];
        profile.jointMaxAcc[i] = accelerations[i];
    }
    profile.endMaxLineVelc = speeds[0];
    profile.endMaxLineAcc = accelerations[0];
    profile.relativeMove.relativeOri = Ori{1.0, 0.0, 0.0, 0.0};
    profile.toolInEndDesc.toolInEndOrientation = Ori{1.0, 0.0, 0.0, 0.0};
    return profile;
}

// A move with a profile of its own: nothing of the process-wide profile changes.
// `line` picks a straight line (speed and acceleration of the first element, m/s
// and m/s^2) over a joint move (six of each, rad/s and rad/s^2). Blocks, letting
// signal handlers run (Ctrl-C stops the arm), when `wait` is true.
PyObject* moveWithProfile(PyObject* args, bool line) {
    short value = 0;
    double joints[6];
    double speeds[6];
    double accelerations[6];
    int wait = 1;
    if (!PyArg_ParseTuple(args, "h(dddddd)(dddddd)(dddddd)p", &value, &joints[0], &joints[1], &joints[2],
                          &joints[3], &joints[4], &joints[5], &speeds[0], &speeds[1], &speeds[2], &speeds[3],
                          &speeds[4], &speeds[5], &accelerations[0], &accelerations[1], &accelerations[2],
                          &accelerations[3], &accelerations[4], &accelerations[5], &wait)) {
        return nullptr;
    }
    const RSHD handle = static_cast<RSHD>(value);
    movri_robot_namespace::MoveProfile_t profile = explicitProfile(speeds, accelerations);
    std::array<double, 6> target;
    std::copy(joints, joints + 6, target.begin());
    auto move = [handle, profile, target, line](bool block) mutable {
        return line ? rs_move_line_ex(handle, &profile, target.data(), block)
                    : rs_move_joint_ex(handle, &profile, target.data(), block);
    };
    if (!wait) {
        return PyLong_FromLong(withoutLock([&] { return move(false); }));
    }
    const std::optional<int> result = MoveSignalWatch::run(handle, [&] { return move(true); });
    return result ? PyLong_FromLong(*result) : nullptr;
}

PyObject* move_joint_profiled(PyObject*, PyObject* args) { return moveWithProfile(args, false); }
PyObject* move_line_profiled(PyObject*, PyObject* args) { return moveWithProfile(args, true); }

// A track move through its own waypoints (a sequence of six angles each, rad)
// with its own limits (as a joint move's; element 0 for Cartesian tracks) and
// blend radius (m; NaN: the process-wide one): neither the process-wide profile
// nor the waypoint list is written. Blocks like moveWithProfile when `wait` is true.
PyObject* move_track_profiled(PyObject*, PyObject* args) {
    short value = 0;
    PyObject* points = nullptr;
    int trackType = 0;
    double speeds[6];
    double accelerations[6];
    double blendRadius = 0.0;
    int wait = 1;
    if (!PyArg_ParseTuple(args, "hOi(dddddd)(dddddd)dp", &value, &points, &trackType, &speeds[0], &speeds[1],
                          &speeds[2], &speeds[3], &speeds[4], &speeds[5], &accelerations[0], &accelerations[1],
                          &accelerations[2], &accelerations[3], &accelerations[4], &accelerations[5],
                          &blendRadius, &wait)) {
        return nullptr;
    }
    PyObject* list = PySequence_Fast(points, "waypoints must be a sequence");
    if (list == nullptr) return nullptr;
    const Py_ssize_t count = PySequence_Fast_GET_SIZE(list);
    if (count > INT_MAX / 6) {
        PyErr_SetString(PyExc_ValueError, "too many waypoints");
        Py_DECREF(list);
        return nullptr;
    }
    std::vector<double> joints;
    joints.reserve(static_cast<size_t>(count) * 6);
    for (Py_ssize_t n = 0; n < count; ++n) {
        double point[6];
        if (!PyArg_ParseTuple(PySequence_Fast_GET_ITEM(list, n), "dddddd;each waypoint is six numbers", &point[0],
                              &point[1], &point[2], &point[3], &point[4], &point[5])) {
            Py_DECREF(list);
            return nullptr;
        }
        joints.insert(joints.end(), point, point + 6);
    }
    Py_DECREF(list);
    const RSHD handle = static_cast<RSHD>(value);
    movri_robot_namespace::MoveProfile_t profile = explicitProfile(speeds, accelerations);
    const auto track = static_cast<movri_robot_namespace::move_track>(trackType);
    const int size = static_cast<int>(count);
    // A non-null pointer also for an empty list: the count decides.
    const double* data = joints.empty() ? speeds : joints.data();
    auto move = [&](bool block) { return rs_move_track_ex(handle, &profile, data, size, track, blendRadius, block); };
    if (!wait) {
        return PyLong_FromLong(withoutLock([&] { return move(false); }));
    }
    const std::optional<int> result = MoveSignalWatch::run(handle, [&] { return move(true); });
    return result ? PyLong_FromLong(*result) : nullptr;
}

PyObject* set_debug_output(PyObject*, PyObject* args) {
    int enable = 1;
    if (!PyArg_ParseTuple(args, "p", &enable)) return nullptr;
    return PyLong_FromLong(rs_set_debug_output(enable != 0));
}

PyMethodDef kMethods[] = {
    {"set_debug_output", set_debug_output, METH_VARARGS,
     "set_debug_output(enable) -> 0: the library's debug lines on standard output on or off."},
    VV7_NATIVE_RECONNECT_METHODS
    VV7_NATIVE_SESSION_RECORD_METHODS
    {"move_joint_profiled", move_joint_profiled, METH_VARARGS,
     "move_joint_profiled(handle, joints, speeds, accelerations, wait) -> code: a joint move with its own limits."},
    {"move_line_profiled", move_line_profiled, METH_VARARGS,
     "move_line_profiled(handle, joints, speeds, accelerations, wait) -> code: a line move, limits in element 0."},
    {"move_track_profiled", move_track_profiled, METH_VARARGS,
     "move_track_profiled(handle, waypoints, track_type, speeds, accelerations, blend_radius, wait) -> code: "
     "a track move with its own waypoints, limits and blend radius."},
    {"last_refusal", last_refusal, METH_VARARGS, "(0, the controller's latest refusal text) or (1002, None)."},
    {"robot_state", handleRead<RobotState, rs_get_robot_state, buildNumber<RobotState>>, METH_VARARGS,
     "(code, robot state)."},
    {"current_waypoint", handleRead<wayPoint_S, rs_get_current_waypoint, buildWaypointDict>, METH_VARARGS,
     "(code, waypoint dict)."},
    {"joint_status", joint_status, METH_VARARGS, "(code, joint status dict)."},
    {"board_io_status", board_io_status, METH_VARARGS, "(code, value) of a board I/O line by type and name."},
    {"board_io_config", board_io_config, METH_VARARGS, "(code, list of I/O dicts) of one board I/O type."},
    {"tool_io_status", tool_io_status, METH_VARARGS, "(code, value) of a tool I/O line by name."},
    {"tool_power_type", handleRead<ToolPowerType, rs_get_tool_power_type, buildNumber<ToolPowerType>>,
     METH_VARARGS, "(code, tool supply selector)."},
    {"tool_power_voltage", handleRead<double, rs_get_tool_power_voltage, buildFloat>, METH_VARARGS,
     "(code, tool supply voltage in V)."},
    {nullptr, nullptr, 0, nullptr},
};

PyModuleDef kModule = {PyModuleDef_HEAD_INIT, "_native_results", nullptr, -1, kMethods,
                       nullptr, nullptr, nullptr, nullptr};

}  // namespace
}  // namespace vv7py

PyMODINIT_FUNC PyInit__native_results(void) {
    PyObject* module = PyModule_Create(&vv7py::kModule);
    if (module != nullptr && (vv7py::addStatusReads(module) != 0 || vv7py::addPushQueue(module) != 0 ||
                              vv7py::addFrameDecode(module) != 0)) {
        Py_DECREF(module);
        return nullptr;
    }
    return module;
}
