#pragma once

// Flat interface of the robot client library. A robot is addressed through a
// small context handle (RSHD): create a context, log it in to the robot
// server, drive and observe the arm, log out, destroy the context.
//
// Results: 0 is success; other values are RobotErrorCode values (10001 and
// up, 20000 plus an event type for a motion ended by a robot event) or the
// codes of this interface, RS_ERR_* below. Every function that takes a
// handle returns RS_ERR_NO_CONTEXT for a handle without a context (functions
// returning a bool "failed" flag return true instead). Null pointers and
// negative counts are refused with RS_ERR_INVALID_PARAM.
//
// Units: radians, rad/s, rad/s^2, metres, m/s, m/s^2, kilograms; orientations
// are unit quaternions (w, x, y, z). Joint angles are six doubles, joint 1 first.
//
// The records are C++ types (namespace movri_robot_namespace), so this header
// is for C++ translation units; the functions have C linkage and unmangled names.

#include <cstdint>
#include <vector>

#include "RobotErrorCode.h"
#include "RobotSdkRecords.h"
#include "RobotStatusRecords.h"

// Context handle; handed out in increasing order from 0.
typedef uint16_t RSHD;

// Result codes of this interface.
enum {
    RS_ERR_NO_FREE_CONTEXT = 1001,  // 32 contexts exist already
    RS_ERR_NO_CONTEXT = 1002,       // no context with this handle
    RS_ERR_INVALID_PARAM = 1003,    // an argument is null or out of its accepted range
    RS_ERR_EVENT_THREAD = 1004,     // the robot-event thread cannot be started
};

// Most contexts alive at once.
enum { RS_MAX_CONTEXTS = 32 };

// All solutions of the closed-form inverse kinematics: `solutions[0..count)` hold them.
struct IK_SOLUTIONS {
    movri_robot_namespace::wayPoint_S solutions[8];
    int count;
};

// Callbacks; `arg` is the pointer given at registration. The push callbacks
// run on the library's receive threads, one at a time per robot. A slow
// callback delays only its own robot's pushes, and a callback may send
// requests to its own robot or any other. The event callback runs on the
// robot's event thread. A registration waits until a running callback of its
// kind returns.
typedef void (*RS_REALTIME_JOINT_STATUS_CALLBACK)(const movri_robot_namespace::JointStatus* joints, int count,
                                                  void* arg);
typedef void (*RS_REALTIME_ROADPOINT_CALLBACK)(const movri_robot_namespace::wayPoint_S* waypoint, void* arg);
typedef void (*RS_REALTIME_END_SPEED_CALLBACK)(double speed, void* arg);  // m/s
typedef void (*RS_ROBOT_EVENT_CALLBACK)(const movri_robot_namespace::RobotEventInfo* event, void* arg);

