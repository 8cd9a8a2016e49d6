"""Type information for the robot arm client module `verivovarov7`.

Every function takes positional arguments only. A context handle is an int in
-32768..32767 (a handle above 32767 is passed as its negative 16-bit value).
Unless noted, a function returns the library's result code (0 for success);
a function that returns a value returns None when its arguments cannot be
parsed or the library call fails (the reason goes to the "verivovarov7" logger).
Units: radians, rad/s, rad/s^2, metres, m/s, m/s^2, kilograms; orientations are
unit quaternions (w, x, y, z).
"""

from typing import Any, Callable, List, Optional, Protocol, Sequence, Tuple, TypedDict, Union

# The library's version, "MAJOR.MINOR.PATCH".
__version__: str

class FloatArray(Protocol):
    """A numpy array (or anything with __array__) of floats; its length is checked at run time."""
    def __array__(self) -> Any: ...
    def __len__(self) -> int: ...

# Six joint angles: a 6-tuple, a list or a numpy array of six floats.
Joints = Union[Tuple[float, float, float, float, float, float], List[float], FloatArray]
Position = Union[Tuple[float, float, float], List[float], FloatArray]
Quaternion = Union[Tuple[float, float, float, float], List[float], FloatArray]

class Waypoint(TypedDict):
    joint: list[float]  # six joint angles, rad, joint 1 first
    ori: list[float]  # w, x, y, z
    pos: list[float]  # x, y, z, m

class Pose(TypedDict):
    ori: list[float]  # w, x, y, z
    pos: list[float]  # x, y, z, m

class JointState(TypedDict):
    current: int  # motor current
    voltage: float  # supply voltage, V
    temperature: float  # degrees Celsius

class JointStatusDict(TypedDict):
    joint1: JointState
    joint2: JointState
    joint3: JointState
    joint4: JointState
    joint5: JointState
    joint6: JointState

class ToolDynamics(TypedDict):
    position: list[float]  # centre of mass x, y, z, m
    payload: float  # kg
    inertia: list[float]  # xx, xy, xz, yy, yz, zz, kg m^2

class IoEntry(TypedDict):
    id: str
    name: str
    addr: int
    type: int  # 0-7 board I/O kinds
    value: float

class RobotEvent(TypedDict):
    type: int
    code: int
    content: str

class ToolDesc(TypedDict):
    pos: Position  # tool centre point in the flange frame, m
    ori: Quaternion

class CalibratePoints(TypedDict):
    point1: Joints  # rad
    point2: Joints
    point3: Joints

class Frame(TypedDict):
    coord_type: int  # 0 base, 1 end, 2 world/user
    calibrate_method: int  # 0-8
    calibrate_points: CalibratePoints
    tool_desc: ToolDesc

class ToolDynamicsArg(TypedDict):
    payload: float  # kg
    position: Position  # centre of mass, m
    inertia: Sequence[float]  # six values, kg m^2

# ---- Lifecycle and session ----
def initialize() -> int:
    """Start robot-event delivery and logging to the "verivovarov7" logger; 0, or 1004 without a thread."""
def uninitialize() -> int:
    """Remove every context, stop the event thread and drop all event callbacks; 0."""
def create_context() -> Optional[int]:
    """Make a robot context; its handle, or None when 32 contexts exist."""
def destory_context(handle: int, /) -> int:
    """Remove a context (logging it out); always 0."""
def login(handle: int, address: str, port: int, /) -> int:
    """Connect to the controller at a dotted-decimal IPv4 address and TCP port and log in."""
def logout(handle: int, /) -> int:
    """Log out and close the connection."""
def get_login_status(handle: int, /) -> Optional[int]:
    """1 when connected, 0 when not; None for an unknown handle."""
def set_robot_event_callback(handle: int, callback: Callable[[RobotEvent], object], /) -> int:
    """Deliver the context's robot events to callback(event dict); 0, 1002 without context; TypeError if not callable."""

# ---- Global motion profile and waypoint list ----
def init_global_move_profile(handle: int, /) -> int:
    """Reset the shared motion profile to its defaults."""
