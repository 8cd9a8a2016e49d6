"""Records and enumerations of vv7: plain named tuples and IntEnums."""

import enum
from typing import Any, Iterator, NamedTuple, Protocol, Sequence, Tuple, Union

Vector3 = Tuple[float, float, float]
Quaternion = Tuple[float, float, float, float]
JointAngles = Tuple[float, float, float, float, float, float]


class FloatArray(Protocol):
    """What vv7 needs of an array of floats (a numpy array has it; text does not)."""

    def __len__(self) -> int: ...

    def __iter__(self) -> Iterator[Any]: ...

    def __array__(self) -> Any: ...


# Floats by index: a tuple, a list or a numpy array.
FloatSequence = Union[Sequence[float], FloatArray]


class Pose(NamedTuple):
    """A pose: position (x, y, z) in metres and orientation quaternion (w, x, y, z)."""

    pos: Vector3
    ori: Quaternion


class Waypoint(NamedTuple):
    """Six joint angles (rad, joint 1 first) and the flange pose they give."""

    joints: JointAngles
    pose: Pose


class JointStatus(NamedTuple):
    """One joint's motor current, supply voltage (V) and temperature (degrees Celsius)."""

    current: int
    voltage: float
    temperature: float


class IoType(enum.IntEnum):
    """Kinds of board I/O."""

    CONTROLLER_DI = 0
    CONTROLLER_DO = 1
    CONTROLLER_AI = 2
    CONTROLLER_AO = 3
    USER_DI = 4
    USER_DO = 5
    USER_AI = 6
    USER_AO = 7


class EventType(enum.IntEnum):
    """Robot event types the library reacts to; other types arrive as plain ints."""

    MOVE_STOPPED = 6
    STARTUP_DONE = 20
    SHUTDOWN_DONE = 21
    AT_TARGET = 22
    MOVE_ENDED = 26
    SERVER_DISCONNECTED = 27
    HANDSHAKE_SUCCEEDED = 35
    HANDSHAKE_FAILED = 36
    JOINT6_ROTATION_CHANGED = 42
    MOVE_STOPPED_BY_BOARD = 44
    PAUSE_DONE = 45
    CONTINUE_DONE = 46
    COLLISION = 1001
    PATH_FAILED = 1002
    MOVE_SUPERSEDED = 1003
    MOVE_PAUSED = 1004
    STOPPED_BY_USER = 1300
    RECONNECTED = 3000
    RECONNECT_ATTEMPT_FAILED = 3001


class RobotState(enum.IntEnum):
    """The controller's robot state."""

    STOPPED = 0
    RUNNING = 1
    PAUSED = 2
    STOPPING = 3


class CollisionClass(enum.IntEnum):
    """Collision sensitivity classes, 1 (least sensitive) to 10 (most)."""

    CLASS_1 = 1
    CLASS_2 = 2
    CLASS_3 = 3
    CLASS_4 = 4
    CLASS_5 = 5
    CLASS_6 = 6
    CLASS_7 = 7
    CLASS_8 = 8
    CLASS_9 = 9
    CLASS_10 = 10


class ToolPower(enum.IntEnum):
    """The tool flange's supply."""

    OFF = 0
    V12 = 1
    V24 = 2


class ToolLineDirection(enum.IntEnum):
    """Direction of a tool digital line."""

    INPUT = 0
    OUTPUT = 1


class TrackType(enum.IntEnum):
    """How a track move joins its waypoints."""

    ARC_CIR = 2
    CARTESIAN_MOVEP = 3
    CARTESIAN_CUBICSPLINE = 4
    CARTESIAN_UBSPLINEINTP = 5
    CARTESIAN_GNUBSPLINEINTP = 6
    CARTESIAN_LOOKAHEAD = 7
    JOINT_CUBICSPLINE = 8
    JOINT_UBSPLINEINTP = 9
    JOINT_GNUBSPLINEINTP = 10
    ARC = 11
