"""Session recordings: vv7.session_file reading whole, cut, damaged and rotated
files; `vv7 replay` as a timeline, JSON and CSV; and played into robot-sim,
whose arm ends where the recording left it. Files come from the test writer
session_recording.py, with payloads in the wire's protocol-buffer encoding."""

import csv
import io
import json
import os
import random
import socket
import struct
import subprocess
import time

import pytest

from conftest import BUILD_DIR, Simulator
from session_recording import (DROPPED, END_SPEED, EVENT, FRAME, JOINT_ANGLES, JOINT_STATUS, NOTE, PROGRESS,
                               RECEIVED, SENT, TEXT, common_response, event_payload, general_payload, header,
                               joint_angles_payload, joint_status_payload, record, write)

import vv7
from vv7 import session_file

OK, REFUSED, USAGE, CONNECTION, BAD_FILE = 0, 1, 2, 3, 5
START_US = 1_765_000_000_000_000
MOVE = 22
FIRST_JOINTS = (0.1, -0.2, 1.2, 0.3, 1.5, 0.0)
STATUS_JOINTS = (0.25, -0.5, 1.0, 0.5, 1.25, 0.5)  # exact in single precision, as joint status carries them
FINAL_JOINTS = (0.4, -0.35, 1.05, 0.2, 1.3, -0.25)


def at(ms):
    return START_US + ms * 1000


# A scripted session: connected, a move asked and accepted, pushes while it runs,
# a collision, a refused move, a dropped-frames note, the end. (category, record)
SCRIPT = [
    ("note", record(at(0), NOTE, TEXT, 0, b"connected 127.0.0.1:8899")),
    ("request", record(at(5), SENT, FRAME, MOVE, b"\x0a\x02\x08\x01")),
    ("reply", record(at(7), RECEIVED, FRAME, MOVE, common_response(0, ""))),
    ("push", record(at(100), RECEIVED, FRAME, JOINT_ANGLES, joint_angles_payload(FIRST_JOINTS))),
    ("push", record(at(200), RECEIVED, FRAME, JOINT_STATUS, joint_status_payload(STATUS_JOINTS))),
    ("push", record(at(250), RECEIVED, FRAME, END_SPEED, general_payload(125))),
    ("push", record(at(260), RECEIVED, FRAME, PROGRESS, general_payload(3, kind=0))),
    ("event", record(at(300), RECEIVED, FRAME, EVENT, event_payload(1001, 7, "collision on joint 3"))),
    ("note", record(at(350), NOTE, DROPPED, 0, struct.pack("<I", 4))),
    ("request", record(at(400), SENT, FRAME, MOVE, b"")),
    ("reply", record(at(402), RECEIVED, FRAME, MOVE, common_response(3, "arm not started"))),
    ("push", record(at(600), RECEIVED, FRAME, JOINT_ANGLES, joint_angles_payload(FINAL_JOINTS))),
    ("note", record(at(700), NOTE, TEXT, 0, "recording stopped".encode())),
]
PUSHES = [item for category, item in SCRIPT if category == "push"]


def cli(*args, timeout=60):
    env = dict(os.environ)
    env["PYTHONPATH"] = os.pathsep.join(p for p in (BUILD_DIR, env.get("PYTHONPATH")) if p)
    return subprocess.run(["/usr/bin/python3", "-m", "vv7", *args], capture_output=True, text=True,
                          stdin=subprocess.DEVNULL, env=env, timeout=timeout)


@pytest.fixture
def scripted(tmp_path):
    path = tmp_path / "session.vv7rec"
    write(path, [item for _, item in SCRIPT])
    return str(path)


# ---- Reading: whole, cut, damaged, rotated ---------------------------------------------

def damaged_crc(records, index):
    """`records` with the last payload byte of record `index` flipped (its CRC no longer matches)."""
    changed = list(records)
    body = bytearray(changed[index])
    body[-5] ^= 0x40
    changed[index] = bytes(body)
    return changed


def with_size(item, size):
    return struct.pack("<I", size) + item[4:]


FRAMES = [item for _, item in SCRIPT[:6]]
CUT_RECORD = FRAMES[5][:11]  # size and part of the time of a record
LARGEST = record(at(1), RECEIVED, FRAME, 99, bytes(4194304))


def times(items):
    return [struct.unpack_from("<Q", item, 4)[0] for item in items]


