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
#include "python/ModuleCallShapes.h"
#include "python/ModuleDocs.h"
#include "python/ModuleKinematicsFunctions.h"
#include "python/ModuleMotionFunctions.h"
#include "python/ModuleParameterAdapters.h"
#include "python/ModuleSessionFunctions.h"
#include "python/ModuleStateAndIoFunctions.h"
#include "python/RobotEventBridge.h"

namespace vv7py {

void moduleLogError(const char* text) { rs_log_print(RS_LOG_ERROR, "%s", text); }

namespace {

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
    VV7_METHOD(move_joint, py_move_joint),
    VV7_METHOD(move_line, py_move_line),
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
    VV7_METHOD(base_to_user, py_base_to_user),
    VV7_METHOD(user_to_base, py_user_to_base),
    VV7_METHOD(base_to_base_additional_tool, py_base_to_base_additional_tool),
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
