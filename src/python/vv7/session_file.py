"""Reading session recordings: what one robot connection sent and received.

    from vv7 import session_file

    recording = session_file.read("cell.vv7rec", whole_set=True)
    for record in recording.records:
        print(record.time, record.category, record.command, record.decode())
    if recording.cut:
        print("the tail was cut:", recording.cut_tails)

A recording is a 16-byte header and records of (time, direction, kind, command
code, payload, CRC-32). A reader stops at the first record that is incomplete,
of an impossible size or with a wrong CRC: everything before it is valid (a
crashed writer leaves a file readable up to its last complete record), and the
cut is reported, not raised. A file whose header is wrong raises
NotARecording. A rotated set PATH.N .. PATH.1, PATH is read oldest first.

Records are classified for a timeline: sent frames are requests; received
frames are events (code 2), pushes (the controller's unsolicited joint-status,
joint-angle, end-speed and move-progress frames) or replies; the library's own
entries are notes (text, or a count of frames the recorder dropped). The
controller's payloads are decoded by the library's codec.
"""

import dataclasses
import os
import struct
import zlib
from typing import Any, Dict, List, Optional, Tuple

from . import _native

MAGIC = b"VV7REC\x00\x01"
VERSION = 1
HEADER_BYTES = 16
MAX_DATA_BYTES = 4194304
# time (8), direction, kind (1 each), code (4): the part of a record the size counts before the data.
_FIXED_BYTES = 14
_CRC_BYTES = 4
_MIN_SIZE = _FIXED_BYTES + _CRC_BYTES
_SIZE = struct.Struct("<I")
_FIXED = struct.Struct("<QBBi")

SENT, RECEIVED, OWN_NOTE = 0, 1, 2
FRAME, DROPPED_NOTE, TEXT_NOTE = 0, 1, 2

REQUEST, REPLY, EVENT, PUSH, NOTE = "request", "reply", "event", "push", "note"
CATEGORIES = (REQUEST, REPLY, EVENT, PUSH, NOTE)
EVENT_CODE = 2
# The controller's unsolicited status frames, as the library routes them: joint status,
# joint angles (the waypoint push), end speed and move progress.
PUSH_CODES = frozenset({3, 7, 11, 133})

NOT_A_RECORDING = "not a session recording"


class NotARecording(ValueError):
    """A file whose header is not that of a session recording (or that cannot be read)."""

    def __init__(self, path: str, detail: str = "") -> None:
        super().__init__(f"{path}: {NOT_A_RECORDING}" + (f" ({detail})" if detail else ""))
        self.path = path


@dataclasses.dataclass(frozen=True)
class CutTail:
    """The unread end of one file: `unread_bytes` from `offset` on."""

    path: str
    offset: int
    unread_bytes: int


@dataclasses.dataclass(frozen=True)
class Record:
    """One record: `time_us` in microseconds since the Unix epoch, `direction`
    (SENT, RECEIVED, OWN_NOTE), `kind` (FRAME, DROPPED_NOTE, TEXT_NOTE), the frame's
    command `code` and its payload `data` exactly as on the wire."""

    time_us: int
    direction: int
    kind: int
    code: int
    data: bytes

    @property
    def time(self) -> float:
        """Seconds since the Unix epoch."""
        return self.time_us / 1e6

    @property
    def category(self) -> str:
        """request, reply, event, push or note."""
        if self.kind != FRAME or self.direction not in (SENT, RECEIVED):
            return NOTE
        if self.direction == SENT:
            return REQUEST
        if self.code == EVENT_CODE:
            return EVENT
        return PUSH if self.code in PUSH_CODES else REPLY

    @property
    def command(self) -> str:
        """The command code's name in the library's table ("" for notes and codes without one)."""
        return command_name(self.code) if self.kind == FRAME else ""

    @property
    def note(self) -> str:
        """The text of a text note ("" otherwise)."""
        return self.data.decode("utf-8", "replace") if self.kind == TEXT_NOTE else ""

    @property
    def dropped(self) -> int:
        """Frames not recorded, for a dropped note (0 otherwise or when its count is missing)."""
        if self.kind != DROPPED_NOTE or len(self.data) < 4:
            return 0
        return int(_SIZE.unpack_from(self.data)[0])

    def decode(self) -> Optional[Dict[str, Any]]:
        """The payload of a frame the controller sent, decoded: a dict with "kind" one of
        "event" (type, code, text), "joint_status" (joints rad, and per joint position,
        current, voltage V, temperature C), "joint_angles" (joints rad), "end_speed"
        (m/s), "progress" (waypoint number) or "status" (a reply's status and text);
        None for requests, notes and payloads that do not decode."""
        if self.kind != FRAME or self.direction != RECEIVED:
            return None
        decoded: Optional[Dict[str, Any]] = _native.decode_received_frame(self.code, self.data)
        return decoded


