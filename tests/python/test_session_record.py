"""Session recordings from Python against robot-sim: Robot.record_session as a
context manager (also ended by an exception), its argument errors, `vv7 record`
as a program (ended by --seconds and by Ctrl-C) and VV7_SESSION_RECORD.

The files are decoded here with zlib's CRC-32, independently of the library's
own reader, so a format the two sides disagree on shows."""

import os
import re
import signal
import struct
import subprocess
import time
import zlib

import pytest

import vv7

from test_vv7_cli import OK, USAGE, cli_command, cli_env, run_cli

HEADER = b"VV7REC\x00\x01" + struct.pack("<II", 1, 0)
GET_ROBOT_STATE, LOGIN, JOINT_STATUS_PUSH = 26, 0, 3


def decode(path):
    """[(time_us, direction, kind, code, data)] of one file, and the bytes after its last whole record."""
    with open(path, "rb") as file:
        data = file.read()
    assert data[:16] == HEADER
    records, at = [], 16
    while at + 4 <= len(data):
        (size,) = struct.unpack_from("<I", data, at)
        if size < 18 or at + 4 + size > len(data):
            break
        body = data[at + 4:at + size]
        (crc,) = struct.unpack_from("<I", data, at + size)
        if zlib.crc32(body) != crc:
            break
        time_us, direction, kind, code = struct.unpack_from("<QBBi", body)
        records.append((time_us, direction, kind, code, body[14:]))
        at += 4 + size
    return records, len(data) - at


def decode_set(path, files):
    records = []
    for index in range(files - 1, -1, -1):
        name = path if index == 0 else f"{path}.{index}"
        if os.path.exists(name):
            found, left = decode(name)
            assert left == 0, name
            records += found
    return records


def frames(records, direction=None):
    return [r for r in records if r[2] == 0 and (direction is None or r[1] == direction)]


def notes(records):
    return [r[4].decode() for r in records if r[1] == 2 and r[2] == 2]


@pytest.fixture
def robot(sim):
    with vv7.connect(port=sim.port) as connected:
        yield connected


def test_record_session_holds_the_calls_made_inside_its_block(robot, tmp_path):
    path = str(tmp_path / "session.vv7rec")
    with robot.record_session(path, max_bytes=4096, files=3) as recording:
        for _ in range(100):
            robot.state()
        running = recording.stats()
    final = recording.stats()
    assert running.recording and not final.recording
    assert final.dropped == 0 and final.write_failures == 0
    assert final.files_rotated > 0  # 200 frames and their notes do not fit 4096 bytes
    present = [p for p in (path, path + ".1", path + ".2") if os.path.exists(p)]
    assert len(present) >= 2 and all(os.path.getsize(p) <= 4096 for p in present)
    assert not os.path.exists(path + ".3")
    records = decode_set(path, 3)
    assert frames(records, 0)[-1][3] == GET_ROBOT_STATE
    assert notes(records)[-1] == "recording stopped"
    times = [r[0] for r in records]
    assert times == sorted(times)
    assert recording.stop() == final  # a second stop changes nothing


def test_an_exception_in_the_block_still_ends_the_recording(robot, tmp_path):
    path = str(tmp_path / "raised.vv7rec")
    with pytest.raises(RuntimeError):
        with robot.record_session(path):
            robot.state()
            raise RuntimeError("in the block")
    records, left = decode(path)
    assert left == 0
    assert notes(records)[-1] == "recording stopped"
    assert [r[3] for r in frames(records)] == [GET_ROBOT_STATE, GET_ROBOT_STATE]
    with robot.record_session(path):  # ended, so another may start
        pass


@pytest.mark.parametrize("arguments, error, code", [
    ({"max_bytes": 100}, vv7.ArgumentError, 1003),
    ({"files": 0}, vv7.ArgumentError, 1003),
    ({"files": 1001}, vv7.ArgumentError, 1003),
    ({"max_bytes": "64M"}, vv7.ArgumentTypeError, 1003),
    ({"files": 2.0}, vv7.ArgumentTypeError, 1003),
])
def test_bounds_the_library_refuses_raise_argument_errors(robot, tmp_path, arguments, error, code):
    with pytest.raises(error) as raised:
        robot.record_session(str(tmp_path / "x.vv7rec"), **arguments)
    assert raised.value.code == code
    assert not os.path.exists(tmp_path / "x.vv7rec")


