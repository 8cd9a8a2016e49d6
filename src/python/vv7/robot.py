"""Robot: one logged-in arm, with moves, state, I/O and events."""

import logging
import math
import os
import queue
import socket
import threading
import time
from types import TracebackType
from typing import (Any, Callable, Dict, List, Optional, Sequence, Set, Tuple, Type,
                    TypeVar, Union)

import verivovarov7 as _module

from . import _convert, _native
from ._io import RobotIo
from .events import AsyncEventStream, Event, EventListener, EventStream, _event_type
from .errors import REFUSAL_CODES, ArgumentError, ConnectionLost, RobotClosed, RobotError, Timeout, error_for
from .motion import STOP_DEADLINE, WAIT_SLICE, Motion
from .recording import FIELDS, Recorder, StateStream
from .servo import Servo
from .session_record import DEFAULT_FILES, DEFAULT_MAX_BYTES, SessionRecording
from .status import DeviceInfo, Diagnosis, RobotModel, StartupState
from .records import (CollisionClass, FloatSequence, JointAngles, JointStatus, Pose, RobotState,
                      TrackType, Waypoint)

_T = TypeVar("_T")
_FAILED = 10001
_BAD_PARAMETER = 10002
_NOT_CONNECTED = 10004
_NO_FREE_CONTEXT = 1001
_EVENT_THREAD_FAILED = 1004
_CONNECTION_UP = 1
_CONNECTION_RESTORING = 2
# Track kinds played with the Cartesian limits (speed m/s, acceleration m/s^2).
_CARTESIAN_TRACKS = frozenset({TrackType.ARC_CIR, TrackType.CARTESIAN_MOVEP, TrackType.CARTESIAN_CUBICSPLINE,
                               TrackType.CARTESIAN_UBSPLINEINTP, TrackType.ARC, 12, 13, 14, 101})

_log = logging.getLogger("vv7")
# Builds a Pose without a Python-level constructor call: forward() runs in a tight loop.
_new_pose: Callable[[Type[Pose], Tuple[Any, Any]], Pose] = tuple.__new__
_robots: Dict[int, "Robot"] = {}
# "address:port" of every handle used: log lines may reach Python after the robot closed.
_addresses: Dict[int, str] = {}
_init_lock = threading.Lock()


class _RobotContextFilter(logging.Filter):
    """Names the robot ("address:port #handle") and module function on each library record."""

    def filter(self, record: logging.LogRecord) -> bool:
        handle = getattr(record, "vv7_handle", None)
        if isinstance(handle, int):
            record.robot = f"{_addresses.get(handle, '?')} #{handle}"
        else:
            record.robot = None
        record.function = getattr(record, "vv7_function", None)
        return True


def ensure_initialized() -> None:
    """Starts the module's event delivery and logging (again, after an uninitialize)."""
    with _init_lock:
        library_logger = logging.getLogger("verivovarov7")
        if not any(isinstance(f, _RobotContextFilter) for f in library_logger.filters):
            library_logger.addFilter(_RobotContextFilter())
        # The library's debug lines on standard output would mix with the program's.
        _native.set_debug_output(False)
        result = _module.initialize()  # starts no second thread while one runs
        if result != 0:
            raise RobotError(result if result else _EVENT_THREAD_FAILED, "initialize")


def _ignore_event(event: object) -> None:
    """Registered in place of a closed robot's dispatcher."""


