"""What the `vv7` commands share: exit statuses, errors, argument types and
formatting, and the session with the robot."""

import argparse
import contextlib
import math
import signal
import sys
import time
from typing import Any, Dict, Iterator, List, Optional, Sequence, Tuple

import verivovarov7 as _module

from . import _terminal
from .errors import ConnectionLost, RobotError, error_for
from .records import EventType, Pose, RobotState
from .connection import connect
from .events import Event
from .robot import Robot


EXIT_OK = 0
EXIT_REFUSED = 1
EXIT_USAGE = 2
EXIT_CONNECTION = 3
EXIT_NOT_CONFIRMED = 4
EXIT_BAD_FILE = 5
EXIT_INTERRUPTED = 130
EXIT_TERMINATED = 128 + signal.SIGTERM

DEFAULT_PORT = 8899
# The arm's joint range (rad): jogs never aim beyond it.
JOINT_LIMIT = 3.05
# A jog held on the keyboard aims at most this many seconds of motion ahead, so that
# the arm stops there even if this program dies.
HOLD_HORIZON = 10.0
# Without key-up events a held key is seen as its auto-repeat: the first repeat
# comes after about half a second, then many per second.
FIRST_REPEAT_GAP = 0.6
MIN_REPEAT_GAP = 0.1
_FAILED = 10001
_NOT_CONNECTED = 10004
_BAD_PARAMETER = 10002

_TRUE_WORDS = {"1", "on", "true", "high", "yes"}
_FALSE_WORDS = {"0", "off", "false", "low", "no"}

EXIT_CODES = f"""\
exit status:
  {EXIT_OK}    success
  {EXIT_REFUSED}    refused by the controller (or a move ended early: stopped, collision)
  {EXIT_USAGE}    bad arguments (also a value the library refuses)
  {EXIT_CONNECTION}    connection failure: nothing at HOST[:PORT], no answer in time, link lost
  {EXIT_NOT_CONFIRMED}    a motion was not confirmed (nothing was sent)
  {EXIT_BAD_FILE}    a file that cannot be read or written, or is not a session recording
  {EXIT_INTERRUPTED}  Ctrl-C (a running move of this command was stopped first)
  {EXIT_TERMINATED}  SIGTERM (as Ctrl-C)
Errors are one line on standard error."""



class UsageError(Exception):
    """A command line the program cannot act on."""


class NotConfirmed(Exception):
    """The user did not confirm a motion."""


class TerminateRequest(KeyboardInterrupt):
    """SIGTERM, taken like Ctrl-C: a running move stops on its way out."""


def _terminate(number: int, frame: object) -> None:
    raise TerminateRequest()


# ---- Helpers shared by the commands -----------------------------------------------

def address(text: str) -> Tuple[str, int]:
    """HOST[:PORT] (also [IPv6]:PORT); PORT defaults to 8899."""
    host, port = text, str(DEFAULT_PORT)
    if text.startswith("["):
        host, _, rest = text[1:].partition("]")
        if rest:
            if not rest.startswith(":"):
                raise argparse.ArgumentTypeError(f"bad address {text!r}")
            port = rest[1:]
    elif text.count(":") == 1:
        host, port = text.split(":")
    if not host or not port.isdigit() or not 0 < int(port) < 65536:
        raise argparse.ArgumentTypeError(f"bad address {text!r} (HOST or HOST:PORT)")
    return host, int(port)


def _positive(text: str) -> float:
    value = _number(text)
    if not value > 0:
        raise argparse.ArgumentTypeError(f"must be a positive number: {text!r}")
    return value


def _count(text: str) -> int:
    if not text.isdigit() or int(text) == 0:
        raise argparse.ArgumentTypeError(f"must be a whole number above 0: {text!r}")
    return int(text)


def _number(text: str) -> float:
    try:
        value = float(text)
    except ValueError:
        raise argparse.ArgumentTypeError(f"not a number: {text!r}") from None
    if not math.isfinite(value):
        raise argparse.ArgumentTypeError(f"not a finite number: {text!r}")
    return value


@contextlib.contextmanager
def session(args: argparse.Namespace) -> Iterator[Robot]:
    """The logged-in robot of args.target; logged out on the way out."""
    host, port = args.target
    with connect(host, port, timeout=args.timeout) as robot:
        yield robot


def checked(robot: Robot, result: Optional[int], function: str) -> None:
    """Raises the error of a module call's result (None: the call itself failed)."""
    if result is None:
        if not robot.connected():
            raise ConnectionLost(_NOT_CONNECTED, function)
        raise RobotError(_FAILED, function)
    if result != 0:
        raise error_for(result, function)


def confirm(args: argparse.Namespace, what: str) -> None:
    """Asks on the terminal before a motion; --yes answers for the user."""
    if args.yes:
        return
    if not _terminal.interactive():
        raise NotConfirmed(f"{what}: not confirmed (add --yes; standard input is not a terminal)")
    sys.stderr.write(f"{what} on {args.target[0]}:{args.target[1]}? [y/N] ")
    sys.stderr.flush()
    answer = sys.stdin.readline().strip().lower()
    if answer not in ("y", "yes"):
        raise NotConfirmed(f"{what}: not confirmed")


def fmt(values: Sequence[float], digits: int = 4) -> str:
    return " ".join(f"{value: .{digits}f}" for value in values)


def event_name(number: int) -> Optional[str]:
    try:
        return EventType(number).name
    except ValueError:
        return None


def event_record(event: Event, when: float) -> Dict[str, Any]:
    number = int(event.type)
    return {"time": round(when, 3), "type": number, "name": event_name(number), "code": event.code,
            "content": event.content}


def event_line(record: Dict[str, Any]) -> str:
    clock = time.strftime("%H:%M:%S", time.localtime(record["time"]))
    name = f" {record['name']}" if record["name"] else ""
    return f"{clock} {record['type']}{name} code {record['code']} {record['content']!r}"


def state_name(state: Any) -> str:
    return state.name if isinstance(state, RobotState) else str(state)


def pose_rpy(robot: Robot, pose: Pose) -> Optional[List[float]]:
    return _module.quaternion_to_rpy(robot.handle, pose.ori)
