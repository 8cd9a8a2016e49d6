"""`vv7 replay`: a session recording as a timeline, its pushes as CSV, or played
back into a running simulator's browser view (the simulator paces the controller's
side of the recording; this command starts it and waits for its end)."""

import argparse
import contextlib
import csv
import json
import os
import socket
import sys
import time
from typing import Any, Dict, TextIO, Tuple

from . import cli, cli_common, session_file
from .session_file import CutTail, Record, Recording

DIRECTIONS = {session_file.SENT: "sent", session_file.RECEIVED: "received", session_file.OWN_NOTE: "note"}
PLURALS = {"request": "requests", "reply": "replies", "event": "events", "push": "pushes", "note": "notes"}
PUSH_LABELS = {"joint_angles": "joint angles", "joint_status": "joint status"}
JOINT_COLUMNS = [f"j{n}" for n in range(1, 7)]
CSV_COLUMNS = ["time", "unix_time", "code", "push", *JOINT_COLUMNS,
               *[f"{field}{n}" for field in ("current", "voltage", "temperature") for n in range(1, 7)],
               "end_speed", "progress"]
# How often the simulator is asked whether it finished, and how long past the
# recording's own duration it may take.
POLL_INTERVAL = 0.1
FINISH_MARGIN = 10.0
CONTROL_TIMEOUT = 5.0

SUMMARY = "A session recording as a timeline, its pushes as CSV, or played into the simulator's view."
EXAMPLES = """\
  vv7 replay cell.vv7rec                         (one line per record, then a summary)
  vv7 replay cell.vv7rec --all-files             (also cell.vv7rec.N .. cell.vv7rec.1 first)
  vv7 replay cell.vv7rec --json | jq 'select(.category == "event")'
  vv7 replay cell.vv7rec --csv pushes.csv        (time, code and decoded fields of each push)
  robot-sim --control-port 7000 --http-port 8090 &
  vv7 replay cell.vv7rec --into 127.0.0.1:7000 --speed 2
Categories: request (sent), reply, event (code 2), push (joint status 3, joint
angles 7, end speed 11, move progress 133) and note (the recorder's own lines).
A cut tail (a record left incomplete or damaged) ends the reading; it is reported,
not an error. --into plays the controller's side at --speed times real time: the
simulated arm follows the recorded joints, events appear in the view and connected
clients get the recorded pushes. HOST:PORT there is the simulator's control port."""


def control_address(text: str) -> Tuple[str, int]:
    """HOST:PORT of the simulator's control port (no default: it is chosen when robot-sim starts)."""
    host, port = cli_common.address(text)
    if not ("]:" in text if text.startswith("[") else text.count(":") == 1):
        raise argparse.ArgumentTypeError(f"give the simulator's control port: {text}:PORT")
    return host, port


def add_arguments(sub: argparse.ArgumentParser) -> None:
    sub.add_argument("file", metavar="FILE", help="the recording (PATH; with --all-files its rotated set)")
    sub.add_argument("--all-files", action="store_true",
                     help="read the rotated set FILE.N .. FILE.1, FILE, oldest first")
    output = sub.add_mutually_exclusive_group()
    output.add_argument("--json", action="store_true", help="one JSON object per record, then a summary object")
    output.add_argument("--csv", metavar="OUT", help="write the pushes to OUT as CSV ('-': standard output)")
    output.add_argument("--into", type=control_address, metavar="HOST:PORT",
                        help="play the controller's side into the simulator at this control port")
    sub.add_argument("--speed", type=cli_common._positive, metavar="X", help="with --into: times real time (default 1)")


# ---- Records as plain values ---------------------------------------------------------

def event_fields(decoded: Dict[str, Any]) -> Dict[str, Any]:
    name = cli_common.event_name(int(decoded["type"]))
    return {"type": decoded["type"], "name": name, "code": decoded["code"], "text": decoded["text"]}


def record_fields(record: Record, start_us: int) -> Dict[str, Any]:
    """What the timeline and --json show of one record."""
    fields: Dict[str, Any] = {
        "time": round((record.time_us - start_us) / 1e6, 6),
        "unix_time": record.time,
        "category": record.category,
        "direction": DIRECTIONS.get(record.direction, str(record.direction)),
        "code": record.code,
        "command": record.command,
        "bytes": len(record.data),
    }
    if record.kind == session_file.TEXT_NOTE:
        fields["note"] = record.note
    elif record.kind == session_file.DROPPED_NOTE:
        fields["dropped"] = record.dropped
    elif record.kind != session_file.FRAME:
        fields["note_kind"] = record.kind
    decoded = record.decode()
    if decoded is None:
        return fields
    kind = decoded["kind"]
    if kind == "event":
        fields["event"] = event_fields(decoded)
    elif kind == "status":
        fields["status"], fields["status_text"] = decoded["status"], decoded["text"]
    else:
        fields["push"] = kind
        for key in ("joints", "joint_status", "end_speed", "progress"):
            if key in decoded:
                fields[key] = decoded[key]
    return fields