# (id, file content, times of the records read, bytes left unread (None: nothing cut))
FILE_CASES = [
    ("clean", header() + b"".join(FRAMES), times(FRAMES), None),
    ("header only", header(), [], None),
    ("truncated mid-record", header() + b"".join(FRAMES[:5]) + CUT_RECORD, times(FRAMES[:5]), len(CUT_RECORD)),
    ("truncated in the size field", header() + b"".join(FRAMES[:5]) + FRAMES[5][:3], times(FRAMES[:5]), 3),
    ("bad CRC in the middle", header() + b"".join(damaged_crc(FRAMES, 2)), times(FRAMES[:2]),
     sum(map(len, FRAMES[2:]))),
    ("size below a record's least", header() + FRAMES[0] + with_size(FRAMES[1], 17) + FRAMES[2], times(FRAMES[:1]),
     len(FRAMES[1]) + len(FRAMES[2])),
    ("size beyond the largest record", header() + FRAMES[0] + with_size(FRAMES[1], 4194304 + 19),
     times(FRAMES[:1]), len(FRAMES[1])),
    ("a largest record whole", header() + LARGEST + FRAMES[0], times([LARGEST, FRAMES[0]]), None),
]


@pytest.mark.parametrize("content, read_times, unread", [case[1:] for case in FILE_CASES],
                         ids=[case[0] for case in FILE_CASES])
def test_reading_stops_at_the_first_bad_record_and_reports_the_cut(tmp_path, content, read_times, unread):
    path = tmp_path / "file.vv7rec"
    path.write_bytes(content)
    recording = session_file.read(str(path))
    assert [r.time_us for r in recording.records] == read_times
    if unread is None:
        assert not recording.cut
    else:
        assert [(cut.unread_bytes, cut.offset + cut.unread_bytes) for cut in recording.cut_tails] == \
            [(unread, len(content))]


def test_any_damage_leaves_a_prefix_of_the_records(tmp_path):
    """Cut anywhere or with any one byte changed, a file reads as the records
    before the damage: never an exception, never a record that was not written."""
    content = header() + b"".join(item for _, item in SCRIPT)
    written = session_file.parse(content)[0]
    ends = {16 + sum(len(item) for _, item in SCRIPT[:n]): n for n in range(len(SCRIPT) + 1)}
    path = tmp_path / "damaged.vv7rec"
    rng = random.Random(7)
    for at in [*ends, *(rng.randrange(16, len(content)) for _ in range(300))]:
        damaged = bytearray(content)
        cut = rng.random() < 0.5 or at == len(content)
        if cut:
            del damaged[at:]
        else:
            damaged[at] ^= 1 << rng.randrange(8)
        path.write_bytes(bytes(damaged))
        recording = session_file.read(str(path))
        assert recording.records == written[:len(recording.records)]
        # Only a file cut where a record ends reads without a cut tail.
        whole = ends.get(at) if cut else None
        assert (recording.cut, len(recording.records)) == ((False, whole) if whole is not None else
                                                            (True, len(recording.records)))


@pytest.mark.parametrize("content", [
    b"", b"VV7REC\x00\x01", b"VV7REC\x00\x02" + bytes(8), b"VV7REC\x00\x01" + struct.pack("<II", 2, 0),
    b"timestamp,joint1\n0.0,0.1\n",
], ids=["empty", "short header", "wrong magic", "wrong version", "a CSV file"])
def test_a_file_without_the_header_is_not_a_recording(tmp_path, content):
    path = tmp_path / "other.bin"
    path.write_bytes(content + b"".join(FRAMES))
    with pytest.raises(session_file.NotARecording, match="not a session recording"):
        session_file.read(str(path))


def test_a_rotated_set_is_read_oldest_first_each_file_on_its_own(tmp_path):
    path = str(tmp_path / "cell.vv7rec")
    # PATH.2 oldest; PATH.1 cut after its first record; PATH the newest.
    write(path + ".2", [record(at(1), RECEIVED, FRAME, EVENT, event_payload(20, 0, "startup done")),
                        record(at(2), SENT, FRAME, MOVE)])
    write(path + ".1", [record(at(3), SENT, FRAME, MOVE), record(at(4), SENT, FRAME, MOVE)[:-1]])
    write(path, [record(at(5), RECEIVED, FRAME, JOINT_ANGLES, joint_angles_payload(FINAL_JOINTS))])

    whole = session_file.read(path, whole_set=True)
    assert whole.files == [path + ".2", path + ".1", path]
    assert [r.time_us for r in whole.records] == [at(1), at(2), at(3), at(5)]
    assert [(cut.path, cut.offset) for cut in whole.cut_tails] == [(path + ".1", 16 + len(record(at(3), SENT, FRAME,
                                                                                                    MOVE)))]
    alone = session_file.read(path)
    assert alone.files == [path] and [r.time_us for r in alone.records] == [at(5)] and not alone.cut


