"""The arm's state over time: a paced stream of snapshots and a CSV recorder.

    for snap in robot.state_stream():               # one per push, until the robot is closed or break
        print(snap.time, snap.joints, snap.end_speed)

    with robot.record("run.csv", fields=("joints", "pose")):
        ...                                          # the arm moves
    columns = vv7.read_csv("run.csv")                # numpy arrays when numpy is installed

Snapshots come from the controller's pushes: the library's receive thread puts
each waypoint, joint-status and end-speed push into a bounded queue of the
native module (never waiting for the interpreter), and the stream makes one
snapshot per waypoint push, with the latest pushed currents and end speed; a
`rate` keeps at most that many a second. The recorder drains the pushes on a
thread of its own and hands rows to a writer thread through a queue bounded in
rows (rows past the bound are dropped and counted); rows reach the file in whole
lines at least every `flush_every` seconds, so a recording ended by an exception
is complete up to its last push. Both threads wake once per interval (at most
`flush_every`, and at most 0.1 s), taking what came meanwhile, never once per
push or row; stopping wakes them at once.
"""

import collections
import csv
import importlib
import math
import queue
import threading
import time
from types import TracebackType
from typing import TYPE_CHECKING, Any, Deque, Dict, List, NamedTuple, Optional, Sequence, Tuple, Type, cast

from . import _native
from .errors import ArgumentError
from .motion import WAIT_SLICE
from .records import JointAngles, Pose, Quaternion, Vector3

if TYPE_CHECKING:
    from .robot import Robot

FIELDS = ("joints", "pose", "end_speed", "currents")
_PARAMETERS_ERROR = 10002
_COLUMNS: Dict[str, Tuple[str, ...]] = {
    "joints": ("j1", "j2", "j3", "j4", "j5", "j6"),
    "pose": ("x", "y", "z", "qw", "qx", "qy", "qz"),
    "end_speed": ("end_speed",),
    "currents": ("current1", "current2", "current3", "current4", "current5", "current6"),
}


class StateSnapshot(NamedTuple):
    """The arm at one moment: `time` in s from the stream's start, joints (rad), flange
    pose, end speed (m/s, since the snapshot before) and the joints' currents."""

    time: float
    joints: JointAngles
    pose: Pose
    end_speed: float
    currents: Tuple[int, ...]


def _check_rate(rate: float, function: str) -> float:
    if not rate > 0:
        raise ArgumentError(_PARAMETERS_ERROR, function, f"rate must be above 0 Hz, not {rate!r}")
    return float(rate)


class StateStream:
    """Snapshots built from the arm's pushes, one per waypoint push (at most `rate` a
    second when a rate is given); ends when the robot is closed or close() is called.
    A context manager; a stream that is left alone is closed when collected."""

    def __init__(self, robot: "Robot", rate: Optional[float] = None, *, currents: bool = True,
                 capacity: int = 10000) -> None:
        self._robot = robot
        self._interval = 0.0 if rate is None else 1.0 / _check_rate(rate, "state_stream")
        self._currents = currents
        code, subscription = _native.push_subscribe(robot.handle, capacity)
        if code != 0 or subscription is None:
            raise robot._error(code or _PARAMETERS_ERROR, "state_stream")
        self._subscription: Optional[int] = subscription
        self._start = time.monotonic()
        self._ready: Deque[StateSnapshot] = collections.deque()
        self._last_currents: Tuple[int, ...] = ()
        self._last_speed = 0.0
        self._last_time = -math.inf
        self.pushes = 0    # waypoint pushes received
        self.dropped = 0   # pushes lost to a full queue (Python fell behind)

    def __iter__(self) -> "StateStream":
        return self

    def __next__(self) -> StateSnapshot:
        while not self._ready:
            if self._subscription is None or self._robot.closed:
                self.close()
                raise StopIteration
            self._ready.extend(self.poll(WAIT_SLICE))
        return self._ready.popleft()

    def poll(self, timeout: float) -> List[StateSnapshot]:
        """The snapshots of the pushes that arrived, after waiting at most `timeout` s for one."""
        if self._subscription is None:
            return []
        pushes, _, self.dropped = _native.push_take(self._subscription, timeout)
        snapshots = []
        for kind, when, values in pushes:
            if kind == _native.PUSH_JOINT_STATUS:
                self._last_currents = tuple(int(value) for value in values)
            elif kind == _native.PUSH_END_SPEED:
                self._last_speed = values[0]
            elif kind == _native.PUSH_WAYPOINT:
                self.pushes += 1
                at = when - self._start
                if at - self._last_time < self._interval:
                    continue
                self._last_time = at
                joints = cast(JointAngles, tuple(values[:6]))
                pose = Pose(cast(Vector3, tuple(values[6:9])), cast(Quaternion, tuple(values[9:13])))
                snapshots.append(StateSnapshot(at, joints, pose, self._last_speed,
                                               self._last_currents if self._currents else ()))
        return snapshots

    def close(self) -> None:
        """Ends the subscription to the pushes (once)."""
        subscription, self._subscription = self._subscription, None
        if subscription is not None:
            _native.push_unsubscribe(subscription)

    def __enter__(self) -> "StateStream":
        return self

    def __exit__(self, kind: Optional[Type[BaseException]], error: Optional[BaseException],
                 trace: Optional[TracebackType]) -> None:
        self.close()

    def __del__(self) -> None:
        self.close()


