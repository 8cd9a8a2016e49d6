"""The `vv7` command against robot-sim, run as a separate process: output, exit
status and the arm's state afterwards (read back through vv7 or the simulator's
control port)."""

import json
import math
import os
import pty
import re
import select
import signal
import socket
import subprocess
import time
import urllib.request

import pytest

from conftest import BUILD_DIR, HOME_JOINTS, Simulator

import vv7

FAR_JOINTS = (1.5, -0.8, 1.6, 0.6, 1.4, 1.0)
SET_JOINTS = (0.1, 0.2, 0.3, 0.4, 0.5, 0.6)
LINE_END = (0.1, -0.3, 1.3, 0.3, 1.4, 0.1)  # a straight line from HOME_JOINTS reaches it
OK, REFUSED, USAGE, CONNECTION, NOT_CONFIRMED, INTERRUPTED, TERMINATED = 0, 1, 2, 3, 4, 130, 143


def cli_command(*args):
    return ["/usr/bin/python3", "-m", "vv7", *args]


def cli_env():
    env = dict(os.environ)
    env["PYTHONPATH"] = os.pathsep.join(p for p in (BUILD_DIR, env.get("PYTHONPATH")) if p)
    return env


def run_cli(*args, timeout=60):
    return subprocess.run(cli_command(*args), capture_output=True, text=True, stdin=subprocess.DEVNULL,
                          env=cli_env(), timeout=timeout)


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def floats_after(label, text):
    """The numbers on the line of `text` starting with `label`."""
    line = next(line for line in text.splitlines() if line.startswith(label))
    return [float(number) for number in line[len(label):].split()]


def started(sim):
    with vv7.connect(port=sim.port, startup=True):
        pass


def joints_of(sim):
    with vv7.connect(port=sim.port) as robot:
        return robot.joints()


def at_home(sim):
    with vv7.connect(port=sim.port, startup=True) as robot:
        robot.move_joint(HOME_JOINTS)


def arrives(sim, target, timeout=10.0):
    deadline = time.monotonic() + timeout
    with vv7.connect(port=sim.port) as robot:
        while robot.joints() != pytest.approx(target, abs=1e-6) and time.monotonic() < deadline:
            time.sleep(0.05)
        return robot.joints() == pytest.approx(target, abs=1e-6)


def io_state(sim):
    with vv7.connect(port=sim.port) as robot:
        return robot.io.do["U_DO_00"], robot.io.ao["VO0"], robot.io.di["U_DI_00"]


def io_names(sim):
    with vv7.connect(port=sim.port) as robot:
        io = robot.io
        return set(io.di.names() + io.do.names() + io.ai.names() + io.ao.names())


RAISED = 0.02  # m: `move to` lifts the flange by this much from its pose at HOME_JOINTS


def raised_flange(sim):
    with vv7.connect(port=sim.port) as robot:
        x, y, z = robot.forward(HOME_JOINTS).pos
    return x, y, z + RAISED


def move_to_raised(sim):
    return ["move", "to", *(f"{value:.6f}" for value in raised_flange(sim)), "--wait", "--yes"]


def angles(values):
    return [str(value) for value in values]


def check_status_text(sim, result):
    assert floats_after("joints rad", result.stdout) == pytest.approx(SET_JOINTS)
    assert "state        STOPPED" in result.stdout
    assert len(floats_after("  J6", result.stdout)) == 3  # current, voltage, temperature


def check_status_json(sim, result):
    status = json.loads(result.stdout)
    with vv7.connect(port=sim.port) as robot:
        pose = robot.waypoint().pose
    assert status["joints"] == pytest.approx(SET_JOINTS)
    assert status["pose"]["pos"] == pytest.approx(pose.pos) and status["pose"]["ori"] == pytest.approx(pose.ori)
    assert status["state"] == "STOPPED" and status["logged_in"] is True and len(status["joint_status"]) == 6


def check_io_set(sim, result):
    assert io_state(sim) == (True, pytest.approx(2.5), False)
    assert result.stdout.split() == ["U_DO_00", "DO", "1", "VO0", "AO", "2.5"]  # the values read back


def check_input_untouched(sim, result):
    assert io_state(sim)[2] is False


