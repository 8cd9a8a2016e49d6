"""Motion: a move running on the arm, to wait for, poll, cancel or await."""

import asyncio
import threading
import time
from typing import TYPE_CHECKING, Any, Callable, Generator, List, Optional

from .errors import ArgumentError, Timeout

if TYPE_CHECKING:
    from .robot import Robot

# Waits wake up this often, so that signal handlers (Ctrl-C) run promptly.
WAIT_SLICE = 0.1
# How long a stopped move may take to end.
STOP_DEADLINE = 5.0
_PARAMETERS_ERROR = 10002


class Motion:
    """One move. Made by the moves of Robot; finished already when they waited.

    wait() raises the move's failure (MotionInterrupted when it was stopped);
    Ctrl-C in wait() stops the arm and re-raises. `await motion` waits in asyncio."""

    def __init__(self, robot: "Robot", function: str, call: Callable[[], Optional[int]]) -> None:
        self._robot = robot
        self._function = function
        self._call = call
        # Held while the move runs: waiting is acquiring it (cheaper to make than an Event,
        # which matters for short blocking moves, and as interruptible by Ctrl-C).
        self._running = threading.Lock()
        self._running.acquire()
        self._result: Optional[int] = None
        self._error: Optional[BaseException] = None
        self._callbacks: List[Callable[[], None]] = []
        self._lock = threading.Lock()

    # ---- Running -------------------------------------------------------------
    def _run(self) -> None:
        """Runs the move on this thread (the module stops it on Ctrl-C)."""
        try:
            self._result = self._call()
        except BaseException as error:  # noqa: B902 - handed to the waiter
            self._error = error
        finally:
            self._finish()

    def _start(self) -> None:
        thread = threading.Thread(target=self._run, name=f"vv7 {self._function}", daemon=True)
        thread.start()

    def _finish(self) -> None:
        with self._lock:
            self._running.release()
            callbacks, self._callbacks = self._callbacks, []
        self._robot._motion_ended(self)
        for callback in callbacks:
            callback()

    def _on_end(self, callback: Callable[[], None]) -> None:
        with self._lock:
            if self._running.locked():
                self._callbacks.append(callback)
                return
        callback()

    # ---- Public ----------------------------------------------------------------
    @property
    def function(self) -> str:
        """The module function running the move."""
        return self._function

    @property
    def result(self) -> Optional[int]:
        """The move's result code once it ended (0: arrived), else None."""
        return None if self._running.locked() else self._result

    def done(self) -> bool:
        """True once the move has ended, whatever the outcome."""
        return not self._running.locked()

    def wait(self, timeout: Optional[float] = None) -> None:
        """Waits for the move's end; raises its failure, or Timeout (the move goes on)."""
        deadline = None if timeout is None else time.monotonic() + timeout
        try:
            ended = self._wait_ended(deadline)
        except BaseException:
            self.cancel()  # Ctrl-C or another exception: the arm stops
            raise
        if not ended:
            raise Timeout(10007, self._function, f"the move did not end within {timeout} s")
        self._raise_failure()

    def cancel(self) -> None:
        """Stops the move on the controller and waits (at most a few seconds) for its end."""
        if self.done():
            return
        self._robot._send_stop()
        self._wait_ended(time.monotonic() + STOP_DEADLINE)

    def __await__(self) -> Generator[Any, None, None]:
        return self._wait_async().__await__()

    async def _wait_async(self) -> None:
        loop = asyncio.get_running_loop()
        ended: "asyncio.Future[None]" = loop.create_future()

        def settle() -> None:
            if not ended.done():
                ended.set_result(None)

        def wake() -> None:
            loop.call_soon_threadsafe(settle)

        self._on_end(wake)
        try:
            await ended
        except asyncio.CancelledError:
            await loop.run_in_executor(None, self.cancel)
            raise
        self._raise_failure()

    # ---- Helpers -----------------------------------------------------------------
    def _wait_ended(self, deadline: Optional[float]) -> bool:
        """True once the move ended; False at the deadline. Wakes every WAIT_SLICE
        so that signal handlers run."""
        while True:
            remaining = WAIT_SLICE if deadline is None else min(WAIT_SLICE, deadline - time.monotonic())
            if self._running.acquire(timeout=max(remaining, 0.0)):
                self._running.release()
                return True
            if remaining <= 0:
                return False

    def _raise_failure(self) -> None:
        if self._error is not None:
            raise self._error
        if self._result is None:
            raise ArgumentError(_PARAMETERS_ERROR, self._function, "the module refused the move's arguments")
        if self._result != 0:
            raise self._robot._error(self._result, self._function)

    def __repr__(self) -> str:
        state = "running" if not self.done() else f"ended ({self._result})"
        return f"<Motion {self._function} {state}>"