def summary_fields(recording: Recording) -> Dict[str, Any]:
    first = recording.records[0].time if recording.records else None
    return {
        "files": recording.files,
        "records": len(recording.records),
        "counts": recording.counts(),
        "duration": recording.duration,
        "start": first,
        "dropped": recording.dropped(),
        "cut_tails": [{"file": cut.path, "offset": cut.offset, "unread_bytes": cut.unread_bytes}
                      for cut in recording.cut_tails],
    }


# ---- Text ----------------------------------------------------------------------------

def describe(fields: Dict[str, Any]) -> str:
    """The summary column of a timeline line."""
    if "event" in fields:
        event = fields["event"]
        name = f" {event['name']}" if event["name"] else ""
        return f"event {event['type']}{name} code {event['code']} {event['text']!r}"
    if "joints" in fields:
        return f"{PUSH_LABELS.get(fields['push'], fields['push'])}  {cli_common.fmt(fields['joints'])}"
    if "end_speed" in fields:
        return f"end speed {fields['end_speed']:.4f} m/s"
    if "progress" in fields:
        return f"progress waypoint {fields['progress']}"
    if "status" in fields:
        text = f" {fields['status_text']!r}" if fields["status_text"] else ""
        return f"status {fields['status']}{text}"
    if "note" in fields:
        return f"note {fields['note']!r}"
    if "dropped" in fields:
        return f"dropped {fields['dropped']} frames (recorder queue full)"
    if fields["category"] == "push":
        return f"push ({fields['bytes']} bytes, not decoded)"
    return f"{fields['bytes']} bytes"


def timeline_line(fields: Dict[str, Any]) -> str:
    command = f"{fields['command'] or 'code'} {fields['code']}" if fields["category"] != "note" else ""
    return f"{fields['time']:10.3f}  {fields['category']:<8} {command:<40} {describe(fields)}"


def cut_text(cut: CutTail) -> str:
    return f"{cut.unread_bytes} bytes unread in {cut.path} from offset {cut.offset}"


def summary_text(summary: Dict[str, Any]) -> str:
    counts = summary["counts"]
    parts = ", ".join(f"{counts[name]} {PLURALS[name] if counts[name] != 1 else name}"
                      for name in session_file.CATEGORIES)
    start = (time.strftime("%Y-%m-%d %H:%M:%S", time.localtime(summary["start"]))
             if summary["start"] is not None else "-")
    cuts = [f"{cut['unread_bytes']} bytes unread in {cut['file']} from offset {cut['offset']}"
            for cut in summary["cut_tails"]]
    return "\n".join([
        f"records   {summary['records']} ({parts})",
        f"duration  {summary['duration']:.3f} s from {start}",
        f"dropped   {summary['dropped']} frames not recorded",
        f"cut tail  {'; '.join(cuts) if cuts else 'none'}",
        f"files     {' '.join(summary['files'])}",
    ])


def write_timeline(recording: Recording, out: TextIO, as_json: bool) -> None:
    start = recording.records[0].time_us if recording.records else 0
    for record in recording.records:
        fields = record_fields(record, start)
        out.write((json.dumps(fields) if as_json else timeline_line(fields)) + "\n")
    summary = summary_fields(recording)
    out.write((json.dumps({"summary": summary}) if as_json else "\n" + summary_text(summary)) + "\n")


# ---- CSV -----------------------------------------------------------------------------

def push_row(record: Record, start_us: int) -> Dict[str, Any]:
    decoded = record.decode() or {}
    row: Dict[str, Any] = {"time": f"{(record.time_us - start_us) / 1e6:.6f}", "unix_time": f"{record.time:.6f}",
                           "code": record.code, "push": decoded.get("kind", "")}
    row.update(zip(JOINT_COLUMNS, (repr(value) for value in decoded.get("joints", ()))))
    for number, joint in enumerate(decoded.get("joint_status", ()), 1):
        for field in ("current", "voltage", "temperature"):
            row[f"{field}{number}"] = repr(joint[field])
    for key in ("end_speed", "progress"):
        if key in decoded:
            row[key] = repr(decoded[key])
    return row