def check_io_list(sim, result):
    listed = {line.split()[0] for line in result.stdout.splitlines()}
    assert listed == io_names(sim) | {"T_DI/O_00", "T_DI/O_01", "T_DI/O_02", "T_DI/O_03", "T_AI_00", "T_AI_01"}


def check_at(target):
    def check(sim, result):
        assert joints_of(sim) == pytest.approx(target, abs=1e-4)
    return check


def check_arrives(target):
    def check(sim, result):
        assert arrives(sim, target)
    return check


def check_raised(sim, result):
    with vv7.connect(port=sim.port) as robot:
        assert robot.waypoint().pose.pos == pytest.approx(raised_flange(sim), abs=1e-4)


def check_jog(sim, result):
    moved = [after - before for after, before in zip(joints_of(sim), HOME_JOINTS)]
    assert 0.0 < moved[2] <= 0.2 * 0.5 + 1e-6  # joint 3, at most speed x seconds
    assert moved[:2] + moved[3:] == pytest.approx([0.0] * 5, abs=1e-9)


def nothing_moved(sim, result):
    assert sim.requests(22) == 0 and sim.requests(23) == 0


def requested(code):
    def check(sim, result):
        assert sim.requests(code) == 1
    return check


def unchanged_joints(sim, result):
    assert joints_of(sim) == pytest.approx(SET_JOINTS)


SET = f"joint-angles {' '.join(angles(SET_JOINTS))}"
DEGREES = (0.0, -45.0, 90.0, 0.0, 90.0, 0.0)

# (id, set-up, arguments after the command's address (or a function of the simulator
# giving the whole command line), exit status, text in the output, check afterwards)
CASES = [
    ("status", [SET], ["status"], OK, "logged in", check_status_text),
    ("status json", [SET], ["status", "--json"], OK, "", check_status_json),
    ("status diagnosis refused", ["reply-code 15 5"], ["status"], REFUSED, "[get_diagnosis_info 10023]", None),
    ("status device refused", ["reply-code 38 5"], ["status", "--json"], REFUSED,
     "[get_device_info 10023]", None),
    ("io set", [], ["io", "set", "U_DO_00=1", "VO0=2.5"], OK, "", check_io_set),
    ("io get", ["arm-di 39 1"], ["io", "get", "U_DI_03", "T_AI_01", "--json"], OK, '{"U_DI_03": 1, "T_AI_01": 0.0}',
     None),
    ("io list", [], ["io", "--list"], OK, "U_DO_17", check_io_list),
    ("io set an input", [], ["io", "set", "U_DI_00=1"], USAGE, "U_DI_00 is an input", check_input_untouched),
    ("io unknown line", [], ["io", "get", "NO_SUCH"], USAGE, "no such I/O line", None),
    ("startup", [], ["startup", "--yes"], OK, "startup: done", requested(16)),
    ("startup refused", ["reply-code 16 5"], ["startup", "--yes"], REFUSED, "refused by the controller", None),
    ("move joint", [started], ["move", "joint", *angles(HOME_JOINTS), "--wait", "--yes"], OK, "arrived",
     check_at(HOME_JOINTS)),
    ("move in degrees", [started], ["move", "joint", *angles(DEGREES), "--deg", "--wait", "--yes"], OK, "arrived",
     check_at([math.radians(value) for value in DEGREES])),
    ("move line without waiting", [at_home], ["move", "line", *angles(LINE_END), "--yes"], OK, "moving to",
     check_arrives(LINE_END)),
    ("move to a position", [at_home], move_to_raised, OK, "arrived", check_raised),
    ("move not confirmed", [started], ["move", "joint", *angles(HOME_JOINTS), "--wait"], NOT_CONFIRMED,
     "not confirmed", nothing_moved),
    ("move refused before start-up", [SET], ["move", "joint", *angles(HOME_JOINTS), "--wait", "--yes"], REFUSED,
     "refused by the controller", unchanged_joints),
    ("move with five angles", [started], ["move", "joint", "0", "0", "0", "0", "0", "--yes"], USAGE,
     "six joint angles", nothing_moved),
    ("jog for a time", [at_home], ["jog", "3", "+", "--seconds", "0.5", "--speed", "0.2", "--yes"], OK, "joint 3 at",
     check_jog),
    ("jog held without a terminal", [started], ["jog", "3", "+", "--yes"], USAGE, "needs --seconds", nothing_moved),
    ("stop", [], ["stop"], OK, "stop: done", requested(89)),
    ("pause", [], ["pause"], OK, "pause: done", requested(91)),
    ("resume", [], ["resume", "--yes"], OK, "resume: done", requested(92)),
    ("shutdown", [], ["shutdown"], OK, "shutdown: done", requested(17)),
    ("recover", [], ["recover"], OK, "recover: done", requested(19)),
    ("bad event type", [], ["events", "--type", "NO_SUCH_EVENT"], USAGE, "unknown event type", None),
]