@dataclasses.dataclass
class Recording:
    """The records of one file or of a rotated set (oldest first), and where reading stopped early."""

    files: List[str]
    records: List[Record]
    cut_tails: List[CutTail]

    @property
    def cut(self) -> bool:
        return bool(self.cut_tails)

    @property
    def duration(self) -> float:
        """Seconds from the first record to the last (0 for fewer than two)."""
        return (self.records[-1].time_us - self.records[0].time_us) / 1e6 if len(self.records) > 1 else 0.0

    def counts(self) -> Dict[str, int]:
        """Records per category, every category present."""
        counts = dict.fromkeys(CATEGORIES, 0)
        for record in self.records:
            counts[record.category] += 1
        return counts

    def dropped(self) -> int:
        """Frames the recorder could not write, from its dropped notes."""
        return sum(record.dropped for record in self.records)


_command_names: Optional[Dict[int, str]] = None


def command_name(code: int) -> str:
    """The short name of a command code ("RobotMove" for 22); "" for a code the table does not name."""
    global _command_names
    if _command_names is None:
        prefix = "CommunicationType_"
        _command_names = {number: name[len(prefix):] if name.startswith(prefix) else name
                          for number, name in _native.command_names().items()}
    return _command_names.get(code, "")


def parse(content: bytes, path: str = "<bytes>") -> Tuple[List[Record], Optional[CutTail]]:
    """The valid records of one file's content, and the cut tail if reading stopped early.
    Raises NotARecording for a wrong header."""
    if len(content) < HEADER_BYTES or content[:8] != MAGIC:
        raise NotARecording(path)
    version, _reserved = struct.unpack_from("<II", content, 8)
    if version != VERSION:
        raise NotARecording(path, f"format version {version}")
    records: List[Record] = []
    view = memoryview(content)
    offset = HEADER_BYTES
    while offset < len(content):
        end = _record_end(view, offset)
        if end is None:
            return records, CutTail(path, offset, len(content) - offset)
        time_us, direction, kind, code = _FIXED.unpack_from(view, offset + 4)
        records.append(Record(time_us, direction, kind, code, bytes(view[offset + 4 + _FIXED_BYTES:end - _CRC_BYTES])))
        offset = end
    return records, None


def _record_end(view: memoryview, offset: int) -> Optional[int]:
    """Where the record at `offset` ends, or None when it is incomplete, of an impossible size or its CRC is wrong."""
    if offset + _SIZE.size > len(view):
        return None
    size = int(_SIZE.unpack_from(view, offset)[0])
    end = offset + _SIZE.size + size
    if size < _MIN_SIZE or size > MAX_DATA_BYTES + _MIN_SIZE or end > len(view):
        return None
    (crc,) = _SIZE.unpack_from(view, end - _CRC_BYTES)
    if zlib.crc32(view[offset + _SIZE.size:end - _CRC_BYTES]) != crc:
        return None
    return end


def rotated_set(path: str) -> List[str]:
    """PATH.N .. PATH.1, PATH: the files of a rotated recording that exist, oldest first
    (PATH itself always, so that a missing file is reported by the reader)."""
    older: List[str] = []
    number = 1
    while os.path.isfile(f"{path}.{number}"):
        older.append(f"{path}.{number}")
        number += 1
    return [*reversed(older), path]


def read(path: str, whole_set: bool = False) -> Recording:
    """The records of `path`, or with `whole_set` of its rotated set oldest first.
    Raises NotARecording for a file with a wrong header and OSError when one cannot be read."""
    files = rotated_set(path) if whole_set else [path]
    recording = Recording(files, [], [])
    for name in files:
        with open(name, "rb") as source:
            content = source.read()
        records, cut = parse(content, name)
        recording.records.extend(records)
        if cut is not None:
            recording.cut_tails.append(cut)
    return recording

