"""Servo: a paced stream of targets to the arm, in follow or buffered mode.

    with robot.servo(rate=250, mode="follow") as s:
        for t in s:                       # one pass per period; t in s from the start
            s.send(joints_at(t))          # or s.send_pose(pose_at(t))

The schedule is absolute (deadline += period; sleep until the deadline): the
stream never drifts, a period whose target goes out more than half a period
after its deadline counts as late (taken just before the target is handed to
the controller, so a slow wake-up and slow work in the block both count; a
period without a target counts its wake-up), and a period missed entirely is
skipped and counted. Without the iterator, send() itself waits for the next
period.

Follow mode hands each target to the controller as a follow-mode joint move; the
arm tracks the newest one. Buffered mode enters the controller's CAN-bus mode
and keeps its position buffer near `fill` points: points stand one period apart
(the rate should be the controller's bus rate), the first `fill` go out at once
and later ones as the bus takes points. The stream estimates the fill from the
points it sent and the time passed, and corrects the estimate with the fill the
diagnosis reports every `fill_check` points, so a bus a little faster or slower
than the rate does not empty or flood the buffer. Underruns are the controller's
"data interrupted" events (2123), or its diagnosis count of them if that is
higher. In buffered mode a period counts as late when the buffer had run dry by
the estimate before its point went out, and each period it stayed dry as missed.

Leaving the block normally lets the arm finish what it was given (buffered: the
mode is left and the controller takes the points it holds). An exception in the
block, Ctrl-C included, stops the arm at once and leaves the mode before it
propagates, so the arm never keeps following a stale target.
"""

import ctypes
import platform
import sys
import threading
import time
from types import TracebackType
from typing import TYPE_CHECKING, Any, Callable, Iterator, Optional, Type

import verivovarov7 as _module

from . import _convert, _native
from .errors import ArgumentError, error_for
from .records import FloatSequence, JointAngles

if TYPE_CHECKING:
    from .events import Event
    from .robot import Robot

DATA_INTERRUPTED = 2123  # the controller's event when its CAN-bus buffer ran dry
_MODES = ("follow", "buffered")
_PARAMETERS_ERROR = 10002


_PR_SET_TIMERSLACK, _PR_GET_TIMERSLACK = 29, 30
# sched_getattr and sched_setattr by machine (arm64 and riscv64 share the generic numbers).
_SCHED_ATTR_CALLS = {"x86_64": (315, 314), "aarch64": (275, 274), "riscv64": (275, 274)}
_SCHED_OTHER = 0
_SLICE_NS = 100_000  # the shortest fair-scheduler slice the kernel grants


def _timer_slack(slack: Optional[int]) -> Optional[int]:
    """Linux: sets the calling thread's timer slack (ns), returning the one before;
    None elsewhere or when it cannot be set. The kernel's default of 50 us would
    be added to every period's wake-up."""
    if slack is None or not sys.platform.startswith("linux"):
        return None
    try:
        prctl = ctypes.CDLL(None, use_errno=True).prctl
        before = prctl(_PR_GET_TIMERSLACK, 0, 0, 0, 0)
        if before < 0 or prctl(_PR_SET_TIMERSLACK, ctypes.c_ulong(slack), 0, 0, 0) != 0:
            return None
        return int(before)
    except (OSError, AttributeError):
        return None


class _SchedAttr(ctypes.Structure):
    """The kernel's struct sched_attr in its first version (48 bytes)."""

    _fields_ = [("size", ctypes.c_uint32), ("policy", ctypes.c_uint32), ("flags", ctypes.c_uint64),
                ("nice", ctypes.c_int32), ("priority", ctypes.c_uint32), ("runtime", ctypes.c_uint64),
                ("deadline", ctypes.c_uint64), ("period", ctypes.c_uint64)]


