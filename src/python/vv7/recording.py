"""The arm's state over time: a paced stream of snapshots and a CSV recorder.

    for snap in robot.state_stream(rate=100):       # until the robot is closed or break
        print(snap.time, snap.joints, snap.end_speed)

    with robot.record("run.csv", fields=("joints", "pose"), rate=100):
        ...                                          # the arm moves
    columns = vv7.read_csv("run.csv")                # numpy arrays when numpy is installed

The module offers no push callbacks, so each snapshot is read from the
controller (current waypoint and joint status) at the stream's rate, on an
absolute schedule; the end speed is the flange's speed between two snapshots.
The recorder samples on a thread of its own and hands rows to a writer thread
through a bounded queue (a full queue drops rows and counts them); rows reach
the file in whole lines at least every `flush_every` seconds, so a recording
ended by an exception is complete up to its last sample.
"""

import csv
import importlib
import math
import queue
import threading
import time
from types import TracebackType
from typing import TYPE_CHECKING, Any, Dict, List, NamedTuple, Optional, Sequence, Tuple, Type

from .errors import ArgumentError
from .records import JointAngles, Pose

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
    """Iterator of snapshots at a fixed rate; ends when the robot is closed."""

    def __init__(self, robot: "Robot", rate: float, *, currents: bool = True) -> None:
        self._robot = robot
        self._period = 1.0 / _check_rate(rate, "state_stream")
        self._currents = currents
        self._start = time.monotonic()
        self._deadline = self._start
        self._first = True
        self._previous: Optional[StateSnapshot] = None
        self.late_periods = 0

    def __iter__(self) -> "StateStream":
        return self

    def __next__(self) -> StateSnapshot:
        if self._robot.closed:
            raise StopIteration
        if not self._first:
            self._deadline += self._period
            remaining = self._deadline - time.monotonic()
            if remaining > 0:
                time.sleep(remaining)
        self._first = False
        late = time.monotonic() - self._deadline
        if late >= self._period:  # missed periods are skipped, the schedule stays on its grid
            self._deadline += (late // self._period) * self._period
        if late > self._period / 2:
            self.late_periods += 1
        return self._snapshot(self._deadline - self._start)

    def _snapshot(self, at: float) -> StateSnapshot:
        waypoint = self._robot.waypoint()
        currents: Tuple[int, ...] = ()
        if self._currents:
            currents = tuple(status.current for status in self._robot.joint_status())
        speed = 0.0
        if self._previous is not None and at > self._previous.time:
            a, b = self._previous.pose.pos, waypoint.pose.pos
            speed = math.dist(a, b) / (at - self._previous.time)
        snapshot = StateSnapshot(at, waypoint.joints, waypoint.pose, speed, currents)
        self._previous = snapshot
        return snapshot


class Recorder:
    """Writes snapshots to a CSV file; made by Robot.record(). A context manager, or
    start() and stop()."""

    def __init__(self, robot: "Robot", path: str, *, fields: Sequence[str] = FIELDS, rate: float = 100.0,
                 flush_every: float = 0.2, queue_size: int = 10000) -> None:
        unknown = [f for f in fields if f not in _COLUMNS]
        if unknown or not fields:
            raise ArgumentError(_PARAMETERS_ERROR, "record", f"fields must be among {FIELDS}, not {tuple(fields)!r}")
        self.robot = robot
        self.path = path
        self.fields = tuple(fields)
        self.rate = _check_rate(rate, "record")
        self.flush_every = float(flush_every)
        self.samples = 0   # snapshots taken
        self.rows = 0      # rows written
        self.dropped = 0   # rows lost to a full queue
        self._queue: "queue.Queue[Optional[List[Any]]]" = queue.Queue(maxsize=queue_size)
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
        stream = StateStream(self.robot, self.rate, currents="currents" in self.fields)
        try:
            for snapshot in stream:
                if self._stopping.is_set():
                    return
                self.samples += 1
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
                try:
                    self._queue.put_nowait(row)
                except queue.Full:
                    self.dropped += 1
        except BaseException as error:  # noqa: B902 - raised by stop()
            if not self.robot.closed:
                self._error = error

    def _write(self, file: Any) -> None:
        writer = csv.writer(file)
        with file:
            while True:
                rows: List[List[Any]] = []
                deadline = time.monotonic() + self.flush_every
                done = False
                while not done:
                    try:
                        row = self._queue.get(timeout=max(0.0, deadline - time.monotonic()))
                    except queue.Empty:
                        break
                    if row is None:
                        done = True
                    else:
                        rows.append(row)
                writer.writerows(rows)
                file.flush()
                self.rows += len(rows)
                if done:
                    return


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

