"""Session recording: everything one robot's connection sends and receives, into
a compact file.

    with robot.record_session("run.vv7rec", max_bytes=16 * 2**20, files=4) as recording:
        ...                                   # drive the arm
    print(recording.stats())                  # frames, bytes, dropped, ...

Each frame goes into the file with its receive time, direction and command code,
with notes of the library's own (connected, connection lost, disconnected). The
library copies frames into a bounded queue that a writer thread empties, so a slow
disk never delays the robot: frames that find the queue full are dropped and
counted (and the file says how many). A process that dies while recording leaves
a file readable up to its last complete record. When the file would grow past
`max_bytes` it becomes PATH.1 (PATH.1 becomes PATH.2, and so on; at most `files`
files, the oldest removed) and a new PATH begins. The file format is described in
docs/session-recording.md.

Setting the environment variable VV7_SESSION_RECORD=DIR records every robot that
logs in to DIR/<host>-<port>-<UTC time>-<n>.vv7rec without any code.
"""

import os
from types import TracebackType
from typing import TYPE_CHECKING, NamedTuple, Optional, Type, Union

from . import _native
from .errors import ArgumentTypeError, error_for

if TYPE_CHECKING:
    from .robot import Robot

DEFAULT_MAX_BYTES = 64 * 1024 * 1024
DEFAULT_FILES = 4
_INVALID_PARAMETER = 1003


class SessionRecordStats(NamedTuple):
    """Counters of a session recording."""

    recording: bool       # True while it runs
    frames: int           # frames written to the file(s)
    bytes: int            # bytes written, file headers included
    dropped: int          # frames not recorded because the queue was full
    files_rotated: int    # times the file was moved aside for a new one
    write_failures: int   # frames lost because the disk refused a write


def _whole_number(value: object, name: str) -> int:
    if isinstance(value, bool) or not isinstance(value, int):
        raise ArgumentTypeError(_INVALID_PARAMETER, "record_session", f"{name} must be an int, not {value!r}")
    return value


class SessionRecording:
    """A running recording of one robot's connection (Robot.record_session). It starts
    when created and ends with stop() or when its with block is left, also on an
    exception; stats() reads its counters at any time."""

    def __init__(self, robot: "Robot", path: Union[str, "os.PathLike[str]"], max_bytes: int = DEFAULT_MAX_BYTES,
                 files: int = DEFAULT_FILES) -> None:
        self.robot = robot
        self.path = os.fspath(path)
        max_bytes = _whole_number(max_bytes, "max_bytes")
        files = _whole_number(files, "files")
        if max_bytes <= 0 or files <= 0:
            raise error_for(_INVALID_PARAMETER, "record_session", f"max_bytes and files must be above 0, not "
                                                                   f"{max_bytes} and {files}", robot=robot.address)
        robot._ensure_open("record_session")
        code = _native.session_record_start(robot.handle, self.path, max_bytes, files)
        if code != 0:
            raise error_for(code, "record_session", robot=robot.address)
        self._final: Optional[SessionRecordStats] = None

    def stats(self) -> SessionRecordStats:
        """The counters now (after stop(): the final ones)."""
        if self._final is not None:
            return self._final
        code, counters = _native.session_record_stats(self.robot.handle)
        if code != 0 or counters is None:
            raise error_for(code, "session_record_stats", robot=self.robot.address)
        return SessionRecordStats(*counters)

    def stop(self) -> SessionRecordStats:
        """Ends the recording once what is queued is written; its final counters. Safe to call twice."""
        if self._final is None:
            # Robot.close() stops its recordings before the context goes, so the handle is still this robot's.
            _native.session_record_stop(self.robot.handle)
            code, counters = _native.session_record_stats(self.robot.handle)
            self._final = SessionRecordStats(*counters) if code == 0 and counters is not None else \
                SessionRecordStats(False, 0, 0, 0, 0, 0)
        return self._final

    def __enter__(self) -> "SessionRecording":
        return self

    def __exit__(self, kind: Optional[Type[BaseException]], error: Optional[BaseException],
                 trace: Optional[TracebackType]) -> None:
        self.stop()