def test_a_path_that_cannot_be_created_or_a_second_recording_is_refused(robot, tmp_path):
    with pytest.raises(vv7.RobotError) as raised:
        robot.record_session(str(tmp_path / "missing" / "x.vv7rec"))
    assert raised.value.code == 1005
    assert "cannot be created" in raised.value.text
    with robot.record_session(tmp_path / "first.vv7rec"):
        with pytest.raises(vv7.RobotError) as raised:
            robot.record_session(str(tmp_path / "second.vv7rec"))
        assert raised.value.code == 10001


SUMMARY = re.compile(r"recorded (\d+) frames, (\d+) bytes, (\d+) dropped(?:, \d+ files rotated)? to (.+)")


def check_recording(path, port, line):
    match = SUMMARY.fullmatch(line)
    assert match, line
    count, size, dropped, named = int(match[1]), int(match[2]), int(match[3]), match[4]
    assert named == path and dropped == 0
    records, left = decode(path)
    assert left == 0 and size == os.path.getsize(path)
    assert len(frames(records)) == count
    assert notes(records)[:2] == ["recording started", f"connection 127.0.0.1:{port} is up"]
    assert JOINT_STATUS_PUSH in {r[3] for r in frames(records, 1)}  # the pushes it switched on
    return records


def test_vv7_record_ends_after_its_seconds_with_a_summary(sim, tmp_path):
    sim.command("push-rate 100")
    path = str(tmp_path / "cli.vv7rec")
    result = run_cli("record", f"127.0.0.1:{sim.port}", path, "--seconds", "1", "--max-bytes", "1M")
    assert result.returncode == OK, result.stderr
    records = check_recording(path, sim.port, result.stdout.strip())
    assert notes(records)[-1] == "recording stopped"


def test_vv7_record_ends_on_ctrl_c_with_a_summary(sim, tmp_path):
    sim.command("push-rate 100")
    path = str(tmp_path / "interrupted.vv7rec")
    process = subprocess.Popen(cli_command("record", f"127.0.0.1:{sim.port}", path), stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE, text=True, env=cli_env())
    try:
        deadline = time.monotonic() + 30
        while time.monotonic() < deadline and (not os.path.exists(path) or os.path.getsize(path) < 2000):
            time.sleep(0.05)
        process.send_signal(signal.SIGINT)
        out, err = process.communicate(timeout=30)
    finally:
        process.kill()
        process.wait()
    assert process.returncode == OK, err
    check_recording(path, sim.port, out.strip())


def test_vv7_record_help_and_bad_arguments(tmp_path):
    result = run_cli("record", "--help")
    assert result.returncode == OK
    assert "vv7 record 127.0.0.1 run.vv7rec" in result.stdout and "--max-bytes" in result.stdout
    for bad in (["--max-bytes", "0"], ["--max-bytes", "12X"], ["--files", "0"], ["--seconds", "-1"]):
        result = run_cli("record", "127.0.0.1:1", str(tmp_path / "x.vv7rec"), *bad)
        assert result.returncode == USAGE, bad


@pytest.mark.parametrize("file, bounds, message", [
    ("missing/x.vv7rec", (), "vv7 record: cannot create "),
    ("x.vv7rec", ("--max-bytes", "100"), "vv7 record: bad argument: "),
    ("x.vv7rec", ("--files", "1001"), "vv7 record: bad argument: "),
])
def test_vv7_record_refuses_what_it_cannot_record_with_a_usage_error(sim, tmp_path, file, bounds, message):
    result = run_cli("record", f"127.0.0.1:{sim.port}", str(tmp_path / file), "--seconds", "1", *bounds)
    assert result.returncode == USAGE
    assert result.stdout == ""
    assert result.stderr.startswith(message), result.stderr


def test_the_environment_variable_records_every_log_in(sim, tmp_path):
    program = ("import vv7\n"
               f"with vv7.connect(port={sim.port}) as robot:\n"
               "    robot.state()\n")
    env = cli_env()
    env["VV7_SESSION_RECORD"] = str(tmp_path)
    result = subprocess.run(["/usr/bin/python3", "-c", program], env=env, capture_output=True, text=True, timeout=60)
    assert result.returncode == 0, result.stderr
    names = os.listdir(tmp_path)
    assert len(names) == 1
    assert re.fullmatch(rf"127\.0\.0\.1-{sim.port}-\d{{8}}T\d{{6}}-1\.vv7rec", names[0])
    records, left = decode(str(tmp_path / names[0]))
    assert left == 0
    assert GET_ROBOT_STATE in [r[3] for r in frames(records, 0)]
    assert notes(records)[-1] == "recording stopped"