def set_joint_maxacc(handle: int, acc: Joints, /) -> Optional[int]:
    """Set the six joint acceleration limits, rad/s^2."""
def set_joint_maxvelc(handle: int, velc: Joints, /) -> Optional[int]:
    """Set the six joint speed limits, rad/s (None without a log line on bad arguments)."""
def get_joint_maxacc(handle: int, /) -> Optional[list[float]]:
    """The six joint acceleration limits, rad/s^2."""
def get_joint_maxvelc(handle: int, /) -> Optional[list[float]]:
    """The six joint speed limits, rad/s."""
def set_end_max_line_acc(handle: int, acc: float, /) -> Optional[int]:
    """Set the end effector's linear acceleration limit, m/s^2."""
def set_end_max_line_velc(handle: int, velc: float, /) -> Optional[int]:
    """Set the end effector's linear speed limit, m/s."""
def set_end_max_angle_acc(handle: int, acc: float, /) -> Optional[int]:
    """Set the end effector's angular acceleration limit, rad/s^2."""
def set_end_max_angle_velc(handle: int, velc: float, /) -> Optional[int]:
    """Set the end effector's angular speed limit, rad/s."""
def get_end_max_line_acc(handle: int, /) -> Optional[float]:
    """The end effector's linear acceleration limit, m/s^2."""
def get_end_max_line_velc(handle: int, /) -> Optional[float]:
    """The end effector's linear speed limit, m/s."""
def get_end_max_angle_acc(handle: int, /) -> Optional[float]:
    """The end effector's angular acceleration limit, rad/s^2."""
def get_end_max_angle_velc(handle: int, /) -> Optional[float]:
    """The end effector's angular speed limit, rad/s."""
def remove_all_waypoint(handle: int, /) -> Optional[int]:
    """Empty the shared waypoint list used by track moves."""
def add_waypoint(handle: int, joints: Joints, /) -> Optional[int]:
    """Append the pose of six joint angles (rad) to the shared waypoint list."""
def set_blend_radius(handle: int, radius: float, /) -> Optional[int]:
    """Set the blend radius of track moves, 0 < radius <= 0.05 m (1003 otherwise)."""
def set_circular_loop_times(handle: int, times: int, /) -> Optional[int]:
    """Set how often a circular track repeats, 1-1000 (1003 otherwise)."""
def set_user_coord(handle: int, frame: Frame, /) -> Optional[int]:
    """Keep a user frame in the context for move_line_to / move_joint_to."""
def check_user_coord(handle: int, frame: Frame, /) -> Optional[int]:
    """Check that a user frame's calibration points define a frame."""
def set_base_coord(handle: int, /) -> Optional[int]:
    """Reset the context's user frame to the robot base frame."""
def set_relative_offset_on_base(handle: int, offset: Position, ori: Quaternion, /) -> Optional[int]:
    """Shift every following move by an offset (m) and rotation in the base frame."""
def set_relative_offset_on_user(handle: int, offset: Position, ori: Quaternion, frame: Frame, /) -> Optional[int]:
    """Shift every following move by an offset (m) and rotation in a user frame."""
def set_no_arrival_ahead(handle: int, /) -> Optional[int]:
    """Moves report arrival only at their target."""
def set_arrival_ahead_distance(handle: int, distance: float, /) -> Optional[int]:
    """Moves report arrival this far (m) before their target."""
def set_arrival_ahead_time(handle: int, seconds: float, /) -> Optional[int]:
    """Moves report arrival this long (s) before their target."""
def set_arrival_ahead_blend(handle: int, distance: float, /) -> Optional[int]:
    """Moves report arrival at this blend distance (m) before their target."""

# ---- Moves ----
def move_joint(handle: int, joints: Joints, block: bool = True, /) -> Optional[int]:
    """Joint move to six angles (rad); blocks until arrival unless block is False (an int flag is refused)."""
def move_line(handle: int, joints: Joints, block: bool = True, /) -> Optional[int]:
    """Linear move to the pose of six angles (rad); blocks unless block is False (an int flag is refused)."""
def move_rotate(handle: int, frame: Frame, axis: Position, angle: float, /) -> Optional[int]:
    """Rotate the tool about an axis of a user frame by an angle (rad); blocks."""
