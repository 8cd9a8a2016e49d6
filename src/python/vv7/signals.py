"""Ending a program cleanly on a terminate request."""

import atexit
import signal
from types import FrameType
from typing import TYPE_CHECKING, Iterable, Optional

if TYPE_CHECKING:
    from .robot import Robot


class Terminated(SystemExit):
    """Raised by stop_on_signals' handler; exits with 128 + the signal number."""

    def __init__(self, signal_number: int) -> None:
        super().__init__(128 + signal_number)
        self.signal_number = signal_number


def stop_on_signals(robot: "Robot", signals: Iterable[int] = (signal.SIGINT, signal.SIGTERM)) -> None:
    """On any of `signals` the program stops the arm, logs out and exits.

    The handler raises Terminated (a SystemExit) in the main thread: a running
    blocking move or wait stops the arm on its way out, a Robot used as a context
    manager closes, and a Robot that is not is closed at exit. Call from the main thread."""

    def handler(signal_number: int, frame: Optional[FrameType]) -> None:
        raise Terminated(signal_number)

    for number in signals:
        signal.signal(number, handler)
    atexit.register(robot.close)
