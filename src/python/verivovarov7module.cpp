// The Python extension module `verivovarov7`: 93 functions over the rs_* interface.
//
// Conventions shared by every function: positional arguments only; a handle is
// parsed as a signed 16-bit value and reaches the library as RSHD (so -1 becomes
// 65535); an argument that cannot be parsed logs "parameters error" and gives
// None; a value-returning function gives None when the library call fails.
// Calls that can wait on the controller release the interpreter lock, so other
// Python threads (and robot-event callbacks) keep running meanwhile. Calls that
// wait for long (blocking moves, start-up, shut-down) still let Python signal
// handlers run: Ctrl-C stops a move and raises KeyboardInterrupt at once.

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "python/InterruptibleCall.h"
#include "python/ModuleCallScope.h"
#include "python/ModuleDocs.h"
#include "python/MoveSignalWatch.h"
#include "python/PyArgumentParsers.h"
#include "python/PyResultBuilders.h"
#include "python/RobotEventBridge.h"

namespace vv7py {

void moduleLogError(const char* text) { rs_log_print(RS_LOG_ERROR, "%s", text); }

namespace {

// ---- Shared plumbing -----------------------------------------------------------

// Whether a library call can wait on the controller (and so runs without the
// interpreter lock) or only computes locally (cheaper with the lock kept); a move
// or a start-up/shut-down waits for long and so is interruptible by signals.
enum class Wait { Local, Controller, Move, Completion };

template <Wait W, class Call>
auto callLibrary(Call&& call) -> decltype(call()) {
    if constexpr (W == Wait::Local) {
        return call();
    } else {
        // No Python object may be touched until the lock is taken back.
        PyThreadState* saved = PyEval_SaveThread();
        auto result = call();
        PyEval_RestoreThread(saved);
        return result;
    }
}

PyObject* failWith(const char* line) {
    PyErr_Clear();
    moduleLogError(line);
    Py_RETURN_NONE;
}

PyObject* parametersError() { return failWith("parameters error"); }

PyObject* intResult(long value) { return PyLong_FromLong(value); }

RSHD toHandle(short parsed) { return static_cast<RSHD>(parsed); }

// Runs a call that may wait for long; the result, or nothing with the exception of
// a signal handler set (a move is stopped first). The call owns its arguments: a
// start-up left running after Ctrl-C may outlive the caller's frame.
template <Wait W>
std::optional<int> callInterruptible(RSHD handle, std::function<int()> call) {
    static_assert(W == Wait::Move || W == Wait::Completion);
    if constexpr (W == Wait::Move) {
        return MoveSignalWatch::run(handle, call);
    } else {
        return InterruptibleCall::run(handle, std::move(call));
    }
}

// The int result of a call as a Python int (null when a signal handler raised).
template <Wait W, class Call>
PyObject* intResultOf(RSHD handle, Call call) {
    if constexpr (W == Wait::Move || W == Wait::Completion) {
        const std::optional<int> result = callInterruptible<W>(handle, std::move(call));
        return result ? intResult(*result) : nullptr;
    } else {
        return intResult(callLibrary<W>(call));
    }
}

// Result builders for the "value or None" getters.
PyObject* buildDouble(const double& value) { return PyFloat_FromDouble(value); }
PyObject* buildBool(const bool& value) { return PyLong_FromLong(value ? 1 : 0); }
template <class Enum>
PyObject* buildEnum(const Enum& value) {
    return PyLong_FromLong(static_cast<long>(value));
}
PyObject* buildJointValues(const JointVelcAccParam& value) { return buildFloatList(value.jointPara, 6); }
PyObject* buildToolPose(const ToolInEndDesc& tool) {
    return buildPoseDict(tool.toolInEndPosition, tool.toolInEndOrientation);
}

// Accepted range of an int argument and the line logged outside it.
struct IntRange {
    long minimum;
    long maximum;
    const char* message;
};

constexpr IntRange kAnyInt{-2147483647L - 1, 2147483647L, nullptr};
constexpr IntRange kTrackTypeRange{1, 2147483647L, "invalid parameters!"};
constexpr IntRange kWorkModeRange{0, 1, "invalid parameter!"};
constexpr IntRange kToolPowerRange{0, 2, "invalid parameters!"};

// ---- Method shapes shared by many functions -------------------------------------

// "h" -> int
template <auto Fn, Wait W>
PyObject* handleCall(PyObject*, PyObject* args) {
    short handle = 0;
    if (!PyArg_ParseTuple(args, "h", &handle)) {
        return parametersError();
    }
    return intResultOf<W>(toHandle(handle), [h = toHandle(handle)] { return static_cast<int>(Fn(h)); });
}

// "hd" -> int
template <auto Fn, Wait W>
PyObject* handleDoubleCall(PyObject*, PyObject* args) {
    short handle = 0;
    double value = 0;
    if (!PyArg_ParseTuple(args, "hd", &handle, &value)) {
        return parametersError();
    }
    return intResult(callLibrary<W>([&] { return Fn(toHandle(handle), value); }));
}

// "hi" -> int, with the module's own range check where the row has one.
template <auto Fn, Wait W, const IntRange& Range>
PyObject* handleIntCall(PyObject*, PyObject* args) {
    short handle = 0;
    int value = 0;
    if (!PyArg_ParseTuple(args, "hi", &handle, &value)) {
        return parametersError();
    }
    if (value < Range.minimum || value > Range.maximum) {
        return failWith(Range.message);
    }
    return intResultOf<W>(toHandle(handle), [h = toHandle(handle), value] { return Fn(h, value); });
}

// "h(dddddd)" -> int; `LogParseFailure` false for the one setter whose bad
// arguments give None silently.
template <auto Fn, Wait W, bool LogParseFailure = true>
PyObject* handleJointsCall(PyObject*, PyObject* args) {
    short handle = 0;
    double joints[6];
    if (!PyArg_ParseTuple(args, "h(dddddd)", &handle, &joints[0], &joints[1], &joints[2], &joints[3], &joints[4],
                          &joints[5])) {
        if (!LogParseFailure) {
            PyErr_Clear();
            Py_RETURN_NONE;
        }
        return parametersError();
    }
    return intResult(callLibrary<W>([&] { return Fn(toHandle(handle), joints); }));
}

// "h" -> the value read, or None when the library call fails (after logging
// `FailureLine` where the row has one).
template <auto Fn, class T, PyObject* (*Build)(const T&), Wait W, const char* FailureLine = nullptr>
PyObject* handleGetter(PyObject*, PyObject* args) {
    short handle = 0;
    if (!PyArg_ParseTuple(args, "h", &handle)) {
        return parametersError();
    }
    T value{};
    if (callLibrary<W>([&] { return Fn(toHandle(handle), &value); }) != 0) {
        if (FailureLine != nullptr) {
            return failWith(FailureLine);
        }
        Py_RETURN_NONE;
    }
    return Build(value);
}

// "h" -> flag read, or `Fallback` when the read fails.
template <auto Fn, int Fallback>
PyObject* handleFlagWithFallback(PyObject*, PyObject* args) {
    short handle = 0;
    if (!PyArg_ParseTuple(args, "h", &handle)) {
        return parametersError();
    }
    bool flag = false;
    if (callLibrary<Wait::Controller>([&] { return Fn(toHandle(handle), &flag); }) != 0) {
        return intResult(Fallback);
    }
    return intResult(flag ? 1 : 0);
}

// "hO!" handle and dict -> int, the dict converted by `Parse`.
template <auto Fn, class Record, bool (*Parse)(PyObject*, Record&), Wait W>
PyObject* handleRecordCall(PyObject*, PyObject* args) {
    short handle = 0;
    PyObject* dict = nullptr;
    Record record{};
    if (!PyArg_ParseTuple(args, "hO!", &handle, &PyDict_Type, &dict) || !Parse(dict, record)) {
        return parametersError();
    }
    return intResult(callLibrary<W>([&] { return Fn(toHandle(handle), &record); }));
}

// ---- Adapters from the module's plain ints to the library's parameter types ------

int setJointMaxAcc(RSHD handle, const double* joints) {
    JointVelcAccParam values{};
    std::copy(joints, joints + 6, values.jointPara);
    return rs_set_global_joint_maxacc(handle, &values);
}

int setJointMaxVelc(RSHD handle, const double* joints) {
    JointVelcAccParam values{};
    std::copy(joints, joints + 6, values.jointPara);
    return rs_set_global_joint_maxvelc(handle, &values);
}

int moveTrackBlocking(RSHD handle, int trackType) {
    return rs_move_track(handle, static_cast<move_track>(trackType), true);
}

int setWorkMode(RSHD handle, int mode) { return rs_set_work_mode(handle, static_cast<RobotWorkMode>(mode)); }

struct SixJointStatus {
    JointStatus joints[6];
};

int getJointStatus(RSHD handle, SixJointStatus* status) { return rs_get_joint_status(handle, status->joints); }

PyObject* buildSixJointStatus(const SixJointStatus& status) { return buildJointStatusDict(status.joints); }

constexpr char kJointStatusFailed[] = "get joint status failed!";
constexpr char kCurrentWaypointFailed[] = "rs_get_current_waypoint failed!";

int setToolPowerType(RSHD handle, int type) {
    return rs_set_tool_power_type(handle, static_cast<ToolPowerType>(type));
}

// ---- Lifecycle and session -------------------------------------------------------

PyObject* py_initialize(PyObject*, PyObject*) {
    const int result = rs_initialize();
    if (result != 0) {
        return intResult(result);
    }
    return intResult(RobotEventBridge::instance().start());
}

PyObject* py_uninitialize(PyObject*, PyObject*) {
    InterruptibleCall::endAllAbandoned();
    const int result = callLibrary<Wait::Controller>([] { return rs_uninitialize(); });
    RobotEventBridge::instance().stop();
    RobotEventBridge::instance().forgetCallbacks();
    return intResult(result);
}

PyObject* py_create_context(PyObject*, PyObject*) {
    RSHD handle = 0;
    if (callLibrary<Wait::Controller>([&] { return rs_create_context(&handle); }) != 0) {
        Py_RETURN_NONE;
    }
    return intResult(handle);
}

PyObject* py_destory_context(PyObject*, PyObject* args) {
    short handle = 0;
    if (!PyArg_ParseTuple(args, "h", &handle)) {
        return parametersError();
    }
    InterruptibleCall::endAbandoned(toHandle(handle));
    callLibrary<Wait::Controller>([&] { return rs_destory_context(toHandle(handle)); });
    return intResult(0);
}

PyObject* py_login(PyObject*, PyObject* args) {
    short handle = 0;
    const char* address = nullptr;
    int port = 0;
    if (!PyArg_ParseTuple(args, "hsi", &handle, &address, &port)) {
        return parametersError();
    }
    return intResult(callLibrary<Wait::Controller>([&] { return rs_login(toHandle(handle), address, port); }));
}

PyObject* py_set_robot_event_callback(PyObject*, PyObject* args) {
    int handle = 0;
    PyObject* callable = nullptr;
    if (!PyArg_ParseTuple(args, "iO:setcallback_robot_event", &handle, &callable)) {
        PyErr_Clear();
        return intResult(0);
    }
    if (!PyCallable_Check(callable)) {
        PyErr_SetString(PyExc_TypeError, "parameter must be callable");
        return nullptr;
    }
    return intResult(RobotEventBridge::instance().setCallback(static_cast<RSHD>(handle & 0xFFFF), callable));
}

// ---- Motion profile and moves ---------------------------------------------------

// "h(fff)(dddd)" plus an optional frame dict -> the offset record (and frame).
bool parseRelativeOffset(PyObject* args, bool withFrame, short& handle, MoveRelative& offset,
                         CoordCalibrateByJointAngleAndTool& frame) {
    float position[3] = {0, 0, 0};
    double ori[4] = {0, 0, 0, 0};
    PyObject* frameDict = nullptr;
    const bool parsed =
        withFrame ? PyArg_ParseTuple(args, "h(fff)(dddd)O!", &handle, &position[0], &position[1], &position[2],
                                     &ori[0], &ori[1], &ori[2], &ori[3], &PyDict_Type, &frameDict)
                  : PyArg_ParseTuple(args, "h(fff)(dddd)", &handle, &position[0], &position[1], &position[2],
                                     &ori[0], &ori[1], &ori[2], &ori[3]);
    if (!parsed || (withFrame && !parseCoordCalibrateParam(frameDict, frame))) {
        return false;
    }
    offset.ena = true;
    std::copy(position, position + 3, offset.relativePosition);
    offset.relativeOri = Ori{ori[0], ori[1], ori[2], ori[3]};
    return true;
}

PyObject* py_set_relative_offset_on_base(PyObject*, PyObject* args) {
    short handle = 0;
    MoveRelative offset{};
    CoordCalibrateByJointAngleAndTool unused{};
    if (!parseRelativeOffset(args, false, handle, offset, unused)) {
        return parametersError();
    }
    return intResult(rs_set_relative_offset_on_base(toHandle(handle), &offset));
}

PyObject* py_set_relative_offset_on_user(PyObject*, PyObject* args) {
    short handle = 0;
    MoveRelative offset{};
    CoordCalibrateByJointAngleAndTool frame{};
    if (!parseRelativeOffset(args, true, handle, offset, frame)) {
        return parametersError();
    }
    return intResult(rs_set_relative_offset_on_user(toHandle(handle), &offset, &frame));
}

// True when the text of the argument tuple ends in ", <letters>)", which is how a
// trailing True or False prints (and an int flag does not). Equivalent to a full
// match of the ECMAScript pattern ".*,\s[A-Za-z]+\)" without its recursion cost.
bool endsWithBareWordArgument(const std::string& text) {
    if (text.size() < 4 || text.back() != ')') {
        return false;
    }
    size_t wordStart = text.size() - 1;
    while (wordStart > 0 && ((text[wordStart - 1] >= 'A' && text[wordStart - 1] <= 'Z') ||
                             (text[wordStart - 1] >= 'a' && text[wordStart - 1] <= 'z'))) {
        --wordStart;
    }
    if (wordStart == text.size() - 1 || wordStart < 2) {
        return false;
    }
    const char space = text[wordStart - 1];
    if (text[wordStart - 2] != ',' || !(space == ' ' || (space >= '\t' && space <= '\r'))) {
        return false;
    }
    // "." matches anything but a line terminator.
    return text.find_first_of("\n\r") >= wordStart - 2;
}

template <int (*Move)(RSHD, double*, bool)>
PyObject* blockingFlagMove(PyObject*, PyObject* args) {
    PyObject* printed = PyObject_Str(args);
    const char* utf8 = printed != nullptr ? PyUnicode_AsUTF8(printed) : nullptr;
    const bool withFlag = utf8 != nullptr && endsWithBareWordArgument(utf8);
    Py_XDECREF(printed);
    short handle = 0;
    double joints[6];
    int flag = 1;
    const bool parsed =
        withFlag ? PyArg_ParseTuple(args, "h(dddddd)i", &handle, &joints[0], &joints[1], &joints[2], &joints[3],
                                    &joints[4], &joints[5], &flag)
                 : PyArg_ParseTuple(args, "h(dddddd)", &handle, &joints[0], &joints[1], &joints[2], &joints[3],
                                    &joints[4], &joints[5]);
    if (!parsed) {
        return parametersError();
    }
    if (flag <= 0) {
        return intResult(callLibrary<Wait::Controller>([&] { return Move(toHandle(handle), joints, false); }));
    }
    std::array<double, 6> target;
    std::copy(joints, joints + 6, target.begin());
    return intResultOf<Wait::Move>(toHandle(handle),
                                   [h = toHandle(handle), target]() mutable { return Move(h, target.data(), true); });
}

PyObject* py_move_rotate(PyObject*, PyObject* args) {
    short handle = 0;
    PyObject* frameDict = nullptr;
    double axis[3];
    double angle = 0;
    if (!PyArg_ParseTuple(args, "hO!(ddd)d", &handle, &PyDict_Type, &frameDict, &axis[0], &axis[1], &axis[2],
                          &angle)) {
        return parametersError();
    }
    CoordCalibrateByJointAngleAndTool frame{};
    if (!parseCoordCalibrateParam(frameDict, frame)) {
        return failWith("move rotate parameters error!");
    }
    std::array<double, 3> rotationAxis{axis[0], axis[1], axis[2]};
    return intResultOf<Wait::Move>(toHandle(handle), [h = toHandle(handle), frame, rotationAxis, angle] {
        return rs_move_rotate(h, &frame, rotationAxis.data(), angle, true);
    });
}

// ---- Offline tracks, CAN bus and identification ------------------------------------

PyObject* py_append_offline_track_waypoint(PyObject*, PyObject* args) {
    short handle = 0;
    PyObject* tuple = nullptr;
    std::vector<JointParam> points;
    if (!PyArg_ParseTuple(args, "hO!", &handle, &PyTuple_Type, &tuple) || !parseOfflineTrackWaypoints(tuple, points)) {
        return parametersError();
    }
    return intResult(callLibrary<Wait::Controller>([&] {
        return rs_append_offline_track_waypoint(toHandle(handle), points.data(), static_cast<int>(points.size()));
    }));
}

PyObject* py_append_offline_track_file(PyObject*, PyObject* args) {
    short handle = 0;
    const char* path = nullptr;
    if (!PyArg_ParseTuple(args, "hs", &handle, &path)) {
        return parametersError();
    }
    return intResult(
        callLibrary<Wait::Controller>([&] { return rs_append_offline_track_file(toHandle(handle), path); }));
}

PyObject* py_startup_excit_traj_track(PyObject*, PyObject* args) {
    short handle = 0;
    const char* file = nullptr;
    int type = 0;
    int subtype = 0;
    if (!PyArg_ParseTuple(args, "hsii", &handle, &file, &type, &subtype)) {
        return parametersError();
    }
    const char type8 = static_cast<char>(type);
    const char subtype8 = static_cast<char>(subtype);
    return intResultOf<Wait::Move>(toHandle(handle), [h = toHandle(handle), path = std::string(file), type8, subtype8] {
        return rs_startup_excit_traj_track(h, path.c_str(), type8, subtype8);
    });
}

PyObject* py_get_dynidentify_results(PyObject*, PyObject* args) {
    short handle = 0;
    if (!PyArg_ParseTuple(args, "h", &handle)) {
        return parametersError();
    }
    std::vector<int> results;
    if (callLibrary<Wait::Controller>([&] { return rs_get_dynidentify_results(toHandle(handle), &results); })) {
        Py_RETURN_NONE;
    }
    PyObject* list = PyList_New(static_cast<Py_ssize_t>(results.size()));
    for (size_t i = 0; list != nullptr && i < results.size(); ++i) {
        PyObject* item = PyLong_FromLong(results[i]);
        if (item == nullptr) {
            Py_CLEAR(list);
            break;
        }
        PyList_SET_ITEM(list, static_cast<Py_ssize_t>(i), item);
    }
    return list;
}

// ---- Kinematics and frames -------------------------------------------------------

PyObject* py_forward_kin(PyObject*, PyObject* args) {
    short handle = 0;
    JointParam joints{};
    double* j = joints.jointPos;
    if (!PyArg_ParseTuple(args, "h(dddddd)", &handle, &j[0], &j[1], &j[2], &j[3], &j[4], &j[5])) {
        return parametersError();
    }
    wayPoint_S waypoint{};
    if (rs_forward_kin(toHandle(handle), &joints, &waypoint) != 0) {
        return parametersError();
    }
    return buildWaypointDict(waypoint);
}

PyObject* py_inverse_kin(PyObject*, PyObject* args) {
    short handle = 0;
    double j[6];
    Pos pos{};
    Ori ori{};
    if (!PyArg_ParseTuple(args, "h(dddddd)(ddd)(dddd)", &handle, &j[0], &j[1], &j[2], &j[3], &j[4], &j[5], &pos.x,
                          &pos.y, &pos.z, &ori.w, &ori.x, &ori.y, &ori.z)) {
        return parametersError();
    }
    wayPoint_S waypoint{};
    if (rs_inverse_kin(toHandle(handle), j, &pos, &ori, &waypoint) != 0) {
        return parametersError();
    }
    return buildWaypointDict(waypoint);
}

enum class FrameConversion { BaseToUser, UserToBase, BaseToBaseAdditionalTool };

template <FrameConversion Kind>
PyObject* frameConversion(PyObject*, PyObject* args) {
    constexpr bool kWithFrame = Kind != FrameConversion::BaseToBaseAdditionalTool;
    short handle = 0;
    Pos pos{};
    Ori ori{};
    PyObject* frameDict = nullptr;
    PyObject* toolDict = nullptr;
    const bool parsed = kWithFrame ? PyArg_ParseTuple(args, "h(ddd)(dddd)O!O!", &handle, &pos.x, &pos.y, &pos.z,
                                                      &ori.w, &ori.x, &ori.y, &ori.z, &PyDict_Type, &frameDict,
                                                      &PyDict_Type, &toolDict)
                                   : PyArg_ParseTuple(args, "h(ddd)(dddd)O!", &handle, &pos.x, &pos.y, &pos.z,
                                                      &ori.w, &ori.x, &ori.y, &ori.z, &PyDict_Type, &toolDict);
    CoordCalibrateByJointAngleAndTool frame{};
    ToolInEndDesc tool{};
    if (!parsed || (kWithFrame && !parseCoordCalibrateParam(frameDict, frame)) || !parseToolDescParam(toolDict, tool)) {
        return parametersError();
    }
    Pos outPos{};
    Ori outOri{};
    int result = 0;
    const char* failureLine = nullptr;
    if constexpr (Kind == FrameConversion::BaseToUser) {
        frame.coordType = 2;  // WorldCoordinate
        result = rs_base_to_user(toHandle(handle), &pos, &ori, &frame, &tool, &outPos, &outOri);
        failureLine = "base to user failed";
    } else if constexpr (Kind == FrameConversion::UserToBase) {
        result = rs_user_to_base(toHandle(handle), &pos, &ori, &frame, &tool, &outPos, &outOri);
        failureLine = "user to base failed";
    } else {
        result = rs_base_to_base_additional_tool(toHandle(handle), &pos, &ori, &tool, &outPos, &outOri);
        failureLine = "base to base failed!";
    }
    if (result != 0) {
        return failWith(failureLine);
    }
    return buildPoseDict(outPos, outOri);
}

PyObject* py_rpy_to_quaternion(PyObject*, PyObject* args) {
    short handle = 0;
    Rpy rpy{};
    if (!PyArg_ParseTuple(args, "h(ddd)", &handle, &rpy.rx, &rpy.ry, &rpy.rz)) {
        return parametersError();
    }
    Ori ori{};
    if (rs_rpy_to_quaternion(toHandle(handle), &rpy, &ori) != 0) {
        return failWith("rpy to quaternion failed!");
    }
    const double values[4] = {ori.w, ori.x, ori.y, ori.z};
    return buildFloatList(values, 4);
}

PyObject* py_quaternion_to_rpy(PyObject*, PyObject* args) {
    short handle = 0;
    Ori ori{};
    if (!PyArg_ParseTuple(args, "h(dddd)", &handle, &ori.w, &ori.x, &ori.y, &ori.z)) {
        return parametersError();
    }
    Rpy rpy{};
    if (rs_quaternion_to_rpy(toHandle(handle), &ori, &rpy) != 0) {
        return failWith("quaternion to rpy failed!");
    }
    const double values[3] = {rpy.rx, rpy.ry, rpy.rz};
    return buildFloatList(values, 3);
}

// ---- Tool parameters, start-up and robot state -----------------------------------

PyObject* py_robot_startup(PyObject*, PyObject* args) {
    short handle = 0;
    int collisionClass = 0;
    PyObject* toolDict = nullptr;
    ToolDynamicsParam tool{};
    if (!PyArg_ParseTuple(args, "hiO!", &handle, &collisionClass, &PyDict_Type, &toolDict) ||
        !parseToolDynamicsParam(toolDict, tool)) {
        return parametersError();
    }
    const auto class8 = static_cast<unsigned char>(collisionClass);
    const std::optional<int> result = callInterruptible<Wait::Completion>(toHandle(handle), [h = toHandle(handle), tool, class8] {
        ROBOT_SERVICE_STATE state{};
        return rs_robot_startup(h, &tool, class8, true /*read pose*/, false /*static collision*/,
                                6000 /*max acceleration*/, &state);
    });
    if (!result) {
        return nullptr;
    }
    if (*result != 0) {
        Py_RETURN_NONE;
    }
    return intResult(0);
}

PyObject* py_set_collision_class(PyObject*, PyObject* args) {
    short handle = 0;
    int collisionClass = 0;
    if (!PyArg_ParseTuple(args, "hi", &handle, &collisionClass)) {
        return parametersError();
    }
    if (callLibrary<Wait::Controller>([&] { return rs_set_collision_class(toHandle(handle), collisionClass); }) !=
        0) {
        Py_RETURN_NONE;
    }
    return intResult(collisionClass);
}

// ---- I/O -------------------------------------------------------------------------

PyObject* py_get_board_io_config(PyObject*, PyObject* args) {
    short handle = 0;
    int type = 0;
    if (!PyArg_ParseTuple(args, "hi", &handle, &type)) {
        return parametersError();
    }
    if (type < 0 || type > 7) {
        return failWith("io type parameters error!");
    }
    std::vector<RobotIoDesc> entries;
    const int result = callLibrary<Wait::Controller>(
        [&] { return rs_get_board_io_config(toHandle(handle), static_cast<RobotIoType>(type), &entries); });
    if (result != 0 || entries.empty()) {
        return failWith("rs_get_board_io_config failed!");
    }
    return buildIoConfigList(entries);
}

PyObject* py_set_board_io_status(PyObject*, PyObject* args) {
    short handle = 0;
    int type = 0;
    const char* name = nullptr;
    double value = 0;
    if (!PyArg_ParseTuple(args, "hisd", &handle, &type, &name, &value)) {
        return parametersError();
    }
    return intResult(callLibrary<Wait::Controller>([&] {
        return rs_set_board_io_status_by_name(toHandle(handle), static_cast<RobotIoType>(type), name, value);
    }));
}

PyObject* py_get_board_io_status(PyObject*, PyObject* args) {
    short handle = 0;
    int type = 0;
    const char* name = nullptr;
    if (!PyArg_ParseTuple(args, "his", &handle, &type, &name)) {
        return parametersError();
    }
    double value = 0;
    if (callLibrary<Wait::Controller>([&] {
            return rs_get_board_io_status_by_name(toHandle(handle), static_cast<RobotIoType>(type), name, &value);
        }) != 0) {
        Py_RETURN_NONE;
    }
    return PyFloat_FromDouble(value);
}

PyObject* py_set_tool_io_type(PyObject*, PyObject* args) {
    short handle = 0;
    int address = 0;
    int type = 0;
    if (!PyArg_ParseTuple(args, "hii", &handle, &address, &type)) {
        return parametersError();
    }
    return intResult(callLibrary<Wait::Controller>([&] {
        return rs_set_tool_io_type(toHandle(handle), static_cast<ToolDigitalIOAddr>(address),
                                   static_cast<ToolIOType>(type));
    }));
}

PyObject* py_get_tool_io_status(PyObject*, PyObject* args) {
    short handle = 0;
    const char* name = nullptr;
    if (!PyArg_ParseTuple(args, "hs", &handle, &name)) {
        return parametersError();
    }
    double value = 0;
    if (callLibrary<Wait::Controller>([&] { return rs_get_tool_io_status(toHandle(handle), name, &value); }) != 0) {
        Py_RETURN_NONE;
    }
    return PyFloat_FromDouble(value);
}

PyObject* py_set_tool_do_status(PyObject*, PyObject* args) {
    short handle = 0;
    const char* name = nullptr;
    int status = 0;
    if (!PyArg_ParseTuple(args, "hsi", &handle, &name, &status)) {
        return parametersError();
    }
    return intResult(callLibrary<Wait::Controller>(
        [&] { return rs_set_tool_do_status(toHandle(handle), name, static_cast<IO_STATUS>(status)); }));
}

// ---- The method table ------------------------------------------------------------

constexpr Wait L = Wait::Local;
constexpr Wait C = Wait::Controller;
constexpr Wait M = Wait::Move;
constexpr Wait S = Wait::Completion;

// Every function runs inside a call scope (for its log lines) and carries its
// docstring and run-time signature, generated from the stub.
#define VV7_METHOD(name, function)                                      \
    {#name,                                                             \
     +[](PyObject* self, PyObject* args) -> PyObject* {                 \
         ModuleCallScope scope(#name, args);                            \
         return (function)(self, args);                                 \
     },                                                                 \
     METH_VARARGS, doc::name}

PyMethodDef kMethods[] = {
    // Lifecycle and session
    VV7_METHOD(initialize, py_initialize),
    VV7_METHOD(uninitialize, py_uninitialize),
    VV7_METHOD(create_context, py_create_context),
    VV7_METHOD(destory_context, py_destory_context),
    VV7_METHOD(login, py_login),
    VV7_METHOD(logout, (handleCall<rs_logout, C>)),
    VV7_METHOD(get_login_status, (handleGetter<rs_get_login_status, bool, buildBool, L>)),
    VV7_METHOD(set_robot_event_callback, py_set_robot_event_callback),
    // Global motion profile and waypoint list
    VV7_METHOD(init_global_move_profile, (handleCall<rs_init_global_move_profile, L>)),
    VV7_METHOD(set_joint_maxacc, (handleJointsCall<setJointMaxAcc, L>)),
    VV7_METHOD(set_joint_maxvelc, (handleJointsCall<setJointMaxVelc, L, false>)),
    VV7_METHOD(get_joint_maxacc, (handleGetter<rs_get_global_joint_maxacc, JointVelcAccParam, buildJointValues, L>)),
    VV7_METHOD(get_joint_maxvelc,
               (handleGetter<rs_get_global_joint_maxvelc, JointVelcAccParam, buildJointValues, L>)),
    VV7_METHOD(set_end_max_line_acc, (handleDoubleCall<rs_set_global_end_max_line_acc, L>)),
    VV7_METHOD(set_end_max_line_velc, (handleDoubleCall<rs_set_global_end_max_line_velc, L>)),
    VV7_METHOD(set_end_max_angle_acc, (handleDoubleCall<rs_set_global_end_max_angle_acc, L>)),
    VV7_METHOD(set_end_max_angle_velc, (handleDoubleCall<rs_set_global_end_max_angle_velc, L>)),
    VV7_METHOD(get_end_max_line_acc, (handleGetter<rs_get_global_end_max_line_acc, double, buildDouble, L>)),
    VV7_METHOD(get_end_max_line_velc, (handleGetter<rs_get_global_end_max_line_velc, double, buildDouble, L>)),
    VV7_METHOD(get_end_max_angle_acc, (handleGetter<rs_get_global_end_max_angle_acc, double, buildDouble, L>)),
    VV7_METHOD(get_end_max_angle_velc, (handleGetter<rs_get_global_end_max_angle_velc, double, buildDouble, L>)),
    VV7_METHOD(remove_all_waypoint, (handleCall<rs_remove_all_waypoint, L>)),
    VV7_METHOD(add_waypoint, (handleJointsCall<rs_add_waypoint, L>)),
    VV7_METHOD(set_blend_radius, (handleDoubleCall<rs_set_blend_radius, L>)),
    VV7_METHOD(set_circular_loop_times, (handleIntCall<rs_set_circular_loop_times, L, kAnyInt>)),
    VV7_METHOD(set_user_coord,
               (handleRecordCall<rs_set_user_coord, CoordCalibrateByJointAngleAndTool, parseCoordCalibrateParam, L>)),
    VV7_METHOD(check_user_coord, (handleRecordCall<rs_check_user_coord, CoordCalibrateByJointAngleAndTool,
                                                     parseCoordCalibrateParam, L>)),
    // Resets the context's user frame to the base frame (the waypoint list has remove_all_waypoint).
    VV7_METHOD(set_base_coord, (handleCall<rs_set_base_coord, L>)),
    VV7_METHOD(set_relative_offset_on_base, py_set_relative_offset_on_base),
    VV7_METHOD(set_relative_offset_on_user, py_set_relative_offset_on_user),
    VV7_METHOD(set_no_arrival_ahead, (handleCall<rs_set_no_arrival_ahead, L>)),
    VV7_METHOD(set_arrival_ahead_distance, (handleDoubleCall<rs_set_arrival_ahead_distance, L>)),
    VV7_METHOD(set_arrival_ahead_time, (handleDoubleCall<rs_set_arrival_ahead_time, L>)),
    VV7_METHOD(set_arrival_ahead_blend, (handleDoubleCall<rs_set_arrival_ahead_blend, L>)),
    // Moves
    VV7_METHOD(move_joint, blockingFlagMove<rs_move_joint>),
    VV7_METHOD(move_line, blockingFlagMove<rs_move_line>),
    VV7_METHOD(move_rotate, py_move_rotate),
    VV7_METHOD(move_track, (handleIntCall<moveTrackBlocking, M, kTrackTypeRange>)),
    VV7_METHOD(move_line_to, (handleIntCall<moveTrackBlocking, M, kAnyInt>)),
    VV7_METHOD(move_joint_to, (handleIntCall<moveTrackBlocking, M, kAnyInt>)),
    VV7_METHOD(move_follow_mode_joint_to, (handleJointsCall<rs_follow_mode_move_joint, C>)),
    VV7_METHOD(move_stop, (handleCall<rs_move_stop, C>)),
    VV7_METHOD(move_pause, (handleCall<rs_move_pause, C>)),
    VV7_METHOD(move_continue, (handleCall<rs_move_continue, C>)),
    // Offline tracks, CAN bus and identification
    VV7_METHOD(clear_offline_track, (handleCall<rs_clear_offline_track, C>)),
    VV7_METHOD(append_offline_track_waypoint, py_append_offline_track_waypoint),
    VV7_METHOD(append_offline_track_file, py_append_offline_track_file),
    VV7_METHOD(startup_offline_track, (handleCall<rs_startup_offline_track, M>)),
    VV7_METHOD(stop_offline_track, (handleCall<rs_stop_offline_track, C>)),
    VV7_METHOD(enter_tcp2canbus_mode, (handleCall<rs_enter_tcp2canbus_mode, C>)),
    VV7_METHOD(leave_tcp2canbus_mode, (handleCall<rs_leave_tcp2canbus_mode, C>)),
    VV7_METHOD(set_waypoint_to_canbus, (handleJointsCall<rs_set_waypoint_to_canbus, C>)),
    VV7_METHOD(startup_excit_traj_track, py_startup_excit_traj_track),
    VV7_METHOD(get_dynidentify_results, py_get_dynidentify_results),
    // Kinematics and frames
    VV7_METHOD(forward_kin, py_forward_kin),
    VV7_METHOD(inverse_kin, py_inverse_kin),
    VV7_METHOD(base_to_user, frameConversion<FrameConversion::BaseToUser>),
    VV7_METHOD(user_to_base, frameConversion<FrameConversion::UserToBase>),
    VV7_METHOD(base_to_base_additional_tool, frameConversion<FrameConversion::BaseToBaseAdditionalTool>),
    VV7_METHOD(rpy_to_quaternion, py_rpy_to_quaternion),
    VV7_METHOD(quaternion_to_rpy, py_quaternion_to_rpy),
    // Tool parameters and start-up
    VV7_METHOD(set_tool_end_param, (handleRecordCall<rs_set_tool_end_param, ToolInEndDesc, parseToolDescParam, C>)),
    VV7_METHOD(set_tool_kinematics_param,
               (handleRecordCall<rs_set_tool_kinematics_param, ToolInEndDesc, parseToolDescParam, C>)),
    VV7_METHOD(get_tool_kinematics_param,
               (handleGetter<rs_get_tool_kinematics_param, ToolInEndDesc, buildToolPose, C>)),
    VV7_METHOD(set_none_tool_kinematics_param, (handleCall<rs_set_none_tool_kinematics_param, C>)),
    VV7_METHOD(set_none_tool_dynamics_param, (handleCall<rs_set_none_tool_dynamics_param, C>)),
    VV7_METHOD(set_tool_dynamics_param,
               (handleRecordCall<rs_set_tool_dynamics_param, ToolDynamicsParam, parseToolDynamicsParam, C>)),
    VV7_METHOD(get_tool_dynamics_param,
               (handleGetter<rs_get_tool_dynamics_param, ToolDynamicsParam, buildToolDynamicsDict, C>)),
    VV7_METHOD(robot_startup, py_robot_startup),
    VV7_METHOD(robot_shutdown, (handleCall<rs_robot_shutdown, S>)),
    // Robot state and control
    VV7_METHOD(collision_recover, (handleCall<rs_collision_recover, C>)),
    VV7_METHOD(get_robot_state, (handleGetter<rs_get_robot_state, RobotState, buildEnum<RobotState>, C>)),
    VV7_METHOD(enter_reduce_mode, (handleCall<rs_enter_reduce_mode, C>)),
    VV7_METHOD(exit_reduce_mode, (handleCall<rs_exit_reduce_mode, C>)),
    VV7_METHOD(project_startup, (handleCall<rs_project_startup, C>)),
    VV7_METHOD(project_stop, (handleCall<rs_project_stop, C>)),
    VV7_METHOD(set_work_mode, (handleIntCall<setWorkMode, C, kWorkModeRange>)),
    VV7_METHOD(get_work_mode, (handleGetter<rs_get_work_mode, RobotWorkMode, buildEnum<RobotWorkMode>, C>)),
    VV7_METHOD(set_collision_class, py_set_collision_class),
    VV7_METHOD(is_have_real_robot, (handleGetter<rs_is_have_real_robot, bool, buildBool, C>)),
    VV7_METHOD(is_online_mode, (handleFlagWithFallback<rs_is_online_mode, 0>)),
    VV7_METHOD(is_online_master_mode, (handleFlagWithFallback<rs_is_online_master_mode, 1>)),
    VV7_METHOD(get_joint_status,
               (handleGetter<getJointStatus, SixJointStatus, buildSixJointStatus, C, kJointStatusFailed>)),
    VV7_METHOD(get_current_waypoint,
               (handleGetter<rs_get_current_waypoint, wayPoint_S, buildWaypointDict, C, kCurrentWaypointFailed>)),
    // I/O
    VV7_METHOD(get_board_io_config, py_get_board_io_config),
    VV7_METHOD(set_board_io_status, py_set_board_io_status),
    VV7_METHOD(get_board_io_status, py_get_board_io_status),
    VV7_METHOD(set_tool_power_type, (handleIntCall<setToolPowerType, C, kToolPowerRange>)),
    VV7_METHOD(get_tool_power_type, (handleGetter<rs_get_tool_power_type, ToolPowerType, buildEnum<ToolPowerType>, C>)),
    VV7_METHOD(set_tool_io_type, py_set_tool_io_type),
    VV7_METHOD(get_tool_power_voltage, (handleGetter<rs_get_tool_power_voltage, double, buildDouble, C>)),
    VV7_METHOD(get_tool_io_status, py_get_tool_io_status),
    VV7_METHOD(set_tool_do_status, py_set_tool_do_status),
    {nullptr, nullptr, 0, nullptr},
};

#undef VV7_METHOD

PyModuleDef kModule = {
    PyModuleDef_HEAD_INIT, "verivovarov7", doc::kModule, -1, kMethods, nullptr, nullptr, nullptr, nullptr,
};

// Stops the event thread, and ends calls left running after Ctrl-C, before the
// interpreter is torn down, for programs that never call uninitialize. Registered with `atexit`, not part of the module.
PyObject* stopEventBridgeAtExit(PyObject*, PyObject*) {
    InterruptibleCall::endAllAbandoned();  // a start-up left waiting after Ctrl-C
    RobotEventBridge::instance().stop();
    Py_RETURN_NONE;
}

PyMethodDef kAtExitHook = {"verivovarov7_stop_event_thread", stopEventBridgeAtExit, METH_NOARGS, nullptr};

bool registerAtExitHook() {
    PyObject* atexit = PyImport_ImportModule("atexit");
    PyObject* hook = PyCFunction_New(&kAtExitHook, nullptr);
    PyObject* result = atexit != nullptr && hook != nullptr ? PyObject_CallMethod(atexit, "register", "O", hook) : nullptr;
    Py_XDECREF(result);
    Py_XDECREF(hook);
    Py_XDECREF(atexit);
    return result != nullptr;
}

// The stub's typing names (aliases, TypedDicts), so that annotations naming them
// also work when evaluated at run time.
bool addTypingNames(PyObject* module) {
    PyObject* scratch = PyDict_New();
    PyObject* name = PyUnicode_FromString("verivovarov7");
    bool added = scratch != nullptr && name != nullptr && PyDict_SetItemString(scratch, "__name__", name) == 0 &&
                 PyDict_SetItemString(scratch, "__builtins__", PyEval_GetBuiltins()) == 0;
    PyObject* ran = added ? PyRun_String(doc::kTypingSource, Py_file_input, scratch, scratch) : nullptr;
    added = ran != nullptr;
    for (const char* const* typingName = doc::kTypingNames; added && *typingName != nullptr; ++typingName) {
        PyObject* value = PyDict_GetItemString(scratch, *typingName);  // borrowed
        added = value != nullptr && PyObject_SetAttrString(module, *typingName, value) == 0;
    }
    Py_XDECREF(ran);
    Py_XDECREF(name);
    Py_XDECREF(scratch);
    return added;
}

}  // namespace
}  // namespace vv7py

PyMODINIT_FUNC PyInit_verivovarov7(void) {
#if PY_VERSION_HEX < 0x03090000
    PyEval_InitThreads();  // later interpreters always have their lock ready
#endif
    PyObject* module = PyModule_Create(&vv7py::kModule);
    vv7py::InterruptibleCall::noteMainThread();
    if (module != nullptr && (!vv7py::registerAtExitHook() || !vv7py::addTypingNames(module) ||
                              PyModule_AddStringConstant(module, "__version__", rs_get_library_version()) != 0)) {
        Py_DECREF(module);
        return nullptr;
    }
    return module;
}