extern "C" {

// ---- Session ---------------------------------------------------------------------

// Returns 0.
int rs_initialize();
// Logs out and removes every context; returns 0. Handles keep counting on.
int rs_uninitialize();
// Creates a context (not connected) and stores its handle in *rshd; 0 or 1001 (*rshd untouched).
int rs_create_context(RSHD* rshd);
// Logs the robot out if it is logged in and removes the context; 0 or 1002.
// A call still running on the context on another thread finishes first on its own.
int rs_destory_context(RSHD rshd);
// Connects to the robot server at addr (dotted IPv4) and port, and logs in.
int rs_login(RSHD rshd, const char* addr, int port);
int rs_logout(RSHD rshd);
// Stores whether the robot is connected; returns 0 for a known handle.
int rs_get_login_status(RSHD rshd, bool* status);

// ---- Shared motion profile and waypoint list (process-wide) ------------------------

// Returns 0.
int rs_init_global_move_profile(RSHD rshd);
int rs_set_global_joint_maxacc(RSHD rshd, const movri_robot_namespace::JointVelcAccParam* maxAcc);
int rs_set_global_joint_maxvelc(RSHD rshd, const movri_robot_namespace::JointVelcAccParam* maxVelc);
// The four getters below and the end-speed getters return 0 for a known handle.
int rs_get_global_joint_maxacc(RSHD rshd, movri_robot_namespace::JointVelcAccParam* maxAcc);
int rs_get_global_joint_maxvelc(RSHD rshd, movri_robot_namespace::JointVelcAccParam* maxVelc);
int rs_set_global_end_max_line_acc(RSHD rshd, double acc);
int rs_set_global_end_max_line_velc(RSHD rshd, double velc);
int rs_get_global_end_max_line_acc(RSHD rshd, double* acc);
int rs_get_global_end_max_line_velc(RSHD rshd, double* velc);
int rs_set_global_end_max_angle_acc(RSHD rshd, double acc);
int rs_set_global_end_max_angle_velc(RSHD rshd, double velc);
int rs_get_global_end_max_angle_acc(RSHD rshd, double* acc);
int rs_get_global_end_max_angle_velc(RSHD rshd, double* velc);
// Returns 0.
int rs_remove_all_waypoint(RSHD rshd);
// Appends the waypoint of six joint angles; 0, or the refusal (e.g. a full list).
int rs_add_waypoint(RSHD rshd, const double* jointAngles);
// Accepts 0 < radius <= 0.05 m and returns 0; anything else returns 1003.
int rs_set_blend_radius(RSHD rshd, double radius);
// Accepts 1 to 1000 and returns 0; anything else returns 1003.
int rs_set_circular_loop_times(RSHD rshd, int times);
int rs_set_relative_offset_on_base(RSHD rshd, const movri_robot_namespace::MoveRelative* offset);
int rs_set_relative_offset_on_user(RSHD rshd, const movri_robot_namespace::MoveRelative* offset,
                                   const movri_robot_namespace::CoordCalibrateByJointAngleAndTool* userCoord);
int rs_set_no_arrival_ahead(RSHD rshd);
int rs_set_arrival_ahead_distance(RSHD rshd, double distance);
int rs_set_arrival_ahead_time(RSHD rshd, double time);
int rs_set_arrival_ahead_blend(RSHD rshd, double distance);
// ranges: twelve doubles, joint 1 minimum and maximum, then joint 2, and so on.
int rs_set_robot_joint_motion_range(RSHD rshd, const double* ranges, bool enable);

// ---- Moves -------------------------------------------------------------------------

// A blocking move returns when the arm has arrived (0) or a robot event ended the move.
int rs_move_joint(RSHD rshd, double* jointAngles, bool block);
int rs_move_joint_ex(RSHD rshd, movri_robot_namespace::MoveProfile_t* profile, double* jointAngles,
                     bool block);
int rs_follow_mode_move_joint(RSHD rshd, double* jointAngles);
int rs_move_line(RSHD rshd, double* jointAngles, bool block);
int rs_move_line_ex(RSHD rshd, movri_robot_namespace::MoveProfile_t* profile, double* jointAngles,
                    bool block);
int rs_move_rotate(RSHD rshd, const movri_robot_namespace::CoordCalibrateByJointAngleAndTool* userCoord,
                   const double* rotateAxis, double rotateAngle, bool block);
int rs_move_track(RSHD rshd, movri_robot_namespace::move_track subMoveMode, bool block);
// Moves to a target position in the user frame kept in the context (rs_set_user_coord).
int rs_move_line_to(RSHD rshd, const movri_robot_namespace::Pos* target,
                    const movri_robot_namespace::ToolInEndDesc* tool, bool block);
int rs_move_joint_to(RSHD rshd, const movri_robot_namespace::Pos* target,
                     const movri_robot_namespace::ToolInEndDesc* tool, bool block);
int rs_set_teach_coord(RSHD rshd, const movri_robot_namespace::CoordCalibrateByJointAngleAndTool* coord);
int rs_teach_move_start(RSHD rshd, movri_robot_namespace::teach_mode mode, bool direction);
int rs_teach_move_stop(RSHD rshd);
int rs_move_stop(RSHD rshd);
int rs_move_fast_stop(RSHD rshd);
int rs_move_pause(RSHD rshd);
int rs_move_continue(RSHD rshd);

// ---- User frame kept in the context --------------------------------------------------

// Stores the frame for rs_move_line_to / rs_move_joint_to; 0, or 1002 (also for a null frame).
int rs_set_user_coord(RSHD rshd, const movri_robot_namespace::CoordCalibrateByJointAngleAndTool* userCoord);
// Back to the base frame (the stored tool and method stay); 0 or 1002.
int rs_set_base_coord(RSHD rshd);

// ---- Frames and kinematics (computed locally) -----------------------------------------

int rs_check_user_coord(RSHD rshd, const movri_robot_namespace::CoordCalibrateByJointAngleAndTool* userCoord);
// Outputs: baseOrigin (3, the base origin in user coordinates), axes (3x3 row-major,
// the user axes in base coordinates), origin (3, the user origin in base coordinates).
int rs_user_coord_calibrate(RSHD rshd,
                            const movri_robot_namespace::CoordCalibrateByJointAngleAndTool* userCoord,
                            double* baseOrigin, double* axes, double* origin);
int rs_forward_kin(RSHD rshd, const movri_robot_namespace::JointParam* jointAngles,
                   movri_robot_namespace::wayPoint_S* waypoint);
// The solution nearest to the six reference joint angles.
int rs_inverse_kin(RSHD rshd, const double* referenceJoints, const movri_robot_namespace::Pos* position,
                   const movri_robot_namespace::Ori* orientation,
                   movri_robot_namespace::wayPoint_S* waypoint);
// All solutions; *result is untouched on failure.
int rs_inverse_kin_closed_form(RSHD rshd, const movri_robot_namespace::Pos* position,
                               const movri_robot_namespace::Ori* orientation, IK_SOLUTIONS* result);
int rs_base_to_user(RSHD rshd, const movri_robot_namespace::Pos* flangePositionOnBase,
                    const movri_robot_namespace::Ori* flangeOrientationOnBase,
                    const movri_robot_namespace::CoordCalibrateByJointAngleAndTool* userCoord,
                    const movri_robot_namespace::ToolInEndDesc* tool,
                    movri_robot_namespace::Pos* toolPositionOnUser,
                    movri_robot_namespace::Ori* toolOrientationOnUser);
int rs_user_to_base(RSHD rshd, const movri_robot_namespace::Pos* toolPositionOnUser,
                    const movri_robot_namespace::Ori* toolOrientationOnUser,
                    const movri_robot_namespace::CoordCalibrateByJointAngleAndTool* userCoord,
                    const movri_robot_namespace::ToolInEndDesc* tool,
                    movri_robot_namespace::Pos* flangePositionOnBase,
                    movri_robot_namespace::Ori* flangeOrientationOnBase);
int rs_base_to_base_additional_tool(RSHD rshd, const movri_robot_namespace::Pos* flangePosition,
                                    const movri_robot_namespace::Ori* flangeOrientation,
                                    const movri_robot_namespace::ToolInEndDesc* tool,
                                    movri_robot_namespace::Pos* toolPosition,
                                    movri_robot_namespace::Ori* toolOrientation);
int rs_rpy_to_quaternion(RSHD rshd, const movri_robot_namespace::Rpy* rpy, movri_robot_namespace::Ori* ori);
int rs_quaternion_to_rpy(RSHD rshd, const movri_robot_namespace::Ori* ori, movri_robot_namespace::Rpy* rpy);

// ---- Tool parameters ---------------------------------------------------------------

int rs_set_tool_end_param(RSHD rshd, const movri_robot_namespace::ToolInEndDesc* tool);
// Same as rs_set_tool_end_param.
int rs_set_tool_kinematics_param(RSHD rshd, const movri_robot_namespace::ToolInEndDesc* tool);
int rs_set_none_tool_kinematics_param(RSHD rshd);
int rs_get_tool_kinematics_param(RSHD rshd, movri_robot_namespace::ToolInEndDesc* tool);
int rs_set_tool_dynamics_param(RSHD rshd, const movri_robot_namespace::ToolDynamicsParam* tool);
int rs_set_none_tool_dynamics_param(RSHD rshd);
int rs_get_tool_dynamics_param(RSHD rshd, movri_robot_namespace::ToolDynamicsParam* tool);

// ---- Offline tracks, excitation trajectories, CAN-bus pass-through --------------------

int rs_clear_offline_track(RSHD rshd);
// count joint positions (0 to 3000; more gives 1003 and sends nothing).
int rs_append_offline_track_waypoint(RSHD rshd, const movri_robot_namespace::JointParam* points, int count);
// A text file of six comma-separated joint angles per line.
int rs_append_offline_track_file(RSHD rshd, const char* path);
int rs_startup_offline_track(RSHD rshd);
int rs_stop_offline_track(RSHD rshd);
// type and subtype are signed 8-bit values.
int rs_startup_excit_traj_track(RSHD rshd, const char* trackFile, char type, char subtype);
// Returns true when the call failed.
bool rs_get_dynidentify_results(RSHD rshd, std::vector<int>* results);
int rs_enter_tcp2canbus_mode(RSHD rshd);
int rs_leave_tcp2canbus_mode(RSHD rshd);
int rs_set_waypoint_to_canbus(RSHD rshd, double* jointAngles);
int rs_set_waypoints_to_canbus(RSHD rshd, const movri_robot_namespace::JointParam* points, int count);

// ---- Robot control and status ----------------------------------------------------------

// Powers the arm up with the tool load and waits for completion.
int rs_robot_startup(RSHD rshd, const movri_robot_namespace::ToolDynamicsParam* tool,
                     unsigned char collisionClass, bool readPose, bool staticCollisionDetect, int maxAcc,
                     movri_robot_namespace::ROBOT_SERVICE_STATE* state);
// Shuts the arm down and waits for completion.
int rs_robot_shutdown(RSHD rshd);
int rs_robot_control(RSHD rshd, movri_robot_namespace::RobotControlCommand command);
int rs_collision_recover(RSHD rshd);
int rs_get_robot_state(RSHD rshd, movri_robot_namespace::RobotState* state);
// The four below return true when the call failed.
bool rs_enter_reduce_mode(RSHD rshd);
bool rs_exit_reduce_mode(RSHD rshd);
bool rs_project_startup(RSHD rshd);
bool rs_project_stop(RSHD rshd);
int rs_set_client_status_pause(RSHD rshd);
int rs_set_client_status_continue(RSHD rshd);
int rs_set_client_status_stop(RSHD rshd);
int rs_set_client_status_run(RSHD rshd);
int rs_set_work_mode(RSHD rshd, movri_robot_namespace::RobotWorkMode mode);
int rs_get_work_mode(RSHD rshd, movri_robot_namespace::RobotWorkMode* mode);
int rs_get_gravity_component(RSHD rshd, movri_robot_namespace::RobotGravityComponent* gravity);
int rs_set_collision_class(RSHD rshd, int collisionClass);
int rs_get_device_info(RSHD rshd, movri_robot_namespace::RobotDevInfo* info);
int rs_is_have_real_robot(RSHD rshd, bool* exist);
int rs_is_online_mode(RSHD rshd, bool* isOnline);
int rs_is_online_master_mode(RSHD rshd, bool* isMaster);
// jointStatus: six records.
int rs_get_joint_status(RSHD rshd, movri_robot_namespace::JointStatus* jointStatus);
int rs_get_current_waypoint(RSHD rshd, movri_robot_namespace::wayPoint_S* waypoint);
int rs_get_diagnosis_info(RSHD rshd, movri_robot_namespace::RobotDiagnosis* diagnosis);
// End speed (m/s) from the diagnosis; *speed is untouched on failure.
int rs_get_robot_end_speed(RSHD rshd, float* speed);
int rs_get_socket_status(RSHD rshd, bool* connected);
int rs_get_robot_safety_config(RSHD rshd, movri_robot_namespace::RobotSafetyConfig* config);
int rs_set_robot_safety_config(RSHD rshd, const movri_robot_namespace::RobotSafetyConfig* config);
int rs_get_robot_safety_status(RSHD rshd, movri_robot_namespace::OrpeSafetyStatus* status);
int rs_set_robot_recognition_param(RSHD rshd, const movri_robot_namespace::RobotRecongnitionParam* param);
int rs_get_robot_recognition_param(RSHD rshd, int type, movri_robot_namespace::RobotRecongnitionParam* param);

// ---- I/O ---------------------------------------------------------------------------

int rs_set_board_io_status_by_name(RSHD rshd, movri_robot_namespace::RobotIoType type, const char* name,
                                   double value);
int rs_set_board_io_status_by_addr(RSHD rshd, movri_robot_namespace::RobotIoType type, int addr,
                                   double value);
int rs_get_board_io_status_by_name(RSHD rshd, movri_robot_namespace::RobotIoType type, const char* name,
                                   double* value);
int rs_get_board_io_status_by_addr(RSHD rshd, movri_robot_namespace::RobotIoType type, int addr,
                                   double* value);
// Fills *config with the catalogue entries of one I/O type.
int rs_get_board_io_config(RSHD rshd, movri_robot_namespace::RobotIoType type,
                           std::vector<movri_robot_namespace::RobotIoDesc>* config);
int rs_set_tool_power_type(RSHD rshd, movri_robot_namespace::ToolPowerType type);
int rs_get_tool_power_type(RSHD rshd, movri_robot_namespace::ToolPowerType* type);
int rs_set_tool_io_type(RSHD rshd, movri_robot_namespace::ToolDigitalIOAddr addr,
                        movri_robot_namespace::ToolIOType type);
int rs_get_tool_power_voltage(RSHD rshd, double* voltage);
int rs_get_tool_io_status(RSHD rshd, const char* name, double* value);
int rs_set_tool_do_status(RSHD rshd, const char* name, movri_robot_namespace::IO_STATUS status);

// ---- Callbacks and pushes ----------------------------------------------------------------

// A non-null push callback also switches its push on at the controller, a null one off.
int rs_setcallback_realtime_roadpoint(RSHD rshd, RS_REALTIME_ROADPOINT_CALLBACK callback, void* arg);
int rs_setcallback_realtime_joint_status(RSHD rshd, RS_REALTIME_JOINT_STATUS_CALLBACK callback, void* arg);
int rs_setcallback_realtime_end_speed(RSHD rshd, RS_REALTIME_END_SPEED_CALLBACK callback, void* arg);
int rs_setcallback_robot_event(RSHD rshd, RS_ROBOT_EVENT_CALLBACK callback, void* arg);
int rs_enable_push_realtime_roadpoint(RSHD rshd, bool enable);
int rs_enable_push_realtime_joint_status(RSHD rshd, bool enable);
int rs_enable_push_realtime_end_speed(RSHD rshd, bool enable);

// ---- Joint drive parameters ----------------------------------------------------------------

// jointData: six records.
int rs_get_joint_common_data(RSHD rshd, movri_robot_namespace::JointCommonData* jointData);
int rs_set_current_ip(RSHD rshd, int joint, unsigned short value);
int rs_set_current_ii(RSHD rshd, int joint, unsigned short value);
int rs_set_current_id(RSHD rshd, int joint, unsigned short value);
int rs_set_speed_p(RSHD rshd, int joint, unsigned short value);
int rs_set_speed_i(RSHD rshd, int joint, unsigned short value);
int rs_set_speed_d(RSHD rshd, int joint, unsigned short value);
int rs_set_speed_ds(RSHD rshd, int joint, unsigned short value);
int rs_set_pos_p(RSHD rshd, int joint, unsigned short value);
int rs_set_pos_i(RSHD rshd, int joint, unsigned short value);
int rs_set_pos_d(RSHD rshd, int joint, unsigned short value);
int rs_set_pos_ds(RSHD rshd, int joint, unsigned short value);
int rs_joint_save_data_flash(RSHD rshd, int joint);

// ---- Diagnostics and error texts ------------------------------------------------------------

// Diagnostic hooks; they do nothing.
void print_plan(const void* plan);
void print_move_relative_offset(const void* offset);
void print_waypoint(const void* waypoint);
void print_tool_dynamics(const void* tool);

// Description of a result code (never null; a clear text for codes without one).
const char* rs_str_error(int code);

}  // extern "C"
