#pragma once

/* Flat interface of the robot client library, for C (C11) and C++. A robot is
 * addressed through a small context handle (RSHD): create a context, log it in
 * to the robot server, drive and observe the arm, log out, destroy the context.
 *
 * Results: 0 is success; other values are RobotErrorCode values (10001 and
 * up, 20000 plus an event type for a motion ended by a robot event) or the
 * codes of this interface, RS_ERR_* below. Every function that takes a
 * handle returns RS_ERR_NO_CONTEXT for a handle without a context (functions
 * returning a bool "failed" flag return true instead). Null pointers and
 * negative counts are refused with RS_ERR_INVALID_PARAM.
 *
 * Units: radians, rad/s, rad/s^2, metres, m/s, m/s^2, kilograms; orientations
 * are unit quaternions (w, x, y, z). Joint angles are six doubles, joint 1 first.
 *
 * The records are the same plain structures in both languages (C++: namespace
 * movri_robot_namespace). Three functions hand C++ containers over and are
 * declared for C++ only; C uses their counterparts with a caller's buffer:
 *   rs_get_dynidentify_results  -> rs_get_dynidentify_results_array
 *   rs_get_board_io_config      -> rs_get_board_io_config_array
 *   rs_setcallback_robot_event  -> rs_setcallback_robot_event_info (RS_ROBOT_EVENT_INFO) */

#include <stddef.h>
#include <stdint.h>
#ifdef __cplusplus
#include <vector>
#else
#include <stdbool.h>
#endif

#include "Export.h"
#include "RobotErrorCode.h"
#include "RobotSdkRecords.h"
#include "RobotStatusRecords.h"

/* Context handle; handed out in increasing order from 0. */
typedef uint16_t RSHD;

/* Result codes of this interface. */
enum {
    RS_ERR_NO_FREE_CONTEXT = 1001, /* 32 contexts exist already */
    RS_ERR_NO_CONTEXT = 1002,      /* no context with this handle */
    RS_ERR_INVALID_PARAM = 1003,   /* an argument is null or out of its accepted range */
    RS_ERR_EVENT_THREAD = 1004     /* the robot-event thread cannot be started */
};

/* Most contexts alive at once. */
enum { RS_MAX_CONTEXTS = 32 };

/* All solutions of the closed-form inverse kinematics: `solutions[0..count)` hold them. */
typedef struct IK_SOLUTIONS {
    VV7_REC(wayPoint_S) solutions[8];
    int count;
} IK_SOLUTIONS;

/* A robot event as the C callback sees it. `eventContent` points at
 * `eventContentLength` bytes followed by a NUL; both live until the callback returns. */
typedef struct RS_ROBOT_EVENT_INFO {
    VV7_REC(RobotEventType) eventType;
    int32_t eventCode;
    const char* eventContent;
    size_t eventContentLength;
} RS_ROBOT_EVENT_INFO;

/* Log levels of the library's lines. */
enum {
    RS_LOG_INFO = 0,    /* progress and information */
    RS_LOG_DEBUG = 1,   /* debug detail */
    RS_LOG_WARNING = 2, /* warnings and retries */
    RS_LOG_ERROR = 3,   /* errors */
    RS_LOG_NOTICE = 4   /* non-fatal warnings after login */
};

/* Callbacks; `arg` is the pointer given at registration. The push callbacks
 * run on the library's receive threads, one at a time per robot. A slow
 * callback delays only its own robot's pushes, and a callback may send
 * requests to its own robot or any other. The event callback runs on the
 * robot's event thread. A registration waits until a running callback of its
 * kind returns (not when made from inside a callback).
 *
 * From inside any callback a program may call every rs_* function on any
 * context, its own included: rs_logout, rs_login, rs_destory_context (on
 * event 27 "Server disconnected." the usual clean-up) and rs_uninitialize. None
 * of them waits for a callback of another robot. Destroying the callback's
 * own context returns at once; the context is released once the callback
 * returns, and no callback of it starts after that. A callback that never
 * returns holds up only its own robot: rs_logout and rs_destory_context of it
 * return within its reply time-out, and its socket is closed when the
 * callback returns. */
typedef void (*RS_REALTIME_JOINT_STATUS_CALLBACK)(const VV7_REC(JointStatus)* joints, int count, void* arg);
typedef void (*RS_REALTIME_ROADPOINT_CALLBACK)(const VV7_REC(wayPoint_S)* waypoint, void* arg);
typedef void (*RS_REALTIME_END_SPEED_CALLBACK)(double speed, void* arg); /* m/s */
typedef void (*RS_ROBOT_EVENT_INFO_CALLBACK)(const RS_ROBOT_EVENT_INFO* event, void* arg);
/* One log line (NUL-terminated, at most 2047 characters) and its RS_LOG_* level,
 * on whichever thread logs it. */
