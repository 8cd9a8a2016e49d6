"""Exceptions raised by vv7, one class per kind of failure.

Every exception carries the library's result code, its description (from the
library's own error table) and the module function that reported it.
"""

from typing import Optional

from ._errors import DESCRIPTIONS, INTERFACE_CODES

# Result codes of a move ended by a robot event: 20000 plus the event type.
MOVE_EVENT_BASE = 20000
_STOPPED_BY_USER_EVENT = 1300
_COLLISION_EVENT = 1001
_SUPERSEDED_EVENT = 1003
_PAUSED_EVENT = 1004
# What ended a move, by the robot event that reported it.
_MOVE_ENDINGS = {
    _COLLISION_EVENT: "a collision",
    1002: "a path the arm cannot follow",
    _SUPERSEDED_EVENT: "a newer move replacing it",
    _PAUSED_EVENT: "a pause",
    _STOPPED_BY_USER_EVENT: "a stop",
    26: "the controller",
}
_SERVER_DISCONNECTED_EVENT = 27
_MOTION_INTERRUPTED = 10021
_CONNECTION_CODES = frozenset({10003, 10004, 10008, MOVE_EVENT_BASE + _SERVER_DISCONNECTED_EVENT})
_TIMEOUT_CODES = frozenset({10007})
_ARGUMENT_CODES = frozenset({10002, 10014, 10022, 1003})


def describe(code: int) -> str:
    """The library's description of a result code ("" when it has none)."""
    if code in DESCRIPTIONS:
        return DESCRIPTIONS[code]
    if code in INTERFACE_CODES:
        return INTERFACE_CODES[code][1]
    if MOVE_EVENT_BASE < code < MOVE_EVENT_BASE + 10000:
        event = code - MOVE_EVENT_BASE
        cause = f": {_MOVE_ENDINGS[event]}" if event in _MOVE_ENDINGS else ""
        return f"{DESCRIPTIONS[_MOTION_INTERRUPTED]} (robot event {event}{cause})"
    return ""


class RobotError(Exception):
    """A library call failed: `code` (result code), `text` (its description), `function`,
    and `reason`, the controller's own words when it refused the call ("" otherwise)."""

    def __init__(self, code: int, function: str, text: Optional[str] = None, reason: str = "",
                 robot: str = "") -> None:
        self.code = code
        self.function = function
        self.text = text if text is not None else describe(code)
        self.reason = reason
        self.robot = robot  # "host:port" of the robot, when the call concerned one
        where = f"{function} ({robot})" if robot else function
        message = f"{where}: {self.text or 'result code'} ({code})"
        super().__init__(f"{message}: the controller says: {reason}" if reason else message)

    def __reduce__(self) -> "tuple[type, tuple[int, str, str, str, str]]":
        return (type(self), (self.code, self.function, self.text, self.reason, self.robot))


class ConnectionLost(RobotError, ConnectionError):
    """The controller cannot be reached, or the connection ended."""


class RobotClosed(ConnectionLost):
    """A call on a robot after it was closed."""


class MotionInterrupted(RobotError):
    """A move ended before its target: stopped, paused, replaced by a newer move,
    or ended by another robot event (a collision, ...).

    `event` is the robot event type that ended it (1300 for a stop); the flags say
    which of the usual causes it was, whoever caused it (this program, another
    one, the controller)."""

    @property
    def event(self) -> int:
        return self.code - MOVE_EVENT_BASE if self.code > MOVE_EVENT_BASE else 0

    @property
    def stopped(self) -> bool:
        """True when a stop (from this or another program) ended the move."""
        return self.event == _STOPPED_BY_USER_EVENT

    @property
    def paused(self) -> bool:
        """True when a pause ended the wait; the arm goes on after a resume."""
        return self.event == _PAUSED_EVENT

    @property
    def superseded(self) -> bool:
        """True when a newer move of the arm replaced this one."""
        return self.event == _SUPERSEDED_EVENT

    @property
    def collision(self) -> bool:
        """True when the arm met an obstacle."""
        return self.event == _COLLISION_EVENT


class ArgumentError(RobotError, ValueError):
    """An argument was refused (by vv7, the module or the library)."""


class ArgumentTypeError(ArgumentError, TypeError):
    """An argument has the wrong type."""


class Timeout(RobotError, TimeoutError):
    """A wait or a request ran out of time."""


# The controller refused the call: its refusal text says why.
REFUSAL_CODES = frozenset({10023, 10024})


def error_for(code: int, function: str, text: Optional[str] = None, reason: str = "",
              robot: str = "") -> RobotError:
    """The exception of the class that fits a result code."""
    kind = RobotError
    if code in _CONNECTION_CODES:
        kind = ConnectionLost
    elif code in _TIMEOUT_CODES:
        kind = Timeout
    elif code in _ARGUMENT_CODES:
        kind = ArgumentError
    elif code == _MOTION_INTERRUPTED or MOVE_EVENT_BASE < code < MOVE_EVENT_BASE + 10000:
        kind = MotionInterrupted
    return kind(code, function, text, reason, robot)