def _scheduler_slice(slice_ns: Optional[int], shorten_only: bool) -> Optional[int]:
    """Linux 6.12 on: sets the calling thread's fair-scheduler slice (ns) and returns
    the one before; None when it was left as it was (another system or kernel, a
    real-time thread, or with `shorten_only` a slice no longer than `slice_ns`).
    A waking thread whose slice is shorter than the running one's preempts it at
    once; with the default slice a wake-up on a core busy with a compiler waits
    for that task's slice to run out, which the kernel notices only at its tick."""
    calls = _SCHED_ATTR_CALLS.get(platform.machine())
    if slice_ns is None or calls is None or not sys.platform.startswith("linux"):
        return None
    try:
        syscall = ctypes.CDLL(None, use_errno=True).syscall
        attr = _SchedAttr()
        size, this_thread, no_flags = ctypes.c_long(ctypes.sizeof(attr)), ctypes.c_long(0), ctypes.c_long(0)
        if syscall(ctypes.c_long(calls[0]), this_thread, ctypes.byref(attr), size, no_flags) != 0:
            return None
        before = int(attr.runtime)
        if attr.policy != _SCHED_OTHER or before == 0 or (shorten_only and before <= slice_ns):
            return None
        attr.size, attr.runtime = ctypes.sizeof(attr), slice_ns
        return before if syscall(ctypes.c_long(calls[1]), this_thread, ctypes.byref(attr), no_flags) == 0 else None
    except (OSError, AttributeError):
        return None


class ServoStats:
    """Counters of a stream."""

    __slots__ = ("periods", "late_periods", "missed_periods", "sent", "refused", "underruns", "last_error",
                 "max_lateness", "buffer_fill", "buffer_capacity")

    def __init__(self) -> None:
        self.periods = 0
        self.late_periods = 0
        self.missed_periods = 0
        self.sent = 0
        self.refused = 0
        self.underruns = 0
        self.last_error = 0
        self.max_lateness = 0.0  # s
        self.buffer_fill = 0  # buffered: points in the controller's buffer at the last diagnosis read
        self.buffer_capacity = 0  # buffered: the buffer's capacity (points) at that read

    def __repr__(self) -> str:
        fields = ", ".join(f"{name}={getattr(self, name)!r}" for name in self.__slots__)
        return f"ServoStats({fields})"