# ---- Classes and decoding: the timeline, JSON and CSV ----------------------------------

def test_json_lines_classify_and_decode_every_record(scripted):
    result = cli("replay", scripted, "--json")
    assert result.returncode == OK, result.stderr
    lines = [json.loads(line) for line in result.stdout.splitlines()]
    records, summary = lines[:-1], lines[-1]["summary"]
    assert [line["category"] for line in records] == [category for category, _ in SCRIPT]
    assert [line["time"] for line in records] == pytest.approx(
        [(struct.unpack_from("<Q", item, 4)[0] - START_US) / 1e6 for _, item in SCRIPT])

    by_time = {round(line["time"] * 1000): line for line in records}
    assert by_time[300]["event"] == {"type": 1001, "name": "COLLISION", "code": 7, "text": "collision on joint 3"}
    assert by_time[5]["command"] == "RobotMove" and by_time[5]["direction"] == "sent"
    assert (by_time[7]["status"], by_time[402]["status"], by_time[402]["status_text"]) == (0, 3, "arm not started")
    assert by_time[100]["push"] == "joint_angles" and by_time[100]["joints"] == pytest.approx(FIRST_JOINTS)
    assert by_time[200]["joints"] == list(STATUS_JOINTS)
    assert [joint["current"] for joint in by_time[200]["joint_status"]] == [100, 101, 102, 103, 104, 105]
    assert by_time[250]["end_speed"] == pytest.approx(0.125) and by_time[260]["progress"] == 3
    assert by_time[0]["note"] == "connected 127.0.0.1:8899" and by_time[350]["dropped"] == 4

    assert summary["counts"] == {"request": 2, "reply": 2, "event": 1, "push": 5, "note": 3}
    assert summary["duration"] == pytest.approx(0.7) and summary["dropped"] == 4 and summary["cut_tails"] == []


def test_timeline_is_one_line_per_record_and_a_summary(scripted):
    with open(scripted, "ab") as out:
        out.write(SCRIPT[3][1][:20])  # a record the writer did not finish
    result = cli("replay", scripted)
    assert result.returncode == OK, result.stderr
    lines = result.stdout.splitlines()
    timeline = lines[:len(SCRIPT)]
    assert [line.split()[1] for line in timeline] == [category for category, _ in SCRIPT]
    assert "RobotMove 22" in timeline[1] and "status 3 'arm not started'" in timeline[10]
    assert "event 1001 COLLISION code 7 'collision on joint 3'" in timeline[7]
    assert [float(value) for value in timeline[11].split()[-6:]] == pytest.approx(FINAL_JOINTS, abs=1e-4)
    assert "records   13 (2 requests, 2 replies, 1 event, 5 pushes, 3 notes)" in lines
    assert "dropped   4 frames not recorded" in lines
    cut = f"20 bytes unread in {scripted} from offset {16 + sum(len(item) for _, item in SCRIPT)}"
    assert f"cut tail  {cut}" in lines and f"the tail was cut: {cut}" in result.stderr


def test_csv_rows_are_the_pushes_written(scripted, tmp_path):
    out = tmp_path / "pushes.csv"
    result = cli("replay", scripted, "--csv", str(out))
    assert result.returncode == OK, result.stderr
    with open(out, newline="") as source:
        rows = list(csv.DictReader(source))
    assert [int(row["code"]) for row in rows] == [struct.unpack_from("<I", item, 14)[0] for item in PUSHES]
    assert [float(row["time"]) for row in rows] == pytest.approx([0.1, 0.2, 0.25, 0.26, 0.6])
    joints = [[float(row[f"j{n}"]) for n in range(1, 7)] for row in rows if row["j1"]]
    assert joints == [pytest.approx(FIRST_JOINTS), list(STATUS_JOINTS), pytest.approx(FINAL_JOINTS)]
    assert [row["temperature6"] for row in rows] == ["", "40.0", "", "", ""]
    assert (float(rows[2]["end_speed"]), int(rows[3]["progress"])) == (pytest.approx(0.125), 3)
    # The same rows on standard output.
    assert list(csv.DictReader(io.StringIO(cli("replay", scripted, "--csv", "-").stdout))) == rows


