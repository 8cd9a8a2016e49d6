// The rows of the tables in CapiCallTables.h, in the order of the public header.

#include "capi/CapiCallTables.h"

#include <string>

namespace capi_test {
namespace {

namespace mvr = movri_robot_namespace;

// These callbacks do nothing and exist only so that each rs_setcallback_* row passes a real
// function pointer of the exact type that function expects. A row with a valid callback can then
// fail only because of its handle or, in the null table, its one null argument. Any push that did
// reach one of them would have no effect.
void jointStatusCallback(const mvr::JointStatus*, int, void*) {}
// This matches the signature rs_setcallback_realtime_roadpoint expects: the pushed waypoint and
// the user pointer, which the rows pass as nullptr.
void roadPointCallback(const mvr::wayPoint_S*, void*) {}
// This matches the signature rs_setcallback_realtime_end_speed expects: a double speed and the
// user pointer. The concurrency test registers a counting callback of the same shape.
void endSpeedCallback(double, void*) {}
// This takes the C++ event record, for rs_setcallback_robot_event.
void eventCallback(const mvr::RobotEventInfo*, void*) {}
// This takes the C record RS_ROBOT_EVENT_INFO instead, for rs_setcallback_robot_event_info. Each
// registration function accepts only its own signature, so the two event callbacks cannot be
// merged into one.
void eventInfoCallback(const RS_ROBOT_EVENT_INFO*, void*) {}

}  // namespace

// CODE builds one Case. Its name is the function name made into a string, and Returns::Code says
// the int result is to be checked as it is. The lambda captures nothing and reads its pointers
// from the Arguments passed at call time, so the shared static table never points at a particular
// test's buffers. `##__VA_ARGS__` drops the comma when there are no extra arguments, so
// CODE(rs_logout) calls rs_logout(h). `(void)a` keeps such rows free of unused-parameter warnings.
// For example, CODE(rs_get_login_status, &a.flag) returns rs_get_login_status(h, &a.flag).
#define CODE(fn, ...)                                                                  \
    {                                                                                  \
#fn, Returns::Code, [](RSHD h, Arguments& a) { (void)a; return fn(h, ##__VA_ARGS__); } \
    }
// FLAG is for functions whose result is tested for truth rather than read as a code. A true result
// becomes 1 and a false one 0, so it fits the int that std::function<int(RSHD, Arguments&)>
// returns. Returns::FailedFlag tells the test to read the value that way. Five rows use it:
// rs_get_dynidentify_results, the two reduce-mode calls and the two project calls.
#define FLAG(fn, ...)                                                                                \
    {                                                                                                \
#fn, Returns::FailedFlag, [](RSHD h, Arguments& a) { (void)a; return fn(h, ##__VA_ARGS__) ? 1 : 0; } \
    }

// This returns one row per handle-taking function, each called with the arguments held in
// Arguments, so only the handle can make a row fail. The table is a function-local static: it is
// built once, on the first call (C++11 makes that initialisation thread-safe), and lives until the
// program ends. The returned reference therefore stays valid wherever callers keep it.
const std::vector<Case>& unknownHandleCases() {
    // The initialiser is a plain list of CODE and FLAG expansions. Adding a public function means
    // adding a row here with arguments taken from `a`. Arguments would also need a member of the
    // right type if none exists yet.
    static const std::vector<Case> table = {
        CODE(rs_logout),
        CODE(rs_get_login_status, &a.flag),
        CODE(rs_init_global_move_profile),
        CODE(rs_set_global_joint_maxacc, &a.jointLimits),
        CODE(rs_set_global_joint_maxvelc, &a.jointLimits),
        CODE(rs_get_global_joint_maxacc, &a.jointLimits),
        CODE(rs_get_global_joint_maxvelc, &a.jointLimits),
        CODE(rs_set_global_end_max_line_acc, 1.0),
        CODE(rs_set_global_end_max_line_velc, 1.0),
        CODE(rs_get_global_end_max_line_acc, &a.value),
        CODE(rs_get_global_end_max_line_velc, &a.value),
        CODE(rs_set_global_end_max_angle_acc, 1.0),
        CODE(rs_set_global_end_max_angle_velc, 1.0),
        CODE(rs_get_global_end_max_angle_acc, &a.value),
        CODE(rs_get_global_end_max_angle_velc, &a.value),
        CODE(rs_remove_all_waypoint),
        CODE(rs_add_waypoint, a.joints),
        CODE(rs_set_blend_radius, 0.01),
        CODE(rs_set_circular_loop_times, 5),
        CODE(rs_set_relative_offset_on_base, &a.relative),
        CODE(rs_set_relative_offset_on_user, &a.relative, &a.coord),
        CODE(rs_set_no_arrival_ahead),
        CODE(rs_set_arrival_ahead_distance, 0.01),
        CODE(rs_set_arrival_ahead_time, 0.01),
        CODE(rs_set_arrival_ahead_blend, 0.01),
        CODE(rs_set_robot_joint_motion_range, a.ranges, true),
        CODE(rs_move_joint, a.joints, true),
        CODE(rs_move_joint_ex, &a.profile, a.joints, true),
        CODE(rs_follow_mode_move_joint, a.joints),
        CODE(rs_move_line, a.joints, true),
        CODE(rs_move_line_ex, &a.profile, a.joints, true),
        CODE(rs_move_rotate, &a.coord, a.axis, 0.1, true),
        CODE(rs_move_track, mvr::CARTESIAN_MOVEP, true),
        CODE(rs_move_track_ex, &a.profile, a.trackJoints, 3, mvr::CARTESIAN_MOVEP, 0.01, true),
        CODE(rs_move_line_to, &a.pos, &a.tool, true),
        CODE(rs_move_joint_to, &a.pos, &a.tool, true),
        CODE(rs_set_teach_coord, &a.coord),
        CODE(rs_teach_move_start, mvr::MOV_X, true),
        CODE(rs_teach_move_stop),
        CODE(rs_move_stop),
        CODE(rs_move_fast_stop),
        CODE(rs_move_pause),
        CODE(rs_move_continue),
        CODE(rs_set_user_coord, &a.coord),
        CODE(rs_set_base_coord),
        CODE(rs_check_user_coord, &a.coord),
        CODE(rs_user_coord_calibrate, &a.coord, a.calibration, a.calibration, a.calibration),
        CODE(rs_forward_kin, &a.jointParam, &a.waypoint),
        CODE(rs_inverse_kin, a.joints, &a.pos, &a.ori, &a.waypoint),
        CODE(rs_inverse_kin_closed_form, &a.pos, &a.ori, &a.solutions),
        CODE(rs_base_to_user, &a.pos, &a.ori, &a.coord, &a.tool, &a.pos, &a.ori),
        CODE(rs_user_to_base, &a.pos, &a.ori, &a.coord, &a.tool, &a.pos, &a.ori),
        CODE(rs_base_to_base_additional_tool, &a.pos, &a.ori, &a.tool, &a.pos, &a.ori),
        CODE(rs_rpy_to_quaternion, &a.rpy, &a.ori),
        CODE(rs_quaternion_to_rpy, &a.ori, &a.rpy),
        CODE(rs_set_tool_end_param, &a.tool),
        CODE(rs_set_tool_kinematics_param, &a.tool),
        CODE(rs_set_none_tool_kinematics_param),
        CODE(rs_get_tool_kinematics_param, &a.tool),
        CODE(rs_set_tool_dynamics_param, &a.dynamics),
        CODE(rs_set_none_tool_dynamics_param),
        CODE(rs_get_tool_dynamics_param, &a.dynamics),
        CODE(rs_clear_offline_track),
        CODE(rs_append_offline_track_waypoint, &a.jointParam, 1),
        CODE(rs_append_offline_track_file, "/nonexistent/track.txt"),
        CODE(rs_startup_offline_track),
        CODE(rs_stop_offline_track),
        CODE(rs_startup_excit_traj_track, "track.txt", 1, 0),
        FLAG(rs_get_dynidentify_results, &a.ints),
        CODE(rs_get_dynidentify_results_array, a.intBuffer, 8, &a.count),
        CODE(rs_enter_tcp2canbus_mode),
        CODE(rs_leave_tcp2canbus_mode),
        CODE(rs_set_waypoint_to_canbus, a.joints),
        CODE(rs_set_waypoints_to_canbus, &a.jointParam, 1),
        CODE(rs_robot_startup, &a.dynamics, 6, true, false, 6000, &a.serviceState),
        CODE(rs_robot_shutdown),
        CODE(rs_robot_control, mvr::RobotControlCommandNone),
        CODE(rs_collision_recover),
        CODE(rs_get_robot_state, &a.robotState),
        FLAG(rs_enter_reduce_mode),
        FLAG(rs_exit_reduce_mode),
        FLAG(rs_project_startup),
        FLAG(rs_project_stop),
        CODE(rs_set_client_status_pause),
        CODE(rs_set_client_status_continue),
        CODE(rs_set_client_status_stop),
        CODE(rs_set_client_status_run),
        CODE(rs_set_work_mode, mvr::RobotWorkModeReal),
        CODE(rs_get_work_mode, &a.workMode),
        CODE(rs_get_gravity_component, &a.gravity),
        CODE(rs_set_collision_class, 6),
        CODE(rs_get_device_info, &a.devInfo),
        CODE(rs_is_have_real_robot, &a.flag),
        CODE(rs_is_online_mode, &a.flag),
        CODE(rs_is_online_master_mode, &a.flag),
        CODE(rs_get_joint_status, a.jointStatus),
        CODE(rs_get_current_waypoint, &a.waypoint),
        CODE(rs_get_diagnosis_info, &a.diagnosis),
        CODE(rs_get_robot_end_speed, &a.speed),
        CODE(rs_get_socket_status, &a.flag),
        CODE(rs_get_robot_safety_config, &a.safetyConfig),
        CODE(rs_set_robot_safety_config, &a.safetyConfig),
        CODE(rs_get_robot_safety_status, &a.safetyStatus),
        CODE(rs_set_robot_recognition_param, &a.recognition),
        CODE(rs_get_robot_recognition_param, 1, &a.recognition),
        CODE(rs_set_board_io_status_by_name, mvr::BoardUserDO, "U_DO_00", 1.0),
        CODE(rs_set_board_io_status_by_addr, mvr::BoardUserDO, 0, 1.0),
        CODE(rs_get_board_io_status_by_name, mvr::BoardUserDI, "U_DI_00", &a.value),
        CODE(rs_get_board_io_status_by_addr, mvr::BoardUserDI, 0, &a.value),
        CODE(rs_get_board_io_config, mvr::BoardUserDI, &a.ios),
        CODE(rs_get_board_io_config_array, mvr::BoardUserDI, a.ioBuffer, 8, &a.count),
        CODE(rs_set_tool_power_type, mvr::OUT_0V),
        CODE(rs_get_tool_power_type, &a.powerType),
        CODE(rs_set_tool_io_type, mvr::TOOL_DIGITAL_IO_0, mvr::ToolIoOutput),
        CODE(rs_get_tool_power_voltage, &a.value),
        CODE(rs_get_tool_io_status, "T_DI_00", &a.value),
        CODE(rs_set_tool_do_status, "T_DO_00", mvr::IoStatusHigh),
        CODE(rs_setcallback_realtime_roadpoint, roadPointCallback, nullptr),
        CODE(rs_setcallback_realtime_joint_status, jointStatusCallback, nullptr),
        CODE(rs_setcallback_realtime_end_speed, endSpeedCallback, nullptr),
        CODE(rs_setcallback_robot_event, eventCallback, nullptr),
        CODE(rs_setcallback_robot_event_info, eventInfoCallback, nullptr),
        CODE(rs_enable_push_realtime_roadpoint, true),
        CODE(rs_enable_push_realtime_joint_status, true),
        CODE(rs_enable_push_realtime_end_speed, true),
        CODE(rs_get_joint_common_data, a.jointCommon),
        CODE(rs_set_current_ip, 1, 100),
        CODE(rs_set_current_ii, 1, 100),
        CODE(rs_set_current_id, 1, 100),
        CODE(rs_set_speed_p, 1, 100),
        CODE(rs_set_speed_i, 1, 100),
        CODE(rs_set_speed_d, 1, 100),
        CODE(rs_set_speed_ds, 1, 100),
        CODE(rs_set_pos_p, 1, 100),
        CODE(rs_set_pos_i, 1, 100),
        CODE(rs_set_pos_d, 1, 100),
        CODE(rs_set_pos_ds, 1, 100),
        CODE(rs_joint_save_data_flash, 1),
        CODE(rs_get_last_refusal_text, a.text, sizeof(a.text)),
        CODE(rs_servo_start, 250.0, 0, 1),
        CODE(rs_servo_send, a.joints),
        CODE(rs_servo_stop, 1),
        CODE(rs_servo_get_stats, &a.servoStats),
        CODE(rs_set_reconnect, 1, 10, 2.0, 100),
        CODE(rs_get_connection_state, &a.count),
        CODE(rs_get_reconnect_attempts, a.attempts, 4, &a.count),
        CODE(rs_wait_connected, 0),
        CODE(rs_session_record_start, "unknown-handle.vv7rec", 0, 0),
        CODE(rs_session_record_stop),
        CODE(rs_session_record_get_stats, &a.recordStats),
    };
    // The vector is const, so no test can change rows that every other test shares.
    return table;
}

#undef CODE
#undef FLAG

// One case per pointer argument: the function with that argument null and the
// others valid. The arguments left out, and why, are listed in
// HandleTableCompletenessTest.cpp.
#define NULLARG(fn, position, ...)                                                                      \
    {                                                                                                   \
#fn "_arg" #position, Returns::Code, [](RSHD h, Arguments& a) { (void)a; return fn(h, ##__VA_ARGS__); } \
    }
// NULLFLAG is NULLARG for a function that FLAG would wrap. Only rs_get_dynidentify_results uses
// it. In both macros the position is only made into a string and joined into the name by
// adjacent-literal concatenation. It does not choose which argument is null: each row writes
// nullptr in that slot itself, so the number and the nullptr's place must be kept in step by hand.
// For example, NULLFLAG(rs_get_dynidentify_results, 1, nullptr) gives the name
// "rs_get_dynidentify_results_arg1".
#define NULLFLAG(fn, position, ...)                                                                                   \
    {                                                                                                                 \
#fn "_arg" #position, Returns::FailedFlag, [](RSHD h, Arguments& a) { (void)a; return fn(h, ##__VA_ARGS__) ? 1 : 0; } \
    }

// rs_base_to_user and rs_user_to_base take the same six pointers.
#define NULL_FRAME_CONVERSION(fn)                                           \
    NULLARG(fn, 1, nullptr, &a.ori, &a.coord, &a.tool, &a.pos, &a.ori),     \
        NULLARG(fn, 2, &a.pos, nullptr, &a.coord, &a.tool, &a.pos, &a.ori), \
        NULLARG(fn, 3, &a.pos, &a.ori, nullptr, &a.tool, &a.pos, &a.ori),   \
        NULLARG(fn, 4, &a.pos, &a.ori, &a.coord, nullptr, &a.pos, &a.ori),  \
        NULLARG(fn, 5, &a.pos, &a.ori, &a.coord, &a.tool, nullptr, &a.ori), \
        NULLARG(fn, 6, &a.pos, &a.ori, &a.coord, &a.tool, &a.pos, nullptr)

// This returns one row per pointer argument, with that argument null and the rest taken from
// Arguments. Positions skip non-pointer arguments. rs_robot_startup has rows for positions 1 and 6
// only, because arguments 2 to 5 are numbers and flags. rs_get_robot_recognition_param starts at
// 2, because its first argument is an int. Like unknownHandleCases, it builds a static table once
// and hands out a const reference.
const std::vector<Case>& nullArgumentCases() {
    // NULL_FRAME_CONVERSION adds six rows for rs_base_to_user and six for rs_user_to_base.
    // rs_base_to_base_additional_tool has five pointers, so it is spelled out here, row by row.
    static const std::vector<Case> table = {
        NULLARG(rs_login, 1, nullptr, 8899),
        NULLARG(rs_get_login_status, 1, nullptr),
        NULLARG(rs_set_global_joint_maxacc, 1, nullptr),
        NULLARG(rs_set_global_joint_maxvelc, 1, nullptr),
        NULLARG(rs_get_global_joint_maxacc, 1, nullptr),
        NULLARG(rs_get_global_joint_maxvelc, 1, nullptr),
        NULLARG(rs_get_global_end_max_line_acc, 1, nullptr),
        NULLARG(rs_get_global_end_max_line_velc, 1, nullptr),
        NULLARG(rs_get_global_end_max_angle_acc, 1, nullptr),
        NULLARG(rs_get_global_end_max_angle_velc, 1, nullptr),
        NULLARG(rs_add_waypoint, 1, nullptr),
        NULLARG(rs_set_relative_offset_on_base, 1, nullptr),
        NULLARG(rs_set_relative_offset_on_user, 1, nullptr, &a.coord),
        NULLARG(rs_set_relative_offset_on_user, 2, &a.relative, nullptr),
        NULLARG(rs_set_robot_joint_motion_range, 1, nullptr, true),
        NULLARG(rs_move_joint, 1, nullptr, true),
        NULLARG(rs_move_joint_ex, 1, nullptr, a.joints, true),
        NULLARG(rs_move_joint_ex, 2, &a.profile, nullptr, true),
        NULLARG(rs_follow_mode_move_joint, 1, nullptr),
        NULLARG(rs_move_line, 1, nullptr, true),
        NULLARG(rs_move_line_ex, 1, nullptr, a.joints, true),
        NULLARG(rs_move_line_ex, 2, &a.profile, nullptr, true),
        NULLARG(rs_move_track_ex, 1, nullptr, a.trackJoints, 3, mvr::CARTESIAN_MOVEP, 0.01, true),
        NULLARG(rs_move_track_ex, 2, &a.profile, nullptr, 3, mvr::CARTESIAN_MOVEP, 0.01, true),
        NULLARG(rs_move_rotate, 1, nullptr, a.axis, 0.1, true),
        NULLARG(rs_move_rotate, 2, &a.coord, nullptr, 0.1, true),
        NULLARG(rs_move_line_to, 1, nullptr, &a.tool, true),
        NULLARG(rs_move_line_to, 2, &a.pos, nullptr, true),
        NULLARG(rs_move_joint_to, 1, nullptr, &a.tool, true),
        NULLARG(rs_move_joint_to, 2, &a.pos, nullptr, true),
        NULLARG(rs_set_teach_coord, 1, nullptr),
        NULLARG(rs_check_user_coord, 1, nullptr),
        NULLARG(rs_user_coord_calibrate, 1, nullptr, a.calibration, a.calibration, a.calibration),
        NULLARG(rs_user_coord_calibrate, 2, &a.coord, nullptr, a.calibration, a.calibration),
        NULLARG(rs_user_coord_calibrate, 3, &a.coord, a.calibration, nullptr, a.calibration),
        NULLARG(rs_user_coord_calibrate, 4, &a.coord, a.calibration, a.calibration, nullptr),
        NULLARG(rs_forward_kin, 1, nullptr, &a.waypoint),
        NULLARG(rs_forward_kin, 2, &a.jointParam, nullptr),
        NULLARG(rs_inverse_kin, 1, nullptr, &a.pos, &a.ori, &a.waypoint),
        NULLARG(rs_inverse_kin, 2, a.joints, nullptr, &a.ori, &a.waypoint),
        NULLARG(rs_inverse_kin, 3, a.joints, &a.pos, nullptr, &a.waypoint),
        NULLARG(rs_inverse_kin, 4, a.joints, &a.pos, &a.ori, nullptr),
        NULLARG(rs_inverse_kin_closed_form, 1, nullptr, &a.ori, &a.solutions),
        NULLARG(rs_inverse_kin_closed_form, 2, &a.pos, nullptr, &a.solutions),
        NULLARG(rs_inverse_kin_closed_form, 3, &a.pos, &a.ori, nullptr),
        NULL_FRAME_CONVERSION(rs_base_to_user),
        NULL_FRAME_CONVERSION(rs_user_to_base),
        NULLARG(rs_base_to_base_additional_tool, 1, nullptr, &a.ori, &a.tool, &a.pos, &a.ori),
        NULLARG(rs_base_to_base_additional_tool, 2, &a.pos, nullptr, &a.tool, &a.pos, &a.ori),
        NULLARG(rs_base_to_base_additional_tool, 3, &a.pos, &a.ori, nullptr, &a.pos, &a.ori),
        NULLARG(rs_base_to_base_additional_tool, 4, &a.pos, &a.ori, &a.tool, nullptr, &a.ori),
        NULLARG(rs_base_to_base_additional_tool, 5, &a.pos, &a.ori, &a.tool, &a.pos, nullptr),
        NULLARG(rs_rpy_to_quaternion, 1, nullptr, &a.ori),
        NULLARG(rs_rpy_to_quaternion, 2, &a.rpy, nullptr),
        NULLARG(rs_quaternion_to_rpy, 1, nullptr, &a.rpy),
        NULLARG(rs_quaternion_to_rpy, 2, &a.ori, nullptr),
        NULLARG(rs_set_tool_end_param, 1, nullptr),
        NULLARG(rs_set_tool_kinematics_param, 1, nullptr),
        NULLARG(rs_get_tool_kinematics_param, 1, nullptr),
        NULLARG(rs_set_tool_dynamics_param, 1, nullptr),
        NULLARG(rs_get_tool_dynamics_param, 1, nullptr),
        NULLARG(rs_append_offline_track_waypoint, 1, nullptr, 1),
        NULLARG(rs_append_offline_track_file, 1, nullptr),
        NULLARG(rs_startup_excit_traj_track, 1, nullptr, 1, 0),
        NULLFLAG(rs_get_dynidentify_results, 1, nullptr),
        NULLARG(rs_get_dynidentify_results_array, 1, nullptr, 8, &a.count),
        NULLARG(rs_get_dynidentify_results_array, 3, a.intBuffer, 8, nullptr),
        NULLARG(rs_set_waypoint_to_canbus, 1, nullptr),
        NULLARG(rs_set_waypoints_to_canbus, 1, nullptr, 1),
        NULLARG(rs_robot_startup, 1, nullptr, 6, true, false, 6000, &a.serviceState),
        NULLARG(rs_robot_startup, 6, &a.dynamics, 6, true, false, 6000, nullptr),
        NULLARG(rs_get_robot_state, 1, nullptr),
        NULLARG(rs_get_work_mode, 1, nullptr),
        NULLARG(rs_get_gravity_component, 1, nullptr),
        NULLARG(rs_get_device_info, 1, nullptr),
        NULLARG(rs_is_have_real_robot, 1, nullptr),
        NULLARG(rs_is_online_mode, 1, nullptr),
        NULLARG(rs_is_online_master_mode, 1, nullptr),
        NULLARG(rs_get_joint_status, 1, nullptr),
        NULLARG(rs_get_current_waypoint, 1, nullptr),
        NULLARG(rs_get_diagnosis_info, 1, nullptr),
        NULLARG(rs_get_robot_end_speed, 1, nullptr),
        NULLARG(rs_get_socket_status, 1, nullptr),
        NULLARG(rs_get_robot_safety_config, 1, nullptr),
        NULLARG(rs_set_robot_safety_config, 1, nullptr),
        NULLARG(rs_get_robot_safety_status, 1, nullptr),
        NULLARG(rs_set_robot_recognition_param, 1, nullptr),
        NULLARG(rs_get_robot_recognition_param, 2, 1, nullptr),
        NULLARG(rs_set_board_io_status_by_name, 2, mvr::BoardUserDO, nullptr, 1.0),
        NULLARG(rs_get_board_io_status_by_name, 2, mvr::BoardUserDI, nullptr, &a.value),
        NULLARG(rs_get_board_io_status_by_name, 3, mvr::BoardUserDI, "U_DI_00", nullptr),
        NULLARG(rs_get_board_io_status_by_addr, 3, mvr::BoardUserDI, 0, nullptr),
        NULLARG(rs_get_board_io_config, 2, mvr::BoardUserDI, nullptr),
        NULLARG(rs_get_board_io_config_array, 2, mvr::BoardUserDI, nullptr, 8, &a.count),
        NULLARG(rs_get_board_io_config_array, 4, mvr::BoardUserDI, a.ioBuffer, 8, nullptr),
        NULLARG(rs_get_tool_power_type, 1, nullptr),
        NULLARG(rs_get_tool_power_voltage, 1, nullptr),
        NULLARG(rs_get_tool_io_status, 1, nullptr, &a.value),
        NULLARG(rs_get_tool_io_status, 2, "T_DI_00", nullptr),
        NULLARG(rs_set_tool_do_status, 1, nullptr, mvr::IoStatusHigh),
        NULLARG(rs_get_joint_common_data, 1, nullptr),
        NULLARG(rs_get_last_refusal_text, 1, nullptr, 16),
        NULLARG(rs_servo_send, 1, nullptr),
        NULLARG(rs_servo_get_stats, 1, nullptr),
        NULLARG(rs_get_connection_state, 1, nullptr),
        NULLARG(rs_get_reconnect_attempts, 1, nullptr, 4, &a.count),
        NULLARG(rs_get_reconnect_attempts, 3, a.attempts, 4, nullptr),
        NULLARG(rs_session_record_start, 1, nullptr, 0, 0),
        NULLARG(rs_session_record_get_stats, 1, nullptr),
    };
    // The reference stays valid for the rest of the program. The macros are undefined after this
    // so their short names do not leak into other code in the same unit.
    return table;
}

#undef NULL_FRAME_CONVERSION
#undef NULLARG
#undef NULLFLAG

}  // namespace capi_test