class Servo:
    """A paced stream to one robot; made by Robot.servo()."""

    def __init__(self, robot: "Robot", rate: float, mode: str, *, fill: int = 10, speed: Optional[float] = None,
                 acceleration: Optional[float] = None, fill_check: int = 25,
                 clock: Callable[[], float] = time.monotonic,
                 sleep: Callable[[float], None] = time.sleep) -> None:
        if not rate > 0:
            raise ArgumentError(_PARAMETERS_ERROR, "servo", f"rate must be above 0 Hz, not {rate!r}")
        if mode not in _MODES:
            raise ArgumentError(_PARAMETERS_ERROR, "servo", f"mode must be one of {_MODES}, not {mode!r}")
        if mode == "buffered" and fill < 1:
            raise ArgumentError(_PARAMETERS_ERROR, "servo", f"fill must be at least 1, not {fill!r}")
        if mode == "buffered" and fill_check < 1:
            raise ArgumentError(_PARAMETERS_ERROR, "servo", f"fill_check must be at least 1, not {fill_check!r}")
        self.robot = robot
        self.rate = float(rate)
        self.mode = mode
        self.fill = int(fill)
        self.period = 1.0 / self.rate
        self.stats = ServoStats()
        self._speed = speed
        self._acceleration = acceleration
        self._clock = clock
        self._sleep = sleep
        self._start = 0.0
        self._deadline = 0.0
        self._waited = False   # the current period has been waited for and not used yet
        self._slack_before: Optional[int] = None  # the opening thread's timer slack while open
        self._slice_before: Optional[int] = None  # and its scheduler slice (ns), when shortened
        self._due = 0.0        # follow: the deadline the current period slept for
        self._woke_late: Optional[float] = None  # follow: its wake-up's lateness (s) until counted
        self._first = True
        self._last: Optional[JointAngles] = None
        self._open = False
        # Buffered: the fill estimate (points) at the clock time beside it, the
        # points sent, and the underruns seen by events and by the diagnosis.
        self.fill_check = int(fill_check)
        self._estimate = 0.0
        self._estimated_at = 0.0
        self._points = 0
        self._dry_since: Optional[float] = None
        self._interruptions_base: Optional[int] = None
        self._underruns_lock = threading.Lock()
        self._event_underruns = 0
        self._diagnosis_underruns = 0

    # ---- Session -----------------------------------------------------------
    def __enter__(self) -> "Servo":
        self.open()
        return self

    def __exit__(self, kind: Optional[Type[BaseException]], error: Optional[BaseException],
                 trace: Optional[TracebackType]) -> None:
        self.close(halt=kind is not None)

    def open(self) -> None:
        """Starts the stream (buffered: enters the CAN-bus mode)."""
        if self._open:
            return
        self.robot._joint_profile(self._speed, self._acceleration)
        if self.mode == "buffered":
            self.robot._check(_module.enter_tcp2canbus_mode(self.robot.handle), "enter_tcp2canbus_mode")
            self.robot._add_sink(self._count_underrun)
        self._open = True
        self._slack_before = _timer_slack(1)  # wake-ups at the deadline, not up to 50 us after it
        self._slice_before = _scheduler_slice(_SLICE_NS, shorten_only=True)  # and a CPU at once
        self._start = self._deadline = self._clock()
        self._first = True
        self._woke_late = None
        if self.mode == "buffered":
            self._points = 0
            self._estimate, self._estimated_at, self._dry_since = 0.0, self._start, None
            self._interruptions_base = None
            self._read_buffer()

    def close(self, halt: bool = False) -> None:
        """Ends the stream; with `halt` the arm stops at once first."""
        if not self._open:
            return
        self._open = False
        self._count_lateness(self._woke_late)
        try:
            if halt:
                _module.move_stop(self.robot.handle)  # first: the arm stops before anything else
        finally:
            _timer_slack(self._slack_before)
            _scheduler_slice(self._slice_before, shorten_only=False)
            self._slack_before = self._slice_before = None
            if self.mode == "buffered":
                self.robot._remove_sink(self._count_underrun)
                _module.leave_tcp2canbus_mode(self.robot.handle)

    # ---- Pacing ------------------------------------------------------------
    def __iter__(self) -> Iterator[float]:
        while True:
            yield self.wait()

    def wait(self) -> float:
        """Waits for the next period's deadline (buffered: until the controller's buffer
        has room below the target fill); returns the time in s from the start that the
        next target stands for."""
        if self.mode == "buffered":
            return self._wait_for_room()
        self._count_lateness(self._woke_late)  # a period before that sent nothing
        if self._first:
            self._first = False
        else:
            self._deadline += self.period
        due = self._deadline
        remaining = due - self._clock()
        if remaining > 0:
            self._sleep(remaining)
        late = max(0.0, self._clock() - due)
        missed = int(late // self.period) if late >= self.period else 0
        self._deadline += missed * self.period  # the schedule stays on its grid
        self.stats.periods += 1
        self.stats.missed_periods += missed
        self._due, self._woke_late = due, late
        self._waited = True
        return self._deadline - self._start

    def _count_lateness(self, late: Optional[float]) -> None:
        """Counts the current follow period's lateness once (None: counted already)."""
        if late is None:
            return
        self._woke_late = None
        if late > self.period / 2:
            self.stats.late_periods += 1
        if late > self.stats.max_lateness:
            self.stats.max_lateness = late

    def _wait_for_room(self) -> float:
        self._drain(self._clock())
        if self.stats.periods > 0 and self.stats.periods % self.fill_check == 0:
            self._read_buffer()
        while self._estimate >= self.fill:
            # The bus takes one point per period: sleep until the fill is below the target.
            self._sleep((self._estimate - self.fill + 1.0) * self.period)
            self._drain(self._clock())
        self.stats.periods += 1
        if self._dry_since is not None:
            dry = self._clock() - self._dry_since
            self.stats.late_periods += 1
            self.stats.missed_periods += int(dry // self.period)
            self.stats.max_lateness = max(self.stats.max_lateness, dry)
            self._dry_since = None
        self._waited = True
        return (self.stats.periods - 1) * self.period  # points stand one period apart

    def _drain(self, now: float) -> None:
        """Advances the fill estimate to `now`: one point per period leaves the buffer."""
        left = self._estimate - (now - self._estimated_at) / self.period
        if left <= 0.0 and self._points > 0 and self._dry_since is None:
            self._dry_since = now + left * self.period  # when the last point went
        self._estimate, self._estimated_at = max(0.0, left), now

    def _read_buffer(self) -> None:
        """Takes the fill from the diagnosis, and the underruns it counted since the mode was entered."""
        code, record = _native.diagnosis(self.robot.handle)
        if code != 0 or record is None:
            return  # the estimate carries on until the next read
        now = self._clock()
        fill = int(record["macTargetPosDataSize"])
        self.stats.buffer_fill, self.stats.buffer_capacity = fill, int(record["macTargetPosBufferSize"])
        interruptions = int(record["macDataInterruptWarning"])
        if self._interruptions_base is None:
            self._interruptions_base = interruptions
        if fill > 0:
            self._dry_since = None
        elif self._points > 0 and self._dry_since is None:
            self._dry_since = now
        self._estimate, self._estimated_at = float(fill), now
        with self._underruns_lock:
            self._diagnosis_underruns = max(0, interruptions - self._interruptions_base)
            self.stats.underruns = max(self._event_underruns, self._diagnosis_underruns)

    # ---- Targets -----------------------------------------------------------
    def send(self, joints: FloatSequence) -> None:
        """Hands six joint angles (rad) to the controller in this period."""
        if not self._open:
            raise ArgumentError(_PARAMETERS_ERROR, "servo", "the stream is not open")
        target = _convert.joints(joints, "servo")
        if not self._waited:
            self.wait()
        self._waited = False
        if self.mode == "follow":
            self._count_lateness(max(0.0, self._clock() - self._due) if self._woke_late is not None else None)
            result = _module.move_follow_mode_joint_to(self.robot.handle, target)
            function = "move_follow_mode_joint_to"
        else:
            result = _module.set_waypoint_to_canbus(self.robot.handle, target)
            function = "set_waypoint_to_canbus"
        if result is None:
            raise self.robot._failure(function)
        if result == 0:
            self.stats.sent += 1
            self._last = target
            if self.mode == "buffered":
                self._drain(self._clock())
                self._points += 1
                self._estimate += 1.0
                self._dry_since = None  # a dry spell ends with the point that fills the buffer again
        else:
            self.stats.refused += 1
            self.stats.last_error = result

    def send_pose(self, pose: Any, *, tool: Optional[Any] = None) -> JointAngles:
        """Sends the joints that put the flange (or `tool`, its pose on the flange) at a pose
        ((x, y, z) m, (w, x, y, z)): the inverse kinematics' solution nearest to the last
        target. Returns those joints; raises RobotError when the pose has no solution."""
        target = _convert.pose(pose, "servo")
        flange = _convert.flange_pose(target, _convert.pose(tool, "servo")) if tool is not None else target
        near = self._last if self._last is not None else self.robot.joints()
        joints = self.robot.inverse(flange, near=near)
        self.send(joints)
        return joints

    def raise_refusal(self) -> None:
        """Raises the error of the last refused target, if any was refused."""
        if self.stats.last_error:
            raise error_for(self.stats.last_error, "servo")

    def _count_underrun(self, event: Optional["Event"]) -> None:
        if event is not None and int(event.type) == DATA_INTERRUPTED:
            with self._underruns_lock:
                self._event_underruns += 1
                self.stats.underruns = max(self._event_underruns, self._diagnosis_underruns)