# ---- Bad arguments and files -----------------------------------------------------------

@pytest.mark.parametrize("arguments, status, text", [
    ([], USAGE, "the following arguments are required: FILE"),
    (["{file}", "--speed", "2"], USAGE, "--speed goes with --into"),
    (["{file}", "--into", "127.0.0.1:1", "--speed", "0"], USAGE, "must be a positive number"),
    (["{file}", "--into", "127.0.0.1"], USAGE, "give the simulator's control port"),
    (["{file}", "--json", "--csv", "out.csv"], USAGE, "not allowed with argument"),
    (["{missing}"], BAD_FILE, "No such file"),
    (["{other}"], BAD_FILE, "not a session recording"),
    (["{file}", "--csv", "{missing}/out.csv"], BAD_FILE, "No such file"),
    (["{file}", "--into", "127.0.0.1:{closed}"], CONNECTION, "no simulator control port"),
], ids=["no file", "speed alone", "speed zero", "into without port", "json and csv", "missing file",
        "not a recording", "csv unwritable", "into nothing"])
def test_bad_arguments_and_files_exit_with_their_status(scripted, tmp_path, arguments, status, text):
    other = tmp_path / "notes.txt"
    other.write_text("not a recording\n")
    with socket.socket() as probe:  # a port nothing listens on
        probe.bind(("127.0.0.1", 0))
        closed = probe.getsockname()[1]
    names = {"file": scripted, "missing": str(tmp_path / "missing"), "other": str(other), "closed": closed}
    result = cli("replay", *[argument.format(**names) for argument in arguments])
    assert (result.returncode, result.stdout) == (status, "")
    assert text in result.stderr


# ---- Played into the simulator ---------------------------------------------------------

def replay_status(sim, timeout=10.0):
    """The simulator's replay status once it is no longer playing."""
    deadline = time.monotonic() + timeout
    while (status := sim.command("replay-status")).startswith("ok playing") and time.monotonic() < deadline:
        time.sleep(0.02)
    return status


def test_replay_into_the_simulator_moves_its_arm_and_sends_the_events(sim, scripted):
    with vv7.connect(port=sim.port) as watcher, watcher.events(timeout=10) as events:
        result = cli("replay", scripted, "--into", f"127.0.0.1:{sim.control_port}", "--speed", "4")
        assert result.returncode == OK, result.stderr
        assert "replay ended: finished played=6 frames=6" in result.stdout
        # The recorded collision reached this client like a live event.
        event = next(event for event in events if event.type == 1001)
        assert (event.code, event.content) == (7, "collision on joint 3")
        assert watcher.joints() == pytest.approx(FINAL_JOINTS, abs=1e-9)


def test_the_simulator_plays_a_recording_given_at_its_start(tmp_path):
    path = str(tmp_path / "cell.vv7rec")
    write(path + ".1", [record(at(0), RECEIVED, FRAME, JOINT_ANGLES, joint_angles_payload(FIRST_JOINTS))])
    write(path, [record(at(100), RECEIVED, FRAME, JOINT_STATUS, joint_status_payload(STATUS_JOINTS))])
    simulator = Simulator(extra=("--replay-all", path, "--speed", "2"))
    try:
        assert replay_status(simulator).startswith("ok finished played=2 frames=2")
        with vv7.connect(port=simulator.port) as robot:
            assert robot.joints() == pytest.approx(STATUS_JOINTS, abs=1e-9)
        # Played again through the control port, the single file only.
        assert simulator.command(f"replay 1 {path}.1").startswith("ok 1 records, 1 files")
        assert replay_status(simulator).startswith("ok finished played=1 frames=1")
        with vv7.connect(port=simulator.port) as robot:
            assert robot.joints() == pytest.approx(FIRST_JOINTS, abs=1e-9)
    finally:
        simulator.close()


def test_the_simulator_refuses_what_it_cannot_play(sim, tmp_path):
    other = tmp_path / "other.txt"
    other.write_text("hello\n")
    assert sim.command("replay-status") == "ok idle"
    for line, reply in [(f"replay 1 {other}", f"error {other}: not a session recording"),
                        (f"replay 1 {tmp_path}/missing", f"error {tmp_path}/missing: cannot be read"),
                        (f"replay 0 {other}", "error bad arguments for replay"),
                        ("replay 2", "error bad arguments for replay")]:
        assert sim.ask(line) == reply
    assert sim.command("replay-status") == "ok idle"