@pytest.mark.parametrize("setup, arguments, status, text, check", [case[1:] for case in CASES],
                         ids=[case[0] for case in CASES])
def test_command(sim, setup, arguments, status, text, check):
    for step in filter(callable, setup):
        step(sim)
    if callable(arguments):
        arguments = arguments(sim)
    sim.command("clear")  # count only the command's own requests (and forget earlier scripts)
    for line in setup:
        if not callable(line):
            sim.command(line)
    result = run_cli(arguments[0], f"127.0.0.1:{sim.port}", *arguments[1:])
    assert result.returncode == status, result.stderr
    assert text in (result.stdout if status == OK else result.stderr)
    if status != OK:
        assert len(result.stderr.strip().splitlines()) == 1, result.stderr  # one line, whatever failed
    if check is not None:
        check(sim, result)


def collided(sim):
    """Started, then stopped by the obstacle on joint 1: the diagnosis reports the collision."""
    sim.command("arm-obstacle 1 0.3")
    with vv7.connect(port=sim.port, startup=True) as robot:
        with pytest.raises(vv7.MotionInterrupted):
            robot.move_joint((0.5, 0.0, 0.0, 0.0, 0.0, 0.0))


def snapshot_of(viewer):
    with urllib.request.urlopen(viewer + "snapshot.json", timeout=10) as reply:
        return json.load(reply)


@pytest.fixture
def viewed_sim():
    """A simulator whose browser view reports the model and start-up state it has."""
    simulator = Simulator(extra=["--http-port", "0"])
    try:
        line = simulator.process.stdout.readline().split()
        assert line[0] == "viewer", line
        simulator.viewer = line[1]
        yield simulator
    finally:
        simulator.close()


# (id, set-up: control-port lines or functions of the simulator, alarms the diagnosis reports)
ARM_CASES = [
    ("not started", ["robot-type 3"], []),
    ("started", ["robot-type 5", started], []),
    ("collided", ["robot-type 1", collided], ["collision"]),
]


@pytest.mark.parametrize("setup, alarms", [case[1:] for case in ARM_CASES], ids=[case[0] for case in ARM_CASES])
def test_status_reports_the_arm_the_simulator_has(viewed_sim, setup, alarms):
    for step in setup:
        step(viewed_sim) if callable(step) else viewed_sim.command(step)
    result = run_cli("status", f"127.0.0.1:{viewed_sim.port}", "--json")
    assert result.returncode == OK, result.stderr
    status = json.loads(result.stdout)
    snapshot = snapshot_of(viewed_sim.viewer)
    assert status["model"]["type"] == snapshot["robotType"]
    assert status["model"]["lengths"] == pytest.approx(snapshot["links"])
    powered, started = snapshot["state"]["powered"], snapshot["state"]["started"]
    assert (status["startup"]["powered"], status["startup"]["started"]) == (powered, started)
    assert status["diagnosis"]["powered"] is powered and status["diagnosis"]["alarms"] == alarms
    assert (status["diagnosis"]["power_voltage"] > 0.0) is powered  # the supply reads 0 V while off
    device = status["device"]
    assert (device["revision"], device["manufacturer"], device["joint_type"]) == ("REV-C2", "VV7", "J-60")
    assert [joint["product_id"] for joint in device["joints"]] == [f"JP-{1000 + n}" for n in range(6)]
    text = run_cli("status", f"127.0.0.1:{viewed_sim.port}").stdout
    model = next(line for line in text.splitlines() if line.startswith("model ")).split()  # type N name value... m
    assert int(model[2]) == snapshot["robotType"]
    assert dict(zip(model[3:-1:2], map(float, model[4:-1:2]))) == pytest.approx(snapshot["links"], abs=1e-5)
    assert f"start-up     {'started' if started else 'not started'}" in text
    assert f"alarms       {' '.join(alarms) or 'none'}" in text