typedef void (*RS_LOG_CALLBACK)(int level, const char* text, void* arg);
typedef void (*RS_MOVE_WAIT_HOOK)(void* arg);
#ifdef __cplusplus
typedef void (*RS_ROBOT_EVENT_CALLBACK)(const VV7_REC(RobotEventInfo)* event, void* arg);
#endif

#ifdef __cplusplus
extern "C" {
#endif

// ---- Session ---------------------------------------------------------------------

// Returns 0.
VV7_API int rs_initialize(void);
// Logs out and removes every context; returns 0. Handles keep counting on.
VV7_API int rs_uninitialize(void);
// Creates a context (not connected) and stores its handle in *rshd; 0 or 1001 (*rshd untouched).
VV7_API int rs_create_context(RSHD* rshd);
// Logs the robot out if it is logged in and removes the context; 0 or 1002.
// A call still running on the context on another thread finishes first on its
// own. Safe from any thread, callbacks included (see above), and contexts left
// alive at exit are released then.
VV7_API int rs_destory_context(RSHD rshd);
// Connects to the robot server at addr (dotted IPv4) and port, and logs in.
VV7_API int rs_login(RSHD rshd, const char* addr, int port);
// Closes the connection; requests and blocking moves waiting on it end with
// 10004 at once. Waits for a running push callback of the robot at most the
// reply time-out, and never when called from a callback.
VV7_API int rs_logout(RSHD rshd);
// Stores whether the robot is connected; returns 0 for a known handle.
VV7_API int rs_get_login_status(RSHD rshd, bool* status);

// ---- Shared motion profile and waypoint list (process-wide) ------------------------

// Returns 0.
VV7_API int rs_init_global_move_profile(RSHD rshd);
VV7_API int rs_set_global_joint_maxacc(RSHD rshd, const VV7_REC(JointVelcAccParam)* maxAcc);
VV7_API int rs_set_global_joint_maxvelc(RSHD rshd, const VV7_REC(JointVelcAccParam)* maxVelc);
// The four getters below and the end-speed getters return 0 for a known handle.
VV7_API int rs_get_global_joint_maxacc(RSHD rshd, VV7_REC(JointVelcAccParam)* maxAcc);
VV7_API int rs_get_global_joint_maxvelc(RSHD rshd, VV7_REC(JointVelcAccParam)* maxVelc);
VV7_API int rs_set_global_end_max_line_acc(RSHD rshd, double acc);
VV7_API int rs_set_global_end_max_line_velc(RSHD rshd, double velc);
VV7_API int rs_get_global_end_max_line_acc(RSHD rshd, double* acc);
VV7_API int rs_get_global_end_max_line_velc(RSHD rshd, double* velc);
VV7_API int rs_set_global_end_max_angle_acc(RSHD rshd, double acc);
VV7_API int rs_set_global_end_max_angle_velc(RSHD rshd, double velc);
VV7_API int rs_get_global_end_max_angle_acc(RSHD rshd, double* acc);
VV7_API int rs_get_global_end_max_angle_velc(RSHD rshd, double* velc);
// Returns 0.
VV7_API int rs_remove_all_waypoint(RSHD rshd);
// Appends the waypoint of six joint angles; 0, or the refusal (e.g. a full list).
VV7_API int rs_add_waypoint(RSHD rshd, const double* jointAngles);
// Accepts 0 < radius <= 0.05 m and returns 0; anything else returns 1003.
VV7_API int rs_set_blend_radius(RSHD rshd, double radius);
// Accepts 1 to 1000 and returns 0; anything else returns 1003.
VV7_API int rs_set_circular_loop_times(RSHD rshd, int times);
VV7_API int rs_set_relative_offset_on_base(RSHD rshd, const VV7_REC(MoveRelative)* offset);
VV7_API int rs_set_relative_offset_on_user(RSHD rshd, const VV7_REC(MoveRelative)* offset,
                                   const VV7_REC(CoordCalibrateByJointAngleAndTool)* userCoord);
VV7_API int rs_set_no_arrival_ahead(RSHD rshd);
VV7_API int rs_set_arrival_ahead_distance(RSHD rshd, double distance);
VV7_API int rs_set_arrival_ahead_time(RSHD rshd, double time);
VV7_API int rs_set_arrival_ahead_blend(RSHD rshd, double distance);
// ranges: twelve doubles, joint 1 minimum and maximum, then joint 2, and so on.
VV7_API int rs_set_robot_joint_motion_range(RSHD rshd, const double* ranges, bool enable);

// ---- Moves -------------------------------------------------------------------------

// A blocking move returns when the arm has arrived (0) or a robot event ended the move.
VV7_API int rs_move_joint(RSHD rshd, double* jointAngles, bool block);
VV7_API int rs_move_joint_ex(RSHD rshd, VV7_REC(MoveProfile_t)* profile, double* jointAngles,
                     bool block);
VV7_API int rs_follow_mode_move_joint(RSHD rshd, double* jointAngles);
VV7_API int rs_move_line(RSHD rshd, double* jointAngles, bool block);
VV7_API int rs_move_line_ex(RSHD rshd, VV7_REC(MoveProfile_t)* profile, double* jointAngles,
                    bool block);
VV7_API int rs_move_rotate(RSHD rshd, const VV7_REC(CoordCalibrateByJointAngleAndTool)* userCoord,
                   const double* rotateAxis, double rotateAngle, bool block);
VV7_API int rs_move_track(RSHD rshd, VV7_REC(move_track) subMoveMode, bool block);
// Moves to a target position in the user frame kept in the context (rs_set_user_coord).
VV7_API int rs_move_line_to(RSHD rshd, const VV7_REC(Pos)* target,
                    const VV7_REC(ToolInEndDesc)* tool, bool block);
VV7_API int rs_move_joint_to(RSHD rshd, const VV7_REC(Pos)* target,
                     const VV7_REC(ToolInEndDesc)* tool, bool block);
VV7_API int rs_set_teach_coord(RSHD rshd, const VV7_REC(CoordCalibrateByJointAngleAndTool)* coord);
VV7_API int rs_teach_move_start(RSHD rshd, VV7_REC(teach_mode) mode, bool direction);
VV7_API int rs_teach_move_stop(RSHD rshd);
VV7_API int rs_move_stop(RSHD rshd);
VV7_API int rs_move_fast_stop(RSHD rshd);
VV7_API int rs_move_pause(RSHD rshd);
VV7_API int rs_move_continue(RSHD rshd);
// While a blocking move of the calling thread waits for its end, calls
// `hook(arg)` every `slice_ms` milliseconds on that thread with no library lock
// held (a language binding runs its signal handlers there and may stop the move
// with rs_move_stop). The wait still ends only with the move. A null hook
// removes it. 0, or RS_ERR_INVALID_PARAM for a hook with slice_ms <= 0.
VV7_API int rs_set_move_wait_hook(RS_MOVE_WAIT_HOOK hook, void* arg, int slice_ms);
// True (1) for the robot events never dropped on their way to the event
// callback: those that end a motion and the completions the library waits for.
VV7_API int rs_is_essential_event(int event_type);

// ---- User frame kept in the context --------------------------------------------------

// Stores the frame for rs_move_line_to / rs_move_joint_to; 0, or 1002 (also for a null frame).
VV7_API int rs_set_user_coord(RSHD rshd, const VV7_REC(CoordCalibrateByJointAngleAndTool)* userCoord);
// Back to the base frame (the stored tool and method stay); 0 or 1002.
VV7_API int rs_set_base_coord(RSHD rshd);

// ---- Frames and kinematics (computed locally) -----------------------------------------

VV7_API int rs_check_user_coord(RSHD rshd, const VV7_REC(CoordCalibrateByJointAngleAndTool)* userCoord);
// Outputs: baseOrigin (3, the base origin in user coordinates), axes (3x3 row-major,
// the user axes in base coordinates), origin (3, the user origin in base coordinates).
VV7_API int rs_user_coord_calibrate(RSHD rshd,
                            const VV7_REC(CoordCalibrateByJointAngleAndTool)* userCoord,
                            double* baseOrigin, double* axes, double* origin);
VV7_API int rs_forward_kin(RSHD rshd, const VV7_REC(JointParam)* jointAngles,
                   VV7_REC(wayPoint_S)* waypoint);
// The solution nearest to the six reference joint angles.
VV7_API int rs_inverse_kin(RSHD rshd, const double* referenceJoints, const VV7_REC(Pos)* position,
                   const VV7_REC(Ori)* orientation,
                   VV7_REC(wayPoint_S)* waypoint);
// All solutions; *result is untouched on failure.
VV7_API int rs_inverse_kin_closed_form(RSHD rshd, const VV7_REC(Pos)* position,
                               const VV7_REC(Ori)* orientation, IK_SOLUTIONS* result);
VV7_API int rs_base_to_user(RSHD rshd, const VV7_REC(Pos)* flangePositionOnBase,
                    const VV7_REC(Ori)* flangeOrientationOnBase,
                    const VV7_REC(CoordCalibrateByJointAngleAndTool)* userCoord,
                    const VV7_REC(ToolInEndDesc)* tool,
                    VV7_REC(Pos)* toolPositionOnUser,
                    VV7_REC(Ori)* toolOrientationOnUser);
VV7_API int rs_user_to_base(RSHD rshd, const VV7_REC(Pos)* toolPositionOnUser,
                    const VV7_REC(Ori)* toolOrientationOnUser,
                    const VV7_REC(CoordCalibrateByJointAngleAndTool)* userCoord,
                    const VV7_REC(ToolInEndDesc)* tool,
                    VV7_REC(Pos)* flangePositionOnBase,
                    VV7_REC(Ori)* flangeOrientationOnBase);
VV7_API int rs_base_to_base_additional_tool(RSHD rshd, const VV7_REC(Pos)* flangePosition,
                                    const VV7_REC(Ori)* flangeOrientation,
                                    const VV7_REC(ToolInEndDesc)* tool,
                                    VV7_REC(Pos)* toolPosition,
                                    VV7_REC(Ori)* toolOrientation);
VV7_API int rs_rpy_to_quaternion(RSHD rshd, const VV7_REC(Rpy)* rpy, VV7_REC(Ori)* ori);
VV7_API int rs_quaternion_to_rpy(RSHD rshd, const VV7_REC(Ori)* ori, VV7_REC(Rpy)* rpy);

// ---- Tool parameters ---------------------------------------------------------------

VV7_API int rs_set_tool_end_param(RSHD rshd, const VV7_REC(ToolInEndDesc)* tool);
// Same as rs_set_tool_end_param.
VV7_API int rs_set_tool_kinematics_param(RSHD rshd, const VV7_REC(ToolInEndDesc)* tool);
VV7_API int rs_set_none_tool_kinematics_param(RSHD rshd);
VV7_API int rs_get_tool_kinematics_param(RSHD rshd, VV7_REC(ToolInEndDesc)* tool);
VV7_API int rs_set_tool_dynamics_param(RSHD rshd, const VV7_REC(ToolDynamicsParam)* tool);
VV7_API int rs_set_none_tool_dynamics_param(RSHD rshd);
VV7_API int rs_get_tool_dynamics_param(RSHD rshd, VV7_REC(ToolDynamicsParam)* tool);

// ---- Offline tracks, excitation trajectories, CAN-bus pass-through --------------------

VV7_API int rs_clear_offline_track(RSHD rshd);
// count joint positions (0 to 3000; more gives 1003 and sends nothing).
VV7_API int rs_append_offline_track_waypoint(RSHD rshd, const VV7_REC(JointParam)* points, int count);
// A text file of six comma-separated joint angles per line.
VV7_API int rs_append_offline_track_file(RSHD rshd, const char* path);
VV7_API int rs_startup_offline_track(RSHD rshd);
VV7_API int rs_stop_offline_track(RSHD rshd);
// type and subtype are signed 8-bit values.
VV7_API int rs_startup_excit_traj_track(RSHD rshd, const char* trackFile, char type, char subtype);
#ifdef __cplusplus
// Returns true when the call failed.
VV7_API bool rs_get_dynidentify_results(RSHD rshd, std::vector<int>* results);
#endif
// The dynamics-identification results into results[0..capacity); *count receives
// how many there are. 0; RS_ERR_INVALID_PARAM when they do not fit (*count says
// how many there are, nothing is written: a null buffer of capacity 0 asks for the
// number), or for a negative capacity or a null count (*count untouched);
// otherwise the controller's code.
VV7_API int rs_get_dynidentify_results_array(RSHD rshd, int* results, int capacity, int* count);
VV7_API int rs_enter_tcp2canbus_mode(RSHD rshd);
VV7_API int rs_leave_tcp2canbus_mode(RSHD rshd);
VV7_API int rs_set_waypoint_to_canbus(RSHD rshd, double* jointAngles);
VV7_API int rs_set_waypoints_to_canbus(RSHD rshd, const VV7_REC(JointParam)* points, int count);

// ---- Robot control and status ----------------------------------------------------------

// Powers the arm up with the tool load and waits for completion.
VV7_API int rs_robot_startup(RSHD rshd, const VV7_REC(ToolDynamicsParam)* tool,
                     unsigned char collisionClass, bool readPose, bool staticCollisionDetect, int maxAcc,
                     VV7_REC(ROBOT_SERVICE_STATE)* state);
// Shuts the arm down and waits for completion.
VV7_API int rs_robot_shutdown(RSHD rshd);
VV7_API int rs_robot_control(RSHD rshd, VV7_REC(RobotControlCommand) command);
VV7_API int rs_collision_recover(RSHD rshd);
VV7_API int rs_get_robot_state(RSHD rshd, VV7_REC(RobotState)* state);
// The four below return true when the call failed.
VV7_API bool rs_enter_reduce_mode(RSHD rshd);
VV7_API bool rs_exit_reduce_mode(RSHD rshd);
VV7_API bool rs_project_startup(RSHD rshd);
VV7_API bool rs_project_stop(RSHD rshd);
VV7_API int rs_set_client_status_pause(RSHD rshd);
VV7_API int rs_set_client_status_continue(RSHD rshd);
VV7_API int rs_set_client_status_stop(RSHD rshd);
VV7_API int rs_set_client_status_run(RSHD rshd);
VV7_API int rs_set_work_mode(RSHD rshd, VV7_REC(RobotWorkMode) mode);
VV7_API int rs_get_work_mode(RSHD rshd, VV7_REC(RobotWorkMode)* mode);
VV7_API int rs_get_gravity_component(RSHD rshd, VV7_REC(RobotGravityComponent)* gravity);
VV7_API int rs_set_collision_class(RSHD rshd, int collisionClass);
VV7_API int rs_get_device_info(RSHD rshd, VV7_REC(RobotDevInfo)* info);
VV7_API int rs_is_have_real_robot(RSHD rshd, bool* exist);
VV7_API int rs_is_online_mode(RSHD rshd, bool* isOnline);
VV7_API int rs_is_online_master_mode(RSHD rshd, bool* isMaster);
// jointStatus: six records.
VV7_API int rs_get_joint_status(RSHD rshd, VV7_REC(JointStatus)* jointStatus);
VV7_API int rs_get_current_waypoint(RSHD rshd, VV7_REC(wayPoint_S)* waypoint);
VV7_API int rs_get_diagnosis_info(RSHD rshd, VV7_REC(RobotDiagnosis)* diagnosis);
// End speed (m/s) from the diagnosis; *speed is untouched on failure.
VV7_API int rs_get_robot_end_speed(RSHD rshd, float* speed);
VV7_API int rs_get_socket_status(RSHD rshd, bool* connected);
VV7_API int rs_get_robot_safety_config(RSHD rshd, VV7_REC(RobotSafetyConfig)* config);
VV7_API int rs_set_robot_safety_config(RSHD rshd, const VV7_REC(RobotSafetyConfig)* config);
VV7_API int rs_get_robot_safety_status(RSHD rshd, VV7_REC(OrpeSafetyStatus)* status);
VV7_API int rs_set_robot_recognition_param(RSHD rshd, const VV7_REC(RobotRecongnitionParam)* param);
VV7_API int rs_get_robot_recognition_param(RSHD rshd, int type, VV7_REC(RobotRecongnitionParam)* param);

// ---- I/O ---------------------------------------------------------------------------

VV7_API int rs_set_board_io_status_by_name(RSHD rshd, VV7_REC(RobotIoType) type, const char* name,
                                   double value);
VV7_API int rs_set_board_io_status_by_addr(RSHD rshd, VV7_REC(RobotIoType) type, int addr,
                                   double value);
VV7_API int rs_get_board_io_status_by_name(RSHD rshd, VV7_REC(RobotIoType) type, const char* name,
                                   double* value);
VV7_API int rs_get_board_io_status_by_addr(RSHD rshd, VV7_REC(RobotIoType) type, int addr,
                                   double* value);
#ifdef __cplusplus
// Fills *config with the catalogue entries of one I/O type.
VV7_API int rs_get_board_io_config(RSHD rshd, VV7_REC(RobotIoType) type,
                                   std::vector<VV7_REC(RobotIoDesc)>* config);
#endif
// The catalogue entries of one I/O type into config[0..capacity); *count
// receives how many there are. Refusals as rs_get_dynidentify_results_array.
VV7_API int rs_get_board_io_config_array(RSHD rshd, VV7_REC(RobotIoType) type, VV7_REC(RobotIoDesc)* config,
                                         int capacity, int* count);
VV7_API int rs_set_tool_power_type(RSHD rshd, VV7_REC(ToolPowerType) type);
VV7_API int rs_get_tool_power_type(RSHD rshd, VV7_REC(ToolPowerType)* type);
VV7_API int rs_set_tool_io_type(RSHD rshd, VV7_REC(ToolDigitalIOAddr) addr,
                        VV7_REC(ToolIOType) type);
VV7_API int rs_get_tool_power_voltage(RSHD rshd, double* voltage);
VV7_API int rs_get_tool_io_status(RSHD rshd, const char* name, double* value);
VV7_API int rs_set_tool_do_status(RSHD rshd, const char* name, VV7_REC(IO_STATUS) status);

// ---- Callbacks and pushes ----------------------------------------------------------------

// A non-null push callback also switches its push on at the controller, a null one off.
VV7_API int rs_setcallback_realtime_roadpoint(RSHD rshd, RS_REALTIME_ROADPOINT_CALLBACK callback, void* arg);
VV7_API int rs_setcallback_realtime_joint_status(RSHD rshd, RS_REALTIME_JOINT_STATUS_CALLBACK callback, void* arg);
VV7_API int rs_setcallback_realtime_end_speed(RSHD rshd, RS_REALTIME_END_SPEED_CALLBACK callback, void* arg);
// The robot-event callback of a context is one: the last registration through
// either function below replaces the other's.
#ifdef __cplusplus
VV7_API int rs_setcallback_robot_event(RSHD rshd, RS_ROBOT_EVENT_CALLBACK callback, void* arg);
#endif
VV7_API int rs_setcallback_robot_event_info(RSHD rshd, RS_ROBOT_EVENT_INFO_CALLBACK callback, void* arg);
VV7_API int rs_enable_push_realtime_roadpoint(RSHD rshd, bool enable);
VV7_API int rs_enable_push_realtime_joint_status(RSHD rshd, bool enable);
VV7_API int rs_enable_push_realtime_end_speed(RSHD rshd, bool enable);

// ---- Joint drive parameters ----------------------------------------------------------------

// jointData: six records.
VV7_API int rs_get_joint_common_data(RSHD rshd, VV7_REC(JointCommonData)* jointData);
VV7_API int rs_set_current_ip(RSHD rshd, int joint, unsigned short value);
VV7_API int rs_set_current_ii(RSHD rshd, int joint, unsigned short value);
VV7_API int rs_set_current_id(RSHD rshd, int joint, unsigned short value);
VV7_API int rs_set_speed_p(RSHD rshd, int joint, unsigned short value);
VV7_API int rs_set_speed_i(RSHD rshd, int joint, unsigned short value);
VV7_API int rs_set_speed_d(RSHD rshd, int joint, unsigned short value);
VV7_API int rs_set_speed_ds(RSHD rshd, int joint, unsigned short value);
VV7_API int rs_set_pos_p(RSHD rshd, int joint, unsigned short value);
VV7_API int rs_set_pos_i(RSHD rshd, int joint, unsigned short value);
VV7_API int rs_set_pos_d(RSHD rshd, int joint, unsigned short value);
VV7_API int rs_set_pos_ds(RSHD rshd, int joint, unsigned short value);
VV7_API int rs_joint_save_data_flash(RSHD rshd, int joint);

// ---- Diagnostics and error texts ------------------------------------------------------------

// Diagnostic hooks; they do nothing.
VV7_API void print_plan(const void* plan);
VV7_API void print_move_relative_offset(const void* offset);
VV7_API void print_waypoint(const void* waypoint);
VV7_API void print_tool_dynamics(const void* tool);

// Description of a result code (never null; a clear text for codes without one).
VV7_API const char* rs_str_error(int code);

// ---- Log lines ---------------------------------------------------------------------------------

// Registers the process-wide receiver of the library's log lines (null: none);
// returns 0. Lines are delivered one at a time under the library's log lock, so
// a registration waits for a line being delivered, and the callback must neither
// log (rs_log_print) nor register.
VV7_API int rs_register_log_callback(RS_LOG_CALLBACK callback, void* arg);
// Writes one line of the caller's through the same receiver (formatted as
// printf does, cut at 2047 characters); nothing when none is registered.
VV7_API void rs_log_print(int level, const char* format, ...) VV7_PRINTF(2, 3);

#ifdef __cplusplus
}  // extern "C"
#endif
