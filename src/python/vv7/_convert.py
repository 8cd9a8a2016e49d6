"""Argument checks and conversions between vv7's records and the module's values."""

import math
from typing import Any, Mapping, Optional, Tuple, cast

from verivovarov7 import ToolDesc

from .errors import ArgumentError, ArgumentTypeError
from .records import FloatSequence, JointAngles, Pose, Quaternion, Vector3, Waypoint

_BAD_PARAMETER = 10002


def floats(values: FloatSequence, count: int, what: str, function: str) -> Tuple[float, ...]:
    """`count` floats from a tuple, list or numpy array, or ArgumentError."""
    try:
        length = len(values)
    except TypeError:
        raise ArgumentTypeError(_BAD_PARAMETER, function,
                                f"{what} must be a sequence of {count} numbers, not {type(values).__name__}") from None
    if length != count:
        raise ArgumentError(_BAD_PARAMETER, function, f"{what} needs {count} values, got {length}")
    if isinstance(values, (str, bytes)) or any(isinstance(value, (str, bytes)) for value in values):
        raise ArgumentTypeError(_BAD_PARAMETER, function, f"{what} must hold {count} numbers, not text")
    try:
        result = tuple(float(value) for value in values)
    except (TypeError, ValueError):
        raise ArgumentTypeError(_BAD_PARAMETER, function, f"{what} must hold {count} numbers") from None
    if not all(math.isfinite(value) for value in result):
        raise ArgumentError(_BAD_PARAMETER, function, f"{what} must be finite")
    return result


def number(value: Any, what: str, function: str) -> float:
    """One finite number (not text), or ArgumentError."""
    if isinstance(value, (str, bytes)):
        raise ArgumentTypeError(_BAD_PARAMETER, function, f"{what} must be a number, not text")
    try:
        result = float(value)
    except (TypeError, ValueError):
        raise ArgumentTypeError(_BAD_PARAMETER, function,
                                f"{what} must be a number, not {type(value).__name__}") from None
    if not math.isfinite(result):
        raise ArgumentError(_BAD_PARAMETER, function, f"{what} must be finite")
    return result


def joints(values: FloatSequence, function: str, what: str = "joints") -> JointAngles:
    # Moves and kinematics run in tight loops: a tuple of six finite numbers passes as it is.
    if type(values) is tuple and len(values) == 6:
        try:
            if math.isfinite(sum(values)):
                return cast(JointAngles, values)
        except TypeError:
            pass
    j = floats(values, 6, what, function)
    return (j[0], j[1], j[2], j[3], j[4], j[5])


def vector3(values: FloatSequence, function: str, what: str) -> Vector3:
    v = floats(values, 3, what, function)
    return (v[0], v[1], v[2])


def quaternion(values: FloatSequence, function: str, what: str = "orientation") -> Quaternion:
    q = floats(values, 4, what, function)
    return (q[0], q[1], q[2], q[3])


def pose(value: Any, function: str) -> Pose:
    """A Pose from a Pose, a (pos, ori) pair or a {"pos", "ori"} mapping."""
    if isinstance(value, Mapping):
        return Pose(vector3(value["pos"], function, "position"), quaternion(value["ori"], function))
    try:
        position, orientation = value
    except (TypeError, ValueError):
        raise ArgumentTypeError(_BAD_PARAMETER, function, "a pose is (position, orientation)") from None
    return Pose(vector3(position, function, "position"), quaternion(orientation, function))


def pose_of(result: Mapping[str, Any]) -> Pose:
    p, o = result["pos"], result["ori"]
    return Pose((p[0], p[1], p[2]), (o[0], o[1], o[2], o[3]))


def waypoint_of(result: Mapping[str, Any]) -> Waypoint:
    j = result["joint"]
    return Waypoint((j[0], j[1], j[2], j[3], j[4], j[5]), pose_of(result))


def tool_dict(tool: Optional[Pose]) -> ToolDesc:
    if tool is None:
        return {"pos": [0.0, 0.0, 0.0], "ori": [1.0, 0.0, 0.0, 0.0]}
    return {"pos": list(tool.pos), "ori": list(tool.ori)}


# ---- Quaternion arithmetic (w, x, y, z) -------------------------------------------

def q_multiply(a: Quaternion, b: Quaternion) -> Quaternion:
    aw, ax, ay, az = a
    bw, bx, by, bz = b
    return (aw * bw - ax * bx - ay * by - az * bz,
            aw * bx + ax * bw + ay * bz - az * by,
            aw * by - ax * bz + ay * bw + az * bx,
            aw * bz + ax * by - ay * bx + az * bw)


def q_conjugate(q: Quaternion) -> Quaternion:
    return (q[0], -q[1], -q[2], -q[3])


def q_rotate(q: Quaternion, v: Vector3) -> Vector3:
    r = q_multiply(q_multiply(q, (0.0, v[0], v[1], v[2])), q_conjugate(q))
    return (r[1], r[2], r[3])


def flange_pose(tool_pose: Pose, tool: Pose) -> Pose:
    """The flange pose that puts a tool (offset in the flange frame) at `tool_pose`."""
    ori = q_multiply(tool_pose.ori, q_conjugate(tool.ori))
    offset = q_rotate(ori, tool.pos)
    pos = tool_pose.pos
    return Pose((pos[0] - offset[0], pos[1] - offset[1], pos[2] - offset[2]), ori)