@pytest.mark.parametrize("arguments, status", [
    (["status", f"127.0.0.1:{free_port()}"], CONNECTION),
    (["status", "127.0.0.1:port"], USAGE),
    (["move", "127.0.0.1", "sideways", "1"], USAGE),
])
def test_no_controller_or_bad_address(arguments, status):
    result = run_cli(*arguments)
    assert result.returncode == status
    assert result.stdout == ""
    if status == CONNECTION:
        assert result.stderr.strip() == "vv7 status: connection failed: Socket connect failed. [login 10003]"


def test_events_prints_the_chosen_types_as_json_lines(sim):
    process = subprocess.Popen(cli_command("events", f"127.0.0.1:{sim.port}", "--json", "--count", "2",
                                           "--type", "STOPPED_BY_USER", "--type", "44"),
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, env=cli_env())
    try:
        assert process.stderr.readline().startswith("events of")  # subscribed
        for line in ("event 1001 5 bump", "event 1300 0 stopped", "event 44 1 board"):
            sim.command(line)
        out, _ = process.communicate(timeout=30)
    finally:
        process.kill()
        process.wait()
    records = [json.loads(line) for line in out.splitlines()]
    assert [(r["type"], r["name"], r["code"], r["content"]) for r in records] == [
        (1300, "STOPPED_BY_USER", 0, "stopped"), (44, "MOVE_STOPPED_BY_BOARD", 1, "board")]
    assert process.returncode == OK


def test_events_end_with_a_connection_failure_when_the_controller_closes(sim):
    process = subprocess.Popen(cli_command("events", f"127.0.0.1:{sim.port}", "--type", "1001"),
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, env=cli_env())
    try:
        assert process.stderr.readline().startswith("events of")
        sim.command("close")
        out, err = process.communicate(timeout=30)
    finally:
        process.kill()
        process.wait()
    assert process.returncode == CONNECTION and out == ""  # the filter left the disconnection event out
    assert "the controller closed the connection" in err


def test_watch_into_a_pipe_prints_one_plain_line_per_refresh(sim):
    sim.command(f"joint-angles {' '.join(map(str, SET_JOINTS))}")
    result = run_cli("watch", f"127.0.0.1:{sim.port}", "--count", "3", "--interval", "0.05")
    assert result.returncode == OK
    lines = result.stdout.splitlines()
    assert len(lines) == 3 and "\x1b" not in result.stdout
    assert all(re.search(r"STOPPED joints +0\.1000 +0\.2000 +0\.3000 +0\.4000 +0\.5000 +0\.6000", line)
               for line in lines)


def read_terminal(descriptor, until, timeout=20.0):
    seen = b""
    deadline = time.monotonic() + timeout
    while until not in seen and time.monotonic() < deadline:
        if select.select([descriptor], [], [], 0.1)[0]:
            try:
                seen += os.read(descriptor, 4096)
            except OSError:
                break
    return seen


def on_terminal(*arguments):
    """The command with a pseudo-terminal as its standard input and output."""
    controller, terminal = pty.openpty()
    process = subprocess.Popen(cli_command(*arguments), stdin=terminal, stdout=terminal, stderr=terminal,
                               env=cli_env(), start_new_session=True)
    os.close(terminal)
    return process, controller


def test_watch_on_a_terminal_redraws_in_place_and_quits_on_q(sim):
    process, terminal = on_terminal("watch", f"127.0.0.1:{sim.port}", "--interval", "0.1")
    try:
        sim.command("event 1001 5 bump")
        screen = read_terminal(terminal, b"1001")  # the event reached the view
        screen += read_terminal(terminal, b"\x1b[H", timeout=5)
        os.write(terminal, b"q")
        assert process.wait(timeout=20) == OK
    finally:
        process.kill()
        process.wait()
        os.close(terminal)
    assert b"(q quits)" in screen and screen.count(b"\x1b[H") >= 2  # redrawn from the top