class Recorder:
    """Writes snapshots to a CSV file; made by Robot.record(). A context manager, or
    start() and stop()."""

    def __init__(self, robot: "Robot", path: str, *, fields: Sequence[str] = FIELDS, rate: Optional[float] = None,
                 flush_every: float = 0.2, queue_size: int = 10000) -> None:
        unknown = [f for f in fields if f not in _COLUMNS]
        if unknown or not fields:
            raise ArgumentError(_PARAMETERS_ERROR, "record", f"fields must be among {FIELDS}, not {tuple(fields)!r}")
        if not flush_every > 0:
            raise ArgumentError(_PARAMETERS_ERROR, "record", f"flush_every must be above 0 s, not {flush_every!r}")
        self.robot = robot
        self.path = path
        self.fields = tuple(fields)
        self.rate = None if rate is None else _check_rate(rate, "record")
        self.flush_every = float(flush_every)
        self.samples = 0   # snapshots taken
        self.rows = 0      # rows written
        self.dropped = 0   # rows lost to a full queue
        self.pushes = 0    # waypoint pushes received
        self.dropped_pushes = 0  # pushes lost before they became rows (Python fell behind)
        # Batches of rows, None after the last; at most `queue_size` rows wait in it.
        self._queue: "queue.Queue[Optional[List[List[Any]]]]" = queue.Queue()
        self._queue_size = queue_size
        self._queued_rows = 0
        self._queued_lock = threading.Lock()
        self._stopping = threading.Event()
        self._threads: List[threading.Thread] = []
        self._error: Optional[BaseException] = None

    def __enter__(self) -> "Recorder":
        self.start()
        return self

    def __exit__(self, kind: Optional[Type[BaseException]], error: Optional[BaseException],
                 trace: Optional[TracebackType]) -> None:
        self.stop()

    def start(self) -> None:
        """Creates the file, writes the header and starts sampling."""
        if self._threads:
            raise ArgumentError(_PARAMETERS_ERROR, "record", "the recorder runs already")
        file = open(self.path, "w", newline="")
        header = ["time"] + [column for field in self.fields for column in _COLUMNS[field]]
        csv.writer(file).writerow(header)
        file.flush()
        self._stopping.clear()
        self._threads = [threading.Thread(target=self._sample, name="vv7 record sampling", daemon=True),
                         threading.Thread(target=self._write, args=(file,), name="vv7 record writing",
                                          daemon=True)]
        for thread in self._threads:
            thread.start()

    def stop(self) -> None:
        """Stops sampling, writes what is queued and closes the file."""
        if not self._threads:
            return
        self._stopping.set()
        sampler, writer = self._threads
        sampler.join()
        self._queue.put(None)  # after the last row
        writer.join()
        self._threads = []
        if self._error is not None:
            error, self._error = self._error, None
            raise error

    def _sample(self) -> None:
        try:
            with StateStream(self.robot, self.rate, currents="currents" in self.fields) as stream:
                # The pushes wait in the native queue (they carry their own times):
                # one wake-up per interval takes them all, where waiting for them
                # took the interpreter lock once per push.
                interval = min(self.flush_every, WAIT_SLICE)
                while not self._stopping.is_set() and not self.robot.closed:
                    self._stopping.wait(interval)
                    self._queue_rows(stream.poll(0.0))
                    self.pushes, self.dropped_pushes = stream.pushes, stream.dropped
                self._queue_rows(stream.poll(0.0))  # what came before stop()
                self.pushes, self.dropped_pushes = stream.pushes, stream.dropped
        except BaseException as error:  # noqa: B902 - raised by stop()
            if not self.robot.closed:
                self._error = error

    def _queue_rows(self, snapshots: List[StateSnapshot]) -> None:
        """Hands the rows of `snapshots` to the writer in one batch, as many as the queue has room for."""
        if not snapshots:
            return
        rows = [self._row(snapshot) for snapshot in snapshots]
        self.samples += len(rows)
        with self._queued_lock:
            kept = rows[:max(0, self._queue_size - self._queued_rows)]
            self._queued_rows += len(kept)
        self.dropped += len(rows) - len(kept)
        if kept:
            self._queue.put(kept)

    def _row(self, snapshot: StateSnapshot) -> List[Any]:
        row: List[Any] = [f"{snapshot.time:.6f}"]
        if "joints" in self.fields:
            row.extend(snapshot.joints)
        if "pose" in self.fields:
            row.extend(snapshot.pose.pos)
            row.extend(snapshot.pose.ori)
        if "end_speed" in self.fields:
            row.append(snapshot.end_speed)
        if "currents" in self.fields:
            row.extend(snapshot.currents)
        return row

    def _write(self, file: Any) -> None:
        writer = csv.writer(file)
        with file:
            done = False
            while not done:
                rows: List[List[Any]] = []
                deadline = time.monotonic() + self.flush_every
                while not done:
                    try:
                        batch = self._queue.get(timeout=max(0.0, deadline - time.monotonic()))
                    except queue.Empty:
                        break
                    if batch is None:
                        done = True
                    else:
                        with self._queued_lock:
                            self._queued_rows -= len(batch)
                        rows.extend(batch)
                writer.writerows(rows)
                file.flush()
                self.rows += len(rows)


def read_csv(path: str) -> Dict[str, Any]:
    """The columns of a recording, by header name: numpy arrays when numpy is
    installed, else lists of floats."""
    with open(path, newline="") as file:
        reader = csv.reader(file)
        header = next(reader)
        columns: List[List[float]] = [[] for _ in header]
        for row in reader:
            if len(row) != len(header):
                continue  # never written whole
            for column, cell in zip(columns, row):
                column.append(float(cell))
    try:
        numpy = importlib.import_module("numpy")  # optional
    except ImportError:
        return dict(zip(header, columns))
    return {name: numpy.asarray(column, dtype=float) for name, column in zip(header, columns)}

