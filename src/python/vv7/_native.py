"""The private native path of vv7: result codes where the public module's answer
is None, and the controller's refusal text.

The functions live in the module `_native_results`, which is compiled into the
same file as `verivovarov7` (so that both reach the one context table); it is
loaded from that file here. Each returns (result code, value), the value None
unless the code is 0."""

import importlib.machinery
import importlib.util
from typing import Any, Dict, List, Optional, Sequence, Tuple

import verivovarov7 as _module


def _load() -> Any:
    name = "vv7._native_results"
    loader = importlib.machinery.ExtensionFileLoader(name, str(_module.__file__))
    found = importlib.util.spec_from_loader(name, loader)
    assert found is not None
    native = importlib.util.module_from_spec(found)
    loader.exec_module(native)
    return native


_ext: Any = _load()


def last_refusal(handle: int) -> str:
    """The controller's text in its latest reply that refused a call of the robot ("" when none)."""
    code, text = _ext.last_refusal(handle)
    return str(text) if code == 0 else ""


def robot_state(handle: int) -> Tuple[int, Optional[int]]:
    code, state = _ext.robot_state(handle)
    return int(code), state


def current_waypoint(handle: int) -> Tuple[int, Optional[Dict[str, List[float]]]]:
    code, waypoint = _ext.current_waypoint(handle)
    return int(code), waypoint


def joint_status(handle: int) -> Tuple[int, Optional[Dict[str, Dict[str, Any]]]]:
    code, status = _ext.joint_status(handle)
    return int(code), status


def board_io_status(handle: int, io_type: int, name: str) -> Tuple[int, Optional[float]]:
    code, value = _ext.board_io_status(handle, io_type, name)
    return int(code), value


def board_io_config(handle: int, io_type: int) -> Tuple[int, Optional[List[Dict[str, Any]]]]:
    code, entries = _ext.board_io_config(handle, io_type)
    return int(code), entries


def tool_io_status(handle: int, name: str) -> Tuple[int, Optional[float]]:
    code, value = _ext.tool_io_status(handle, name)
    return int(code), value


def tool_power_type(handle: int) -> Tuple[int, Optional[int]]:
    code, selector = _ext.tool_power_type(handle)
    return int(code), selector


def tool_power_voltage(handle: int) -> Tuple[int, Optional[float]]:
    code, voltage = _ext.tool_power_voltage(handle)
    return int(code), voltage


def move_joint_profiled(handle: int, joints: Tuple[float, ...], speeds: Tuple[float, ...],
                        accelerations: Tuple[float, ...], wait: bool) -> int:
    """A joint move with limits of its own (rad/s, rad/s^2 per joint); the result code."""
    return int(_ext.move_joint_profiled(handle, joints, speeds, accelerations, wait))


def move_line_profiled(handle: int, joints: Tuple[float, ...], speeds: Tuple[float, ...],
                       accelerations: Tuple[float, ...], wait: bool) -> int:
    """A line move with limits of its own (m/s, m/s^2 in element 0); the result code."""
    return int(_ext.move_line_profiled(handle, joints, speeds, accelerations, wait))


def move_track_profiled(handle: int, waypoints: Sequence[Tuple[float, ...]], track_type: int,
                        speeds: Tuple[float, ...], accelerations: Tuple[float, ...], blend_radius: float,
                        wait: bool) -> int:
    """A track move through its own waypoints (rad) with limits of its own (as a joint move's;
    element 0, m/s and m/s^2, for Cartesian tracks) and blend radius (m, NaN: the process-wide one);
    the result code."""
    return int(_ext.move_track_profiled(handle, list(waypoints), track_type, speeds, accelerations,
                                        blend_radius, wait))


def set_debug_output(enable: bool) -> None:
    """The library's debug lines on standard output on or off (process-wide)."""
    _ext.set_debug_output(enable)


def device_info(handle: int) -> Tuple[int, Optional[Dict[str, Any]]]:
    code, info = _ext.device_info(handle)
    return int(code), info