@pytest.mark.parametrize("answer, status, moves", [(b"y\n", OK, 1), (b"\n", NOT_CONFIRMED, 0)])
def test_a_move_asks_on_the_terminal_first(sim, answer, status, moves):
    started(sim)
    sim.command("clear")
    process, terminal = on_terminal("move", f"127.0.0.1:{sim.port}", "joint", *angles(HOME_JOINTS), "--wait")
    try:
        prompt = read_terminal(terminal, b"[y/N]")
        assert sim.requests(22) == 0  # nothing sent while it asks
        os.write(terminal, answer)
        assert process.wait(timeout=30) == status
    finally:
        process.kill()
        process.wait()
        os.close(terminal)
    assert b"joint move to joints [ 0.0000 -0.2000  1.2000  0.3000  1.5000  0.0000]" in prompt
    assert sim.requests(22) == moves


@pytest.fixture
def real_time_sim():
    simulator = Simulator(time_scale=1.0)
    with vv7.connect(port=simulator.port, startup=True):
        pass
    yield simulator
    simulator.close()


def standing_still(sim):
    before = joints_of(sim)
    time.sleep(0.3)
    return joints_of(sim) == before


@pytest.mark.parametrize("signal_number, status, text", [
    (signal.SIGINT, INTERRUPTED, "interrupted"), (signal.SIGTERM, TERMINATED, "terminated")])
def test_ctrl_c_or_sigterm_during_a_move_stops_the_arm(real_time_sim, signal_number, status, text):
    process = subprocess.Popen(cli_command("move", f"127.0.0.1:{real_time_sim.port}", "joint",
                                           *map(str, FAR_JOINTS), "--speed", "0.3", "--wait", "--yes"),
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, env=cli_env())
    try:
        assert real_time_sim.wait_for("requests 22", "ok 1", timeout=20) == "ok 1"
        time.sleep(0.3)
        process.send_signal(signal_number)
        _, err = process.communicate(timeout=30)
    finally:
        process.kill()
        process.wait()
    assert process.returncode == status and err.strip() == f"vv7 move: {text}"
    assert real_time_sim.requests(89) >= 1 and standing_still(real_time_sim)
    assert joints_of(real_time_sim) != pytest.approx(FAR_JOINTS, abs=1e-3)


def test_jog_while_a_key_is_held_stops_when_it_is_released(real_time_sim):
    before = joints_of(real_time_sim)
    process, terminal = on_terminal("jog", f"127.0.0.1:{real_time_sim.port}", "1", "-", "--speed", "0.3", "--yes")
    try:
        assert b"hold any key" in read_terminal(terminal, b"hold any key")
        for _ in range(20):  # a held key's auto-repeat
            os.write(terminal, b" ")
            time.sleep(0.05)
        time.sleep(1.0)  # released: the arm stops within the repeat gap
        assert standing_still(real_time_sim) and process.poll() is None
        os.write(terminal, b"q")
        assert process.wait(timeout=20) == OK
    finally:
        process.kill()
        process.wait()
        os.close(terminal)
    moved = [after - b for after, b in zip(joints_of(real_time_sim), before)]
    assert -0.3 * 2.0 < moved[0] < 0.0 and moved[1:] == pytest.approx([0.0] * 5, abs=1e-9)


def test_sim_starts_the_simulator_and_its_view_and_stops_them(tmp_path):
    process = subprocess.Popen(cli_command("sim", "--port", "0", "--time-scale", "20"), stdout=subprocess.PIPE,
                               text=True, env=cli_env())
    try:
        lines = [process.stdout.readline().split() for _ in range(3)]
        assert [line[0] for line in lines] == ["controller", "viewer", "control"]
        port = int(lines[0][1].rsplit(":", 1)[1])
        with vv7.connect(port=port) as robot:
            joints = robot.joints()
        # The control port it prints is the one `vv7 replay --into` plays into.
        control_host, control_port = lines[2][1].rsplit(":", 1)
        with socket.create_connection((control_host, int(control_port)), timeout=10) as control:
            control.sendall(b"replay-status\n")
            assert control.makefile("r").readline().strip() == "ok idle"
        with urllib.request.urlopen(lines[1][1] + "snapshot.json", timeout=10) as reply:
            snapshot = json.load(reply)
        process.send_signal(signal.SIGTERM)
        assert process.wait(timeout=20) == OK
    finally:
        process.kill()
        process.wait()
        process.stdout.close()
    assert snapshot["joints"] == pytest.approx(joints)
    with pytest.raises(ConnectionRefusedError):
        socket.create_connection(("127.0.0.1", port), timeout=5).close()