class Robot:
    """One arm, logged in. Use it as a context manager: leaving the block (also on an
    exception) stops a running move, logs out and removes the context.

    Moves take keyword arguments; `wait=True` (the default) returns once the arm
    arrived and raises MotionInterrupted when a stop or robot event ended the move.
    With `wait=False` a move returns its Motion at once. Ctrl-C during any wait stops
    the arm and re-raises KeyboardInterrupt.

    A speed or acceleration given to a joint or line move applies to that move of
    this robot only. The process-wide motion profile (what moves without them use,
    and the blend radius, speed and acceleration of tracks) is shared by every
    robot of the process."""

    def __init__(self, host: str, port: int, handle: int) -> None:
        self.host = host
        self.port = port
        self.handle = handle
        self.io = RobotIo(self)
        self._closed = False
        self._close_lock = threading.Lock()
        self._motions: Set[Motion] = set()
        self._motions_lock = threading.Lock()
        self._listeners: List[EventListener] = []
        self._tool: Optional[Pose] = None
        self._sinks: List[Callable[[Optional[Event]], None]] = []
        self._listeners_lock = threading.Lock()
        self._session_recordings: List[SessionRecording] = []

    # ---- Session ---------------------------------------------------------------
    @property
    def closed(self) -> bool:
        return self._closed

    def connected(self) -> bool:
        """True while the connection to the controller is up (False while reconnecting)."""
        return not self._closed and _native.connection_state(self.handle) == (0, _CONNECTION_UP)

    def reconnecting(self) -> bool:
        """True from a lost connection until reconnecting brought the robot back or was ended."""
        return not self._closed and _native.connection_state(self.handle) == (0, _CONNECTION_RESTORING)

    def wait_connected(self, timeout: float) -> bool:
        """Waits while the robot is reconnecting, at most `timeout` s: True once it is
        connected, False when it is not by then (or is neither connected nor
        reconnecting). For a program that would rather wait than have its calls raise
        ConnectionLost while the link is down; nothing is sent, so no move is repeated.
        ArgumentError for a negative timeout."""
        if self._closed:
            return False
        if not timeout >= 0:
            raise ArgumentError(_BAD_PARAMETER, "wait_connected", f"timeout {timeout} s is not usable")
        deadline = time.monotonic() + timeout
        while True:  # in slices, so that Ctrl-C is seen
            left = max(0.0, min(deadline - time.monotonic(), WAIT_SLICE))
            if _native.wait_connected(self.handle, int(math.ceil(left * 1000))) == 0:
                return True
            if time.monotonic() >= deadline or not self.reconnecting():
                return self.connected()

    def reconnect_attempts(self) -> List[Tuple[int, float, int]]:
        """The latest reconnecting attempts, oldest first: (number, delay before it in s,
        result code), number 1 for the first attempt after a loss."""
        code, attempts = _native.reconnect_attempts(self.handle)
        if code != 0 or attempts is None:
            raise error_for(code, "reconnect_attempts", robot=f"{self.host}:{self.port}")
        return [(number, delay_ms / 1000.0, result) for number, delay_ms, result in attempts]

    def close(self) -> None:
        """Stops a running move, logs out and removes the context (once)."""
        with self._close_lock:
            if self._closed:
                return
            self._closed = True
        try:
            with self._motions_lock:
                running = list(self._motions)
            if running:
                _module.move_stop(self.handle)
                for motion in running:
                    motion._wait_ended(time.monotonic() + STOP_DEADLINE)
            for recording in list(self._session_recordings):
                recording.stop()  # while the context lives: its final counters stay readable
            _module.set_robot_event_callback(self.handle, _ignore_event)
            _module.logout(self.handle)
        finally:
            _module.destory_context(self.handle)
            _robots.pop(self.handle, None)
            with self._listeners_lock:
                sinks = list(self._sinks)
            for sink in sinks:
                sink(None)

    def __enter__(self) -> "Robot":
        return self

    def __exit__(self, kind: Optional[Type[BaseException]], error: Optional[BaseException],
                 trace: Optional[TracebackType]) -> None:
        self.close()

    def __repr__(self) -> str:
        return f"<Robot {self.host}:{self.port} handle={self.handle}{' closed' if self._closed else ''}>"

    # ---- Results -----------------------------------------------------------------
    @property
    def address(self) -> str:
        """"host:port" of the controller."""
        return f"{self.host}:{self.port}"

    def _ensure_open(self, function: str) -> None:
        if self._closed:
            raise RobotClosed(_NOT_CONNECTED, function, f"the robot was closed (handle {self.handle})",
                              robot=self.address)

    def _failure(self, function: str) -> RobotError:
        """The error of a call that gave None: a closed robot, a lost connection, or a plain failure."""
        self._ensure_open(function)
        if _module.get_login_status(self.handle) != 1:
            return ConnectionLost(_NOT_CONNECTED, function, robot=self.address)
        return RobotError(_FAILED, function, robot=self.address)

    def _check(self, result: Optional[int], function: str) -> None:
        if result is None:
            raise self._failure(function)
        if result != 0:
            raise self._error(result, function)

    def _error(self, code: int, function: str) -> RobotError:
        """The exception of a result code, with the controller's reason when it refused."""
        self._ensure_open(function)
        reason = _native.last_refusal(self.handle) if code in REFUSAL_CODES else ""
        return error_for(code, function, reason=reason, robot=self.address)

    def _value(self, value: Optional[_T], function: str) -> _T:
        if value is None:
            raise self._failure(function)
        return value

    def _outcome(self, outcome: Tuple[int, Optional[_T]], function: str) -> _T:
        """The value of a (result code, value) pair of the native path, or its error."""
        self._ensure_open(function)
        code, value = outcome
        if code != 0 or value is None:
            raise self._error(code or _FAILED, function)
        return value

    # ---- Control -----------------------------------------------------------------
    def startup(self, collision_class: int = CollisionClass.CLASS_6, *, payload: float = 0.0,
                center_of_mass: FloatSequence = (0.0, 0.0, 0.0),
                inertia: FloatSequence = (0.0, 0.0, 0.0, 0.0, 0.0, 0.0)) -> None:
        """Powers the arm up and waits until it is ready (Ctrl-C returns at once).

        collision_class 1 (least sensitive) to 10; payload in kg (>= 0) with its
        centre of mass (m, flange frame) and inertia."""
        self._ensure_open("robot_startup")
        if isinstance(collision_class, bool) or not isinstance(collision_class, int) or \
                not CollisionClass.CLASS_1 <= collision_class <= CollisionClass.CLASS_10:
            raise ArgumentError(_BAD_PARAMETER, "robot_startup",
                                f"collision_class takes 1 to 10, not {collision_class!r}", robot=self.address)
        tool = self._tool_dynamics(payload, center_of_mass, inertia, "robot_startup")
        result = _module.robot_startup(self.handle, int(collision_class), tool)
        self._check(result, "robot_startup")

    def _tool_dynamics(self, payload: float, center_of_mass: FloatSequence, inertia: FloatSequence,
                       function: str) -> _module.ToolDynamicsArg:
        mass = _convert.number(payload, "payload", function)
        if mass < 0.0:
            raise ArgumentError(_BAD_PARAMETER, function, f"payload takes 0 kg or more, not {mass}",
                                robot=self.address)
        return {"payload": mass,
                "position": list(_convert.floats(center_of_mass, 3, "center_of_mass", function)),
                "inertia": _convert.floats(inertia, 6, "inertia", function)}

    def collision_recover(self) -> None:
        """Lets the arm move again after a collision stopped it."""
        self._check(_module.collision_recover(self.handle), "collision_recover")

    @property
    def tool(self) -> Optional[Pose]:
        """The tool's pose on the flange set by set_tool (None: the bare flange)."""
        return self._tool

    def set_tool(self, pose: Any = None, *, payload: float = 0.0,
                 center_of_mass: FloatSequence = (0.0, 0.0, 0.0),
                 inertia: FloatSequence = (0.0, 0.0, 0.0, 0.0, 0.0, 0.0)) -> None:
        """Sets this robot's tool: its pose on the flange ((x, y, z) m, (w, x, y, z); None for
        the bare flange), which move_to, move_by and pose() then use, and its load, which the
        controller is told (payload in kg, centre of mass in m, inertia)."""
        tool_pose = _convert.pose(pose, "set_tool") if pose is not None else None
        dynamics = self._tool_dynamics(payload, center_of_mass, inertia, "set_tool_dynamics_param")
        self._check(_module.set_tool_dynamics_param(self.handle, dynamics), "set_tool_dynamics_param")
        self._tool = tool_pose

    def pose(self) -> Pose:
        """Where the tool set by set_tool is now, in the base frame (the flange without one)."""
        flange = self.waypoint().pose
        if self._tool is None:
            return flange
        moved = _convert.q_rotate(flange.ori, self._tool.pos)
        return Pose((flange.pos[0] + moved[0], flange.pos[1] + moved[1], flange.pos[2] + moved[2]),
                    _convert.q_multiply(flange.ori, self._tool.ori))

    def shutdown(self) -> None:
        """Powers the arm down and waits for it."""
        self._check(_module.robot_shutdown(self.handle), "robot_shutdown")

    def stop(self) -> None:
        """Stops the running move."""
        self._check(_module.move_stop(self.handle), "move_stop")

    def pause(self) -> None:
        """Pauses the running move."""
        self._check(_module.move_pause(self.handle), "move_pause")

    def resume(self) -> None:
        """Continues a paused move."""
        self._check(_module.move_continue(self.handle), "move_continue")

    def _send_stop(self) -> None:
        _module.move_stop(self.handle)

    # ---- Moves -------------------------------------------------------------------
    def move_joint(self, joints: FloatSequence, *, speed: Optional[float] = None,
                   acceleration: Optional[float] = None, wait: bool = True,
                   timeout: Optional[float] = None) -> Motion:
        """Joint move to six angles (rad); speed in rad/s and acceleration in rad/s^2 for every joint,
        for this move only (default: the process-wide profile)."""
        target = _convert.joints(joints, "move_joint")
        if speed is None and acceleration is None:
            return self._move("move_joint", lambda: _module.move_joint(self.handle, target, True), wait, timeout)
        speeds = self._per_move(speed, "speed", lambda: _module.get_joint_maxvelc(self.handle))
        accelerations = self._per_move(acceleration, "acceleration", lambda: _module.get_joint_maxacc(self.handle))
        return self._move("move_joint", lambda: _native.move_joint_profiled(
            self.handle, target, speeds, accelerations, True), wait, timeout)

    def move_line(self, joints: FloatSequence, *, speed: Optional[float] = None,
                  acceleration: Optional[float] = None, wait: bool = True,
                  timeout: Optional[float] = None) -> Motion:
        """Straight-line move to the pose of six angles (rad); speed in m/s, acceleration in m/s^2,
        for this move only (default: the process-wide profile)."""
        target = _convert.joints(joints, "move_line")
        if speed is None and acceleration is None:
            return self._move("move_line", lambda: _module.move_line(self.handle, target, True), wait, timeout)
        speeds = self._per_move(speed, "speed", lambda: [_module.get_end_max_line_velc(self.handle)])
        accelerations = self._per_move(acceleration, "acceleration",
                                       lambda: [_module.get_end_max_line_acc(self.handle)])
        return self._move("move_line", lambda: _native.move_line_profiled(
            self.handle, target, speeds, accelerations, True), wait, timeout)

    def _per_move(self, value: Optional[float], name: str,
                  shared: Callable[[], Optional[Sequence[Optional[float]]]]) -> Tuple[float, ...]:
        """Six limits of one move: `value` for every joint, or the process-wide ones
        (a line's one limit repeated)."""
        if value is not None:
            return (_convert.number(value, name, "move"),) * 6
        current = shared()
        limits = [float(v) for v in current or [] if v is not None]
        if not limits:
            raise self._failure(f"the process-wide {name}")
        return tuple(limits + [limits[0]] * (6 - len(limits)))

    def move_track(self, waypoints: Sequence[FloatSequence], *, track_type: int = TrackType.CARTESIAN_MOVEP,
                   blend_radius: Optional[float] = None, speed: Optional[float] = None,
                   acceleration: Optional[float] = None, wait: bool = True,
                   timeout: Optional[float] = None) -> Motion:
        """Track move through joint positions (rad); blend radius in m (0 < r <= 0.05).

        Speed and acceleration are in m/s and m/s^2 for Cartesian tracks, rad/s and
        rad/s^2 for every joint on joint tracks. Without any of speed, acceleration and
        blend radius the track plays with the process-wide profile; with one of them
        it plays with a profile of its own (what is not given taken from the
        process-wide one), for this move only: the process-wide profile and
        waypoint list are not changed."""
        points = [_convert.joints(point, "add_waypoint", f"waypoint {n}") for n, point in enumerate(waypoints)]
        kind = int(track_type)
        if speed is None and acceleration is None and blend_radius is None:
            self._check(_module.remove_all_waypoint(self.handle), "remove_all_waypoint")
            for point in points:
                self._check(_module.add_waypoint(self.handle, point), "add_waypoint")
            return self._move("move_track", lambda: _module.move_track(self.handle, kind), wait, timeout)
        if kind in _CARTESIAN_TRACKS:
            speeds = self._per_move(speed, "speed", lambda: [_module.get_end_max_line_velc(self.handle)])
            accelerations = self._per_move(acceleration, "acceleration",
                                           lambda: [_module.get_end_max_line_acc(self.handle)])
        else:
            speeds = self._per_move(speed, "speed", lambda: _module.get_joint_maxvelc(self.handle))
            accelerations = self._per_move(acceleration, "acceleration",
                                           lambda: _module.get_joint_maxacc(self.handle))
        # NaN: the process-wide blend radius, read by the library, not changed.
        radius = math.nan if blend_radius is None else _convert.number(blend_radius, "blend_radius", "move_track")
        return self._move("move_track", lambda: _native.move_track_profiled(
            self.handle, points, kind, speeds, accelerations, radius, True), wait, timeout)

    def move_to(self, pose: Any, *, tool: Optional[Any] = None, frame: Optional[_module.Frame] = None,
                linear: bool = True, near: Optional[FloatSequence] = None, speed: Optional[float] = None,
                acceleration: Optional[float] = None, wait: bool = True,
                timeout: Optional[float] = None) -> Motion:
        """Moves the tool to a pose ((x, y, z) m, (w, x, y, z)), in the base frame or a user frame.

        `tool` is the tool's pose on the flange (default: the one of set_tool); `linear` chooses a
        straight line over a joint move."""
        joints = self._joints_for(_convert.pose(pose, "move_to"), tool if tool is not None else self._tool,
                                  frame, near)
        if linear:
            return self.move_line(joints, speed=speed, acceleration=acceleration, wait=wait, timeout=timeout)
        return self.move_joint(joints, speed=speed, acceleration=acceleration, wait=wait, timeout=timeout)

    def move_by(self, offset: FloatSequence, *, tool: Optional[Any] = None,
                frame: Optional[_module.Frame] = None, linear: bool = True, speed: Optional[float] = None,
                acceleration: Optional[float] = None, wait: bool = True,
                timeout: Optional[float] = None) -> Motion:
        """Moves the tool by an offset (x, y, z) in m, along the base frame's or a user frame's axes."""
        dx, dy, dz = _convert.vector3(offset, "move_by", "offset")
        here = self.waypoint()
        tool_pose = _convert.pose(tool, "move_by") if tool is not None else self._tool
        current = here.pose
        if tool_pose is not None:  # where the tool is now
            moved = _convert.q_rotate(current.ori, tool_pose.pos)
            current = Pose((current.pos[0] + moved[0], current.pos[1] + moved[1], current.pos[2] + moved[2]),
                           _convert.q_multiply(current.ori, tool_pose.ori))
        if frame is not None:
            current = self._pose_in_frame(here.pose, frame, tool_pose)
        target = Pose((current.pos[0] + dx, current.pos[1] + dy, current.pos[2] + dz), current.ori)
        joints = self._joints_for(target, tool_pose, frame, here.joints)
        if linear:
            return self.move_line(joints, speed=speed, acceleration=acceleration, wait=wait, timeout=timeout)
        return self.move_joint(joints, speed=speed, acceleration=acceleration, wait=wait, timeout=timeout)

    def _move(self, function: str, call: Callable[[], Optional[int]], wait: bool,
              timeout: Optional[float]) -> Motion:
        self._ensure_open(function)
        motion = Motion(self, function, call)
        with self._motions_lock:
            self._motions.add(motion)
        if wait and timeout is None:
            motion._run()  # on this thread: the module itself stops the arm on Ctrl-C
            motion.wait()
            return motion
        motion._start()
        if wait:
            try:
                motion.wait(timeout)
            except Timeout:
                motion.cancel()
                raise
        return motion

    def _motion_ended(self, motion: Motion) -> None:
        with self._motions_lock:
            self._motions.discard(motion)

    def _joint_profile(self, speed: Optional[float], acceleration: Optional[float]) -> None:
        if speed is not None:
            self._check(_module.set_joint_maxvelc(self.handle, (float(speed),) * 6), "set_joint_maxvelc")
        if acceleration is not None:
            self._check(_module.set_joint_maxacc(self.handle, (float(acceleration),) * 6), "set_joint_maxacc")

    def _line_profile(self, speed: Optional[float], acceleration: Optional[float]) -> None:
        if speed is not None:
            self._check(_module.set_end_max_line_velc(self.handle, float(speed)), "set_end_max_line_velc")
        if acceleration is not None:
            self._check(_module.set_end_max_line_acc(self.handle, float(acceleration)), "set_end_max_line_acc")

    def _joints_for(self, target: Pose, tool: Optional[Any], frame: Optional[_module.Frame],
                    near: Optional[FloatSequence]) -> JointAngles:
        tool_pose = _convert.pose(tool, "move_to") if tool is not None else None
        if frame is not None:
            result = _module.user_to_base(self.handle, target.pos, target.ori, frame, _convert.tool_dict(tool_pose))
            flange = _convert.pose_of(self._value(result, "user_to_base"))
        elif tool_pose is not None:
            flange = _convert.flange_pose(target, tool_pose)
        else:
            flange = target
        return self.inverse(flange, near=near)

    def _pose_in_frame(self, flange: Pose, frame: _module.Frame, tool: Optional[Pose]) -> Pose:
        result = _module.base_to_user(self.handle, flange.pos, flange.ori, frame, _convert.tool_dict(tool))
        return _convert.pose_of(self._value(result, "base_to_user"))

    # ---- Streaming -----------------------------------------------------------------
    def servo(self, rate: float = 250.0, mode: str = "follow", *, fill: int = 10, speed: Optional[float] = None,
              acceleration: Optional[float] = None) -> Servo:
        """A paced stream of targets at `rate` Hz, "follow" or "buffered" (vv7.servo); use it
        in a with block. `speed` (rad/s) and `acceleration` (rad/s^2) set the joint profile."""
        return Servo(self, rate, mode, fill=fill, speed=speed, acceleration=acceleration)

    def state_stream(self, rate: Optional[float] = None, *, currents: bool = True) -> StateStream:
        """Snapshots of the arm (vv7.recording.StateSnapshot), one per waypoint push (at most
        `rate` a second when given), until the robot is closed."""
        return StateStream(self, rate, currents=currents)

    def record(self, path: str, *, fields: Sequence[str] = FIELDS, rate: Optional[float] = None,
               flush_every: float = 0.2) -> Recorder:
        """A recorder of snapshots to a CSV file (vv7.recording), one row per waypoint push
        (at most `rate` a second when given); use it in a with block or call start() and stop()."""
        return Recorder(self, path, fields=fields, rate=rate, flush_every=flush_every)

    def record_session(self, path: Union[str, "os.PathLike[str]"], max_bytes: int = DEFAULT_MAX_BYTES,
                       files: int = DEFAULT_FILES) -> SessionRecording:
        """Starts recording everything this robot's connection sends and receives into
        `path` (vv7.session_record): at most `files` files of at most `max_bytes` bytes
        each (PATH, PATH.1, ...). Returns the running recording; leaving its with block
        (also on an exception), stop() or closing the robot ends it. Raises ArgumentError
        for bounds the library refuses (max_bytes below 4096, more than 1000 files),
        RobotError 10001 while a recording of this robot runs and 1005 when the file
        cannot be created."""
        recording = SessionRecording(self, path, max_bytes=max_bytes, files=files)
        self._session_recordings = [r for r in self._session_recordings if r._final is None] + [recording]
        return recording

    # ---- State and kinematics ------------------------------------------------------
    def joints(self) -> JointAngles:
        """The arm's six joint angles now (rad)."""
        return self.waypoint().joints

    def waypoint(self) -> Waypoint:
        """The arm's joint angles and flange pose now."""
        self._ensure_open("get_current_waypoint")
        result = _native.current_waypoint(self.handle)
        return _convert.waypoint_of(self._outcome(result, "get_current_waypoint"))

    def joint_status(self) -> Tuple[JointStatus, ...]:
        """Current, voltage and temperature of the six joints."""
        self._ensure_open("get_joint_status")
        result = self._outcome(_native.joint_status(self.handle), "get_joint_status")
        rows: Dict[str, Any] = dict(result)
        return tuple(JointStatus(int(rows[f"joint{n}"]["current"]), float(rows[f"joint{n}"]["voltage"]),
                                 float(rows[f"joint{n}"]["temperature"])) for n in range(1, 7))

    def state(self) -> Union[RobotState, int]:
        """The controller's robot state."""
        self._ensure_open("get_robot_state")
        number = self._outcome(_native.robot_state(self.handle), "get_robot_state")
        try:
            return RobotState(number)
        except ValueError:
            return number

    def model(self) -> RobotModel:
        """The arm's type and link lengths (m). Only the log-in reply carries them, so
        this logs in once more on a short session of its own (this robot's connection
        is untouched); raises as connect() does when that log-in fails."""
        self._ensure_open("login")
        code, raw = _native.robot_model(_resolve(self.host, self.port), self.port)
        if code != 0 or raw is None:
            raise error_for(code or _FAILED, "login", robot=self.address)
        return RobotModel.of(raw)

    def device_info(self) -> DeviceInfo:
        """The controller's device information: revision, manufacturer, joint versions."""
        return DeviceInfo.of(self._outcome(_native.device_info(self.handle), "get_device_info"))

    def diagnosis(self) -> Diagnosis:
        """The controller's diagnosis record now (power, temperatures, faults, stream buffer)."""
        return Diagnosis.of(self._outcome(_native.diagnosis(self.handle), "get_diagnosis_info"))

    def startup_state(self) -> StartupState:
        """Whether the arm is powered and its brakes released, from the diagnosis."""
        return StartupState.of(self.diagnosis())

    def forward(self, joints: FloatSequence) -> Pose:
        """The flange pose of six joint angles (rad), computed locally."""
        # The module checks the six numbers itself; only a refusal takes the slow path
        # that says what was wrong.
        result = _module.forward_kin(self.handle, joints)  # type: ignore[arg-type]
        if result is None:
            self._ensure_open("forward_kin")
            _convert.joints(joints, "forward_kin")
            raise error_for(10011, "forward_kin", robot=self.address)
        return _new_pose(Pose, (tuple(result["pos"]), tuple(result["ori"])))

    def inverse(self, pose: Any, *, near: Optional[FloatSequence] = None) -> JointAngles:
        """Joint angles (rad) putting the flange at a pose, nearest to `near` (default: now)."""
        target = _convert.pose(pose, "inverse_kin")
        reference = _convert.joints(near, "inverse_kin", "near") if near is not None else self.joints()
        result = _module.inverse_kin(self.handle, reference, target.pos, target.ori)
        if result is None:
            self._ensure_open("inverse_kin")
            raise error_for(10012, "inverse_kin", robot=self.address)
        return _convert.waypoint_of(result).joints

    # ---- Events --------------------------------------------------------------------
    def on_event(self, listener: EventListener) -> EventListener:
        """Calls listener(event) for each robot event (on the module's event thread).
        Also usable as a decorator."""
        with self._listeners_lock:
            self._listeners.append(listener)
        return listener

    def remove_listener(self, listener: EventListener) -> None:
        """Stops calling a listener added with on_event (nothing when it is not one)."""
        with self._listeners_lock:
            if listener in self._listeners:
                self._listeners.remove(listener)

    def events(self, timeout: Optional[float] = None) -> "EventStream":
        """The robot's events from this call on, as an iterator that ends when the robot
        is closed or no event came for `timeout` seconds. Ctrl-C ends the wait.
        Close it (or use it in a with block) to stop collecting."""
        return EventStream(self, timeout)

    def wait_event(self, type: int, timeout: Optional[float] = None) -> Event:
        """Waits for the next event of a type; Timeout when none came in time."""
        inbox: "queue.Queue[Optional[Event]]" = queue.Queue()
        self._add_sink(inbox.put)
        deadline = None if timeout is None else time.monotonic() + timeout
        try:
            while True:
                event = self._next_from(inbox, deadline)
                if event is None:
                    raise Timeout(10007, "wait_event", f"no event of type {int(type)} within {timeout} s")
                if event.type == type:
                    return event
        finally:
            self._remove_sink(inbox.put)

    def aevents(self) -> "AsyncEventStream":
        """The robot's events from this call on, as an async iterator that ends when the
        robot is closed. Call it in the event loop that reads it; close it (or use it
        in an async with block) to stop collecting."""
        return AsyncEventStream(self)

    def _next_from(self, inbox: "queue.Queue[Optional[Event]]", deadline: Optional[float]) -> Optional[Event]:
        while not self._closed:
            remaining = WAIT_SLICE if deadline is None else min(WAIT_SLICE, deadline - time.monotonic())
            if remaining <= 0:
                return None
            try:
                return inbox.get(timeout=remaining)
            except queue.Empty:
                continue
        return None

    def _add_sink(self, sink: Callable[[Optional[Event]], None]) -> None:
        with self._listeners_lock:
            self._sinks.append(sink)

    def _remove_sink(self, sink: Callable[[Optional[Event]], None]) -> None:
        with self._listeners_lock:
            if sink in self._sinks:
                self._sinks.remove(sink)

    def _dispatch(self, raw: _module.RobotEvent) -> None:
        event = Event(_event_type(int(raw["type"])), int(raw["code"]), str(raw["content"]), self)
        with self._listeners_lock:
            sinks = list(self._sinks)
            listeners = list(self._listeners)
        for sink in sinks:
            sink(event)
        for listener in listeners:
            try:
                listener(event)
            except Exception:  # a listener's fault must not stop the others
                _log.exception("event listener %r failed", listener)


def _resolve(host: str, port: int) -> str:
    """The IPv4 address of a host name or dotted address (the library takes only those)."""
    try:
        return str(socket.getaddrinfo(host, port, socket.AF_INET, socket.SOCK_STREAM)[0][4][0])
    except (OSError, UnicodeError) as error:
        raise ConnectionLost(10003, "login", f"cannot resolve host {host!r}: {error}",
                             robot=f"{host}:{port}") from None