def write_csv(recording: Recording, out: TextIO) -> int:
    """The pushes as CSV rows; how many."""
    start = recording.records[0].time_us if recording.records else 0
    writer = csv.DictWriter(out, fieldnames=CSV_COLUMNS, lineterminator="\n")
    writer.writeheader()
    rows = 0
    for record in recording.records:
        if record.category == session_file.PUSH:
            writer.writerow(push_row(record, start))
            rows += 1
    return rows


# ---- Into the simulator --------------------------------------------------------------

class SimulatorControl:
    """A line-per-command connection to robot-sim's control port."""

    def __init__(self, target: Tuple[str, int]) -> None:
        self._socket = socket.create_connection(target, timeout=CONTROL_TIMEOUT)
        self._replies = self._socket.makefile("r", encoding="utf-8", newline="\n")

    def command(self, line: str) -> str:
        self._socket.sendall((line + "\n").encode())
        reply = self._replies.readline()
        if not reply:
            raise ConnectionError("the simulator closed its control connection")
        return reply.strip()

    def close(self) -> None:
        self._replies.close()
        self._socket.close()


def play_into(args: argparse.Namespace, recording: Recording) -> int:
    host, port = args.into
    verb = "replay-all" if args.all_files else "replay"
    try:
        control = SimulatorControl((host, port))
    except OSError as error:
        return cli.fail("replay", cli_common.EXIT_CONNECTION, f"no simulator control port at {host}:{port}: {error}")
    try:
        reply = control.command(f"{verb} {args.speed!r} {os.path.abspath(args.file)}")
        if not reply.startswith("ok"):
            return cli.fail("replay", cli_common.EXIT_REFUSED, f"the simulator refused the recording: {reply}")
        print(f"replaying {args.file} into {host}:{port} at {args.speed:g}x: {reply[2:].strip()}", flush=True)
        # The simulator keeps the schedule; this only waits for its end, bounded by the recording's length.
        deadline = time.monotonic() + recording.duration / args.speed + FINISH_MARGIN
        try:
            while True:
                status = control.command("replay-status")
                if not status.startswith("ok playing"):
                    break
                if time.monotonic() > deadline:
                    control.command("replay-stop")
                    return cli.fail("replay", cli_common.EXIT_CONNECTION, "the simulator did not finish the replay in time")
                time.sleep(POLL_INTERVAL)
        except KeyboardInterrupt:
            with contextlib.suppress(OSError):
                control.command("replay-stop")
            raise
        print(f"replay ended: {status[2:].strip()}", flush=True)
        if status.startswith("ok finished"):
            return cli_common.EXIT_OK
        return cli.fail("replay", cli_common.EXIT_REFUSED, f"the replay did not play to its end: {status}")
    except OSError as error:
        return cli.fail("replay", cli_common.EXIT_CONNECTION, f"simulator control connection: {error}")
    finally:
        control.close()


# ---- The command ---------------------------------------------------------------------

def run(args: argparse.Namespace) -> int:
    if args.speed is not None and args.into is None:
        raise cli_common.UsageError("--speed goes with --into")
    if args.into is not None and "\n" in args.file:
        raise cli_common.UsageError("--into: the simulator takes no file name with a line break")
    args.speed = 1.0 if args.speed is None else args.speed
    try:
        recording = session_file.read(args.file, whole_set=args.all_files)
    except session_file.NotARecording as error:
        return cli.fail("replay", cli_common.EXIT_BAD_FILE, str(error))
    except OSError as error:
        return cli.fail("replay", cli_common.EXIT_BAD_FILE, f"{error.filename or args.file}: {error.strerror or error}")
    for cut in recording.cut_tails:
        print(f"vv7 replay: the tail was cut: {cut_text(cut)}", file=sys.stderr)
    if args.into is not None:
        return play_into(args, recording)
    if args.csv is not None:
        if args.csv == "-":
            write_csv(recording, sys.stdout)
            return cli_common.EXIT_OK
        try:
            with open(args.csv, "w", newline="", encoding="utf-8") as out:
                rows = write_csv(recording, out)
        except OSError as error:
            return cli.fail("replay", cli_common.EXIT_BAD_FILE, f"{args.csv}: {error.strerror or error}")
        print(f"{rows} pushes written to {args.csv}")
        return cli_common.EXIT_OK
    write_timeline(recording, sys.stdout, args.json)
    return cli_common.EXIT_OK

