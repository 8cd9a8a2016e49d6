"""`vv7 record`: a session recording of one robot from the command line (see
vv7.session_record). Registered by vv7.cli's parser."""

import argparse
import sys
import time
from typing import Callable, Optional

from . import _native
from .errors import ConnectionLost, RobotError
from .session_record import DEFAULT_FILES, DEFAULT_MAX_BYTES, SessionRecordStats

# Pushes are taken off the queue this often; it is also how soon Ctrl-C and the end of --seconds are seen.
_SLICE = 0.2
# The command only drains the pushes it switched on: a few are enough room.
_PUSH_ROOM = 64
_FILE_ERROR = 1005  # RS_ERR_FILE: the file cannot be created

Command = Callable[..., argparse.ArgumentParser]


def _byte_count(text: str) -> int:
    """A size in bytes, with an optional K, M or G suffix (powers of 1024)."""
    units = {"k": 1 << 10, "m": 1 << 20, "g": 1 << 30}
    scale = units.get(text[-1:].lower(), 1)
    digits = text[:-1] if scale != 1 else text
    if not digits.isdigit() or int(digits) == 0:
        raise argparse.ArgumentTypeError(f"must be a size in bytes above 0 (K, M, G allowed): {text!r}")
    return int(digits) * scale


def add_record_command(command: Command, positive: Callable[[str], float], count: Callable[[str], int]) -> None:
    """Adds `vv7 record` through cli.build_parser's `command` helper."""
    sub = command("record", run_record,
                  "Record everything the robot's connection sends and receives into a session file.",
                  "  vv7 record 127.0.0.1 run.vv7rec                    (until Ctrl-C)\n"
                  "  vv7 record 127.0.0.1:8899 run.vv7rec --seconds 60\n"
                  "  vv7 record 10.0.0.7 cell.vv7rec --max-bytes 16M --files 8\n"
                  "The controller's joint, waypoint and end-speed pushes are switched on while it records\n"
                  "(--no-pushes: only what else the connection carries). It ends on Ctrl-C, SIGTERM or after\n"
                  "--seconds with one line: frames, bytes and frames dropped. The file is readable\n"
                  "up to its last complete record even if the program is killed.")
    sub.add_argument("file", metavar="FILE", help="the recording (older ones become FILE.1, FILE.2, ...)")
    sub.add_argument("--seconds", type=positive, help="record this long (default: until Ctrl-C)")
    sub.add_argument("--max-bytes", type=_byte_count, default=DEFAULT_MAX_BYTES,
                     help="largest size of one file (default 64M, at least 4096)")
    sub.add_argument("--files", type=count, default=DEFAULT_FILES, help="most files kept (default 4)")
    sub.add_argument("--no-pushes", action="store_true", help="do not switch the controller's pushes on")


def summary(stats: SessionRecordStats, path: str) -> str:
    rotated = f", {stats.files_rotated} files rotated" if stats.files_rotated else ""
    failed = f", {stats.write_failures} lost to write errors" if stats.write_failures else ""
    return f"recorded {stats.frames} frames, {stats.bytes} bytes, {stats.dropped} dropped{rotated}{failed} to {path}"


def run_record(args: argparse.Namespace) -> int:
    from .cli_common import EXIT_CONNECTION, EXIT_OK, UsageError, session

    status = EXIT_OK
    with session(args) as robot:
        try:
            recording = robot.record_session(args.file, max_bytes=args.max_bytes, files=args.files)
        except RobotError as error:
            if error.code != _FILE_ERROR:
                raise
            raise UsageError(f"cannot create {args.file}: {error.text}") from None
        subscription: Optional[int] = None
        try:
            if not args.no_pushes:
                code, subscription = _native.push_subscribe(robot.handle, _PUSH_ROOM)
                if code != 0:
                    subscription = None
            deadline = None if args.seconds is None else time.monotonic() + args.seconds
            while deadline is None or time.monotonic() < deadline:
                left = _SLICE if deadline is None else min(_SLICE, max(0.0, deadline - time.monotonic()))
                if subscription is not None:
                    _native.push_take(subscription, left)  # the recording has them: only make room
                else:
                    time.sleep(left)
                if not robot.connected() and not robot.reconnecting():
                    raise ConnectionLost(10004, "record", "the connection ended", robot=robot.address)
        except KeyboardInterrupt:
            pass  # Ctrl-C or SIGTERM is how a recording without --seconds ends
        except ConnectionLost as error:
            print(f"vv7 record: connection failed: {error.text}", file=sys.stderr)
            status = EXIT_CONNECTION
        finally:
            if subscription is not None:
                _native.push_unsubscribe(subscription)
            stats = recording.stop()
        print(summary(stats, args.file), flush=True)
    return status