def move_track(handle: int, track_type: int, /) -> Optional[int]:
    """Move along the shared waypoint list with a track type > 0; blocks."""
def move_line_to(handle: int, track_type: int, /) -> Optional[int]:
    """Move along the shared waypoint list with any track type; blocks."""
def move_joint_to(handle: int, track_type: int, /) -> Optional[int]:
    """Move along the shared waypoint list with any track type; blocks."""
def move_follow_mode_joint_to(handle: int, joints: Joints, /) -> Optional[int]:
    """Follow-mode joint move to six angles (rad), replacing a running one."""
def move_stop(handle: int, /) -> Optional[int]:
    """Stop the running motion."""
def move_pause(handle: int, /) -> Optional[int]:
    """Pause the running motion."""
def move_continue(handle: int, /) -> Optional[int]:
    """Continue a paused motion."""

# ---- Offline tracks, CAN bus and identification ----
def clear_offline_track(handle: int, /) -> Optional[int]:
    """Empty the controller's offline track."""
def append_offline_track_waypoint(handle: int, points: Tuple[Joints, ...], /) -> Optional[int]:
    """Append joint positions (tuple of 6-tuples, rad; at most 3000) to the offline track."""
def append_offline_track_file(handle: int, path: str, /) -> Optional[int]:
    """Append the joint positions of a track file to the offline track."""
def startup_offline_track(handle: int, /) -> Optional[int]:
    """Run the offline track."""
def stop_offline_track(handle: int, /) -> Optional[int]:
    """Stop the offline track."""
def enter_tcp2canbus_mode(handle: int, /) -> Optional[int]:
    """Switch the controller to passing positions through to the CAN bus."""
def leave_tcp2canbus_mode(handle: int, /) -> Optional[int]:
    """Leave the CAN-bus pass-through mode."""
def set_waypoint_to_canbus(handle: int, joints: Joints, /) -> Optional[int]:
    """Send the pose of six joint angles (rad) to the CAN bus."""
def startup_excit_traj_track(handle: int, path: str, traj_type: int, subtype: int, /) -> Optional[int]:
    """Run an excitation trajectory file for dynamics identification (type and subtype 8-bit)."""
def get_dynidentify_results(handle: int, /) -> Optional[list[int]]:
    """The dynamics identification results."""

# ---- Kinematics and frames ----
def forward_kin(handle: int, joints: Joints, /) -> Optional[Waypoint]:
    """Pose of six joint angles (rad), computed locally."""
def inverse_kin(handle: int, reference: Joints, pos: Position, ori: Quaternion, /) -> Optional[Waypoint]:
    """Joint angles reaching a pose (m, quaternion), nearest to the reference angles (rad)."""
def base_to_user(handle: int, pos: Position, ori: Quaternion, frame: Frame, tool: ToolDesc, /) -> Optional[Pose]:
    """Flange pose in the base frame to the tool pose in a user frame."""
def user_to_base(handle: int, pos: Position, ori: Quaternion, frame: Frame, tool: ToolDesc, /) -> Optional[Pose]:
    """Tool pose in a user frame to the flange pose in the base frame."""
def base_to_base_additional_tool(handle: int, pos: Position, ori: Quaternion, tool: ToolDesc, /) -> Optional[Pose]:
    """Flange pose in the base frame to the tool pose in the base frame."""
def rpy_to_quaternion(handle: int, rpy: Position, /) -> Optional[list[float]]:
    """Roll, pitch, yaw (rad) to a quaternion [w, x, y, z]."""
def quaternion_to_rpy(handle: int, ori: Quaternion, /) -> Optional[list[float]]:
    """Quaternion (w, x, y, z) to [roll, pitch, yaw] in rad."""

# ---- Tool parameters and start-up ----
def set_tool_end_param(handle: int, tool: ToolDesc, /) -> Optional[int]:
    """Set the tool's kinematics (position m, orientation) on the controller."""
def set_tool_kinematics_param(handle: int, tool: ToolDesc, /) -> Optional[int]:
    """Set the tool's kinematics (position m, orientation) on the controller."""
