"""vv7: drive a six-axis robot arm from Python.

    import vv7

    with vv7.connect("127.0.0.1", 8899, startup=True) as robot:
        robot.move_joint((0.0, -0.2, 1.2, 0.3, 1.5, 0.0), speed=1.0)
        robot.io.do["U_DO_00"] = True
        print(robot.waypoint().pose)

Built on the module `verivovarov7`. Units: radians, metres, seconds; orientations
are quaternions (w, x, y, z). Failures raise RobotError and its subclasses;
Ctrl-C during a move or wait stops the arm and raises KeyboardInterrupt.
Library log lines go to the "verivovarov7" logger, each record naming its robot
(`record.robot`) and module function (`record.function`).
"""

from verivovarov7 import __version__ as __version__

from ._io import BoardLines, RobotIo, ToolLines
from .errors import (ArgumentError, ArgumentTypeError, ConnectionLost, MotionInterrupted, RobotClosed, RobotError,
                     Timeout, describe)
from .motion import Motion
from .records import (CollisionClass, EventType, IoType, JointStatus, Pose, RobotState, ToolLineDirection,
                      ToolPower, TrackType, Waypoint)
from .recording import Recorder, StateSnapshot, StateStream, read_csv
from .connection import connect
from .events import AsyncEventStream, Event, EventStream
from .robot import Robot, ensure_initialized
from .servo import Servo, ServoStats
from .session_record import SessionRecording, SessionRecordStats
from .signals import Terminated, stop_on_signals
from .status import DeviceInfo, Diagnosis, JointVersion, RobotModel, StartupState

__all__ = [
    "ArgumentError", "ArgumentTypeError", "AsyncEventStream", "BoardLines", "CollisionClass", "ConnectionLost", "Event",
    "EventStream", "EventType",
    "IoType", "JointStatus", "Motion", "MotionInterrupted", "Pose", "Recorder", "Robot", "RobotClosed", "RobotError",
    "RobotIo", "RobotState", "Servo", "ServoStats", "SessionRecording", "SessionRecordStats", "StateSnapshot",
    "StateStream", "read_csv",
    "Terminated", "Timeout", "ToolLineDirection", "ToolLines", "ToolPower", "TrackType", "Waypoint", "connect",
    "describe", "ensure_initialized", "stop_on_signals",
    "DeviceInfo", "Diagnosis", "JointVersion", "RobotModel", "StartupState",
]