def diagnosis(handle: int) -> Tuple[int, Optional[Dict[str, Any]]]:
    code, record = _ext.diagnosis(handle)
    return int(code), record


def robot_model(address: str, port: int) -> Tuple[int, Optional[Dict[str, Any]]]:
    """The type and link lengths of the log-in reply, from a short session of its own."""
    code, model = _ext.robot_model(address, port)
    return int(code), model


# A push as push_take hands it: (kind, receive time on time.monotonic()'s clock, values).
Push = Tuple[int, float, Tuple[float, ...]]
PUSH_WAYPOINT, PUSH_JOINT_STATUS, PUSH_END_SPEED = 0, 1, 2


def push_subscribe(handle: int, capacity: int) -> Tuple[int, Optional[int]]:
    """Queues the robot's waypoint, joint-status and end-speed pushes (at most `capacity`,
    the oldest dropped beyond); (code, subscription)."""
    code, subscription = _ext.push_subscribe(handle, capacity)
    return int(code), subscription


def push_take(subscription: int, timeout: float) -> Tuple[List[Push], int, int]:
    """The queued pushes, after waiting at most `timeout` s for one; also the pushes
    received and dropped since subscribing."""
    pushes, received, dropped = _ext.push_take(subscription, timeout)
    return pushes, int(received), int(dropped)


def push_unsubscribe(subscription: int) -> int:
    return int(_ext.push_unsubscribe(subscription))


def set_reconnect(handle: int, enable: bool, first_delay_ms: int, growth: float, max_delay_ms: int) -> int:
    """Reconnecting of the robot on or off, with its back-off; the result code."""
    return int(_ext.set_reconnect(handle, enable, first_delay_ms, growth, max_delay_ms))


def connection_state(handle: int) -> Tuple[int, Optional[int]]:
    """(code, 0 down / 1 up / 2 reconnecting)."""
    code, state = _ext.connection_state(handle)
    return int(code), state


def wait_connected(handle: int, timeout_ms: int) -> int:
    """Waits while reconnecting, at most timeout_ms: 0 once connected, else 10004 (the
    interpreter lock is released meanwhile)."""
    return int(_ext.wait_connected(handle, timeout_ms))


def reconnect_attempts(handle: int) -> Tuple[int, Optional[List[Tuple[int, int, int]]]]:
    """(code, [(attempt number, delay before it in ms, result code), ...]), oldest first."""
    code, attempts = _ext.reconnect_attempts(handle)
    return int(code), attempts


# (recording, frames, bytes, dropped, files_rotated, write_failures)
SessionRecordCounters = Tuple[bool, int, int, int, int, int]


def session_record_start(handle: int, path: str, max_file_bytes: int, max_files: int) -> int:
    """Starts recording everything the robot's connection sends and receives into `path`; the result code."""
    return int(_ext.session_record_start(handle, path, max_file_bytes, max_files))


def session_record_stop(handle: int) -> int:
    """Ends the robot's recording once what is queued is written; the result code."""
    return int(_ext.session_record_stop(handle))


def session_record_stats(handle: int) -> Tuple[int, Optional[SessionRecordCounters]]:
    code, counters = _ext.session_record_stats(handle)
    if code != 0:
        return int(code), None
    recording, frames, written, dropped, rotated, failures = counters
    return int(code), (bool(recording), int(frames), int(written), int(dropped), int(rotated), int(failures))


def decode_received_frame(code: int, payload: bytes) -> Optional[Dict[str, Any]]:
    """A frame of command `code` that the controller sent, decoded by the library's codec
    (see vv7.session_file.Record.decode); None when the payload does not decode."""
    decoded: Optional[Dict[str, Any]] = _ext.decode_received_frame(code, payload)
    return decoded


def command_names() -> Dict[int, str]:
    """{code: name} of the library's command table."""
    return {int(code): str(name) for code, name in _ext.command_names().items()}