def get_tool_kinematics_param(handle: int, /) -> Optional[Pose]:
    """The tool's kinematics as set on the controller."""
def set_none_tool_kinematics_param(handle: int, /) -> Optional[int]:
    """Clear the tool's kinematics (flange is the tool)."""
def set_none_tool_dynamics_param(handle: int, /) -> Optional[int]:
    """Clear the tool's dynamics (no payload)."""
def set_tool_dynamics_param(handle: int, tool: ToolDynamicsArg, /) -> Optional[int]:
    """Set the tool's payload (kg), centre of mass (m) and inertia."""
def get_tool_dynamics_param(handle: int, /) -> Optional[ToolDynamics]:
    """The tool's dynamics as set on the controller."""
def robot_startup(handle: int, collision_class: int, tool: ToolDynamicsArg, /) -> Optional[int]:
    """Power the arm up with a collision class and tool dynamics and wait for it; 0, or None on failure."""
def robot_shutdown(handle: int, /) -> Optional[int]:
    """Power the arm down and wait for it."""

# ---- Robot state and control ----
def collision_recover(handle: int, /) -> Optional[int]:
    """Recover the arm after a collision stop."""
def get_robot_state(handle: int, /) -> Optional[int]:
    """The controller's robot state number."""
def enter_reduce_mode(handle: int, /) -> Optional[int]:
    """Enter reduced mode; 0 on success, 1 on failure."""
def exit_reduce_mode(handle: int, /) -> Optional[int]:
    """Leave reduced mode; 0 on success, 1 on failure."""
def project_startup(handle: int, /) -> Optional[int]:
    """Tell the controller a project starts; 0 on success, 1 on failure."""
def project_stop(handle: int, /) -> Optional[int]:
    """Tell the controller the project stops; 0 on success, 1 on failure."""
def set_work_mode(handle: int, mode: int, /) -> Optional[int]:
    """Set the work mode: 0 real arm, 1 simulation."""
def get_work_mode(handle: int, /) -> Optional[int]:
    """The work mode: 0 real arm, 1 simulation."""
def set_collision_class(handle: int, collision_class: int, /) -> Optional[int]:
    """Set the collision sensitivity class; the class on success, None on failure."""
def is_have_real_robot(handle: int, /) -> Optional[int]:
    """1 when a real arm is attached."""
def is_online_mode(handle: int, /) -> int:
    """1 in online mode; 0 also when the read fails."""
def is_online_master_mode(handle: int, /) -> int:
    """1 in online master mode; 1 also when the read fails."""
def get_joint_status(handle: int, /) -> Optional[JointStatusDict]:
    """Current, voltage and temperature of each joint."""
def get_current_waypoint(handle: int, /) -> Optional[Waypoint]:
    """The arm's current joint angles and pose."""

# ---- I/O ----
def get_board_io_config(handle: int, io_type: int, /) -> Optional[list[IoEntry]]:
    """The board I/O of a type 0-7 (controller/user DI, DO, AI, AO) with their values."""
def set_board_io_status(handle: int, io_type: int, name: str, value: float, /) -> Optional[int]:
    """Set a named board output (digital 0/1, analog in V)."""
def get_board_io_status(handle: int, io_type: int, name: str, /) -> Optional[float]:
    """The value of a named board I/O."""
def set_tool_power_type(handle: int, power_type: int, /) -> Optional[int]:
    """Select the tool supply: 0 off, 1 12 V, 2 24 V."""
def get_tool_power_type(handle: int, /) -> Optional[int]:
    """The tool supply selector."""
def set_tool_io_type(handle: int, address: int, io_type: int, /) -> Optional[int]:
    """Make tool digital line 0-3 an input (0) or output (1)."""
def get_tool_power_voltage(handle: int, /) -> Optional[float]:
    """The tool supply voltage, V."""
def get_tool_io_status(handle: int, name: str, /) -> Optional[float]:
    """The value of a named tool I/O."""
def set_tool_do_status(handle: int, name: str, status: int, /) -> Optional[int]:
    """Set a named tool digital output low (0) or high (1)."""
