"""The vv7 package against robot-sim: sessions, errors, moves, waits, events,
asyncio, numpy input and clean ends under Ctrl-C and SIGTERM."""

import asyncio
import logging
import os
import signal
import socket
import subprocess
import sys
import textwrap
import threading
import time

import pytest

from conftest import BUILD_DIR, HOME_JOINTS

import vv7

FAR_JOINTS = (1.5, -0.8, 1.6, 0.6, 1.4, 1.0)
SLOW = 0.3  # rad/s: a move to FAR_JOINTS from zero takes seconds on a real-time simulator


@pytest.fixture
def robot(sim):
    with vv7.connect(port=sim.port, startup=True) as connected:
        yield connected


@pytest.fixture
def slow_robot(slow_sim):
    with vv7.connect(port=slow_sim.port, startup=True) as connected:
        yield connected


def standing_still(observer, seconds=0.3):
    before = observer.joints()
    time.sleep(seconds)
    return observer.joints() == before


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


# ---- Sessions and errors ----------------------------------------------------------

def test_context_manager_stops_logs_out_and_removes_the_context_after_an_exception(slow_sim):
    with pytest.raises(RuntimeError, match="in the block"):
        with vv7.connect(port=slow_sim.port, startup=True) as robot:
            motion = robot.move_joint(FAR_JOINTS, speed=SLOW, wait=False)
            time.sleep(0.2)
            raise RuntimeError("in the block")
    assert robot.closed and motion.done()
    assert slow_sim.requests(89) == 1  # the stop reached the controller
    assert slow_sim.wait_for("clients", "ok 0") == "ok 0"
    with pytest.raises(vv7.ConnectionLost):
        robot.move_joint(HOME_JOINTS)


def test_wrong_port_raises_connection_lost():
    with pytest.raises(vv7.ConnectionLost) as caught:
        vv7.connect(port=free_port(), timeout=5)
    assert caught.value.code == 10003 and caught.value.function == "login"
    assert caught.value.text == "Socket connect failed."  # the library's own description
    assert isinstance(caught.value, ConnectionError)


def test_simulator_killed_mid_move_raises_connection_lost(slow_sim):
    robot = vv7.connect(port=slow_sim.port, startup=True)
    try:
        motion = robot.move_joint(FAR_JOINTS, speed=SLOW, wait=False)
        time.sleep(0.2)
        slow_sim.process.kill()
        with pytest.raises(vv7.ConnectionLost):
            motion.wait(timeout=5)
    finally:
        robot.close()


@pytest.mark.parametrize("call, error, code", [
    (lambda r: r.move_joint((0.0,) * 5), vv7.ArgumentError, 10002),
    (lambda r: r.move_joint("abcdef"), TypeError, 10002),
    (lambda r: r.move_joint((0.0, 0.0, float("nan"), 0.0, 0.0, 0.0)), ValueError, 10002),
    (lambda r: r.move_track([HOME_JOINTS] * 3, blend_radius=0.5), vv7.ArgumentError, 1003),  # library refuses
    (lambda r: r.io.do.__setitem__("NO_SUCH_LINE", True), vv7.ArgumentError, 10002),
    (lambda r: setattr(r.io, "tool_power", 7), ValueError, 10002),
])
def test_refused_arguments(robot, call, error, code):
    with pytest.raises(error) as caught:
        call(robot)
    assert isinstance(caught.value, vv7.ArgumentError) and caught.value.code == code


def test_stop_from_another_thread_raises_motion_interrupted(slow_robot):
    threading.Timer(0.3, slow_robot.stop).start()
    with pytest.raises(vv7.MotionInterrupted) as caught:
        slow_robot.move_joint(FAR_JOINTS, speed=SLOW)
    assert caught.value.stopped and caught.value.code == 21300
    assert standing_still(slow_robot)


# ---- Motion -----------------------------------------------------------------------

def test_motion_wait_times_out_then_cancel_stops_the_arm(slow_robot):
    motion = slow_robot.move_joint(FAR_JOINTS, speed=SLOW, wait=False)
    with pytest.raises(vv7.Timeout):
        motion.wait(timeout=0.2)
    assert not motion.done() and not standing_still(slow_robot, 0.1)  # a time-out leaves it running
    motion.cancel()
    assert motion.done() and standing_still(slow_robot)
    with pytest.raises(vv7.MotionInterrupted):
        motion.wait()


def test_pause_ends_the_wait_and_resume_moves_on(slow_robot):
    motion = slow_robot.move_joint(FAR_JOINTS, speed=SLOW, wait=False)
    time.sleep(0.2)
    slow_robot.pause()
    with pytest.raises(vv7.MotionInterrupted) as caught:
        motion.wait(timeout=5)
    assert caught.value.paused and standing_still(slow_robot)
    slow_robot.resume()
    assert not standing_still(slow_robot, 0.1)
    slow_robot.stop()


def test_blocking_move_with_timeout_is_stopped(slow_robot):
    with pytest.raises(vv7.Timeout):
        slow_robot.move_joint(FAR_JOINTS, speed=SLOW, timeout=0.2)
    assert standing_still(slow_robot)


def test_moves_arrive(robot):
    robot.move_joint(HOME_JOINTS)
    assert robot.joints() == pytest.approx(HOME_JOINTS, abs=1e-6)
    motion = robot.move_line((0.1, -0.3, 1.3, 0.3, 1.4, 0.1), wait=False)
    motion.wait(timeout=10)
    assert motion.done() and motion.result == 0
    target = robot.forward(HOME_JOINTS)
    robot.move_to(target, near=HOME_JOINTS)
    assert robot.waypoint().pose.pos == pytest.approx(target.pos, abs=1e-4)
    robot.move_by((0.0, 0.0, 0.02))
    assert robot.waypoint().pose.pos[2] == pytest.approx(target.pos[2] + 0.02, abs=1e-4)
    robot.move_track([HOME_JOINTS, (0.1, -0.2, 1.2, 0.3, 1.5, 0.0), (0.2, -0.2, 1.2, 0.3, 1.5, 0.0)])


def test_state_records(robot):
    status = robot.joint_status()
    assert len(status) == 6 and all(isinstance(joint, vv7.JointStatus) for joint in status)
    waypoint = robot.waypoint()
    assert isinstance(waypoint, vv7.Waypoint) and isinstance(waypoint.pose, vv7.Pose)
    assert robot.inverse(robot.forward(HOME_JOINTS), near=HOME_JOINTS) == pytest.approx(HOME_JOINTS, abs=1e-6)


def test_outputs_by_name(robot):
    robot.io.do["U_DO_00"] = True
    assert robot.io.do["U_DO_00"] is True
    robot.io.do["U_DO_00"] = False
    assert robot.io.do["U_DO_00"] is False
    assert "U_DI_00" in robot.io.di.names()
    robot.io.tool_power = vv7.ToolPower.V24
    assert robot.io.tool_power == vv7.ToolPower.V24
    robot.io.set_tool_line(0, vv7.ToolLineDirection.OUTPUT)
    robot.io.tool_do["T_DI/O_00"] = True
    assert robot.io.tool_di["T_DI/O_00"] == 1.0
    robot.io.tool_do["T_DI/O_00"] = False
    assert robot.io.tool_di["T_DI/O_00"] == 0.0


def test_numpy_joints_are_accepted(robot):
    numpy = pytest.importorskip("numpy")
    array = numpy.array(HOME_JOINTS)
    assert robot.forward(array) == robot.forward(HOME_JOINTS)
    robot.move_joint(array)
    assert robot.joints() == pytest.approx(HOME_JOINTS, abs=1e-6)
    with pytest.raises(vv7.ArgumentError):
        robot.move_joint(numpy.zeros((2, 3)))


def test_awaited_move_and_async_events(robot, sim):
    async def scenario():
        motion = robot.move_joint(HOME_JOINTS, wait=False)
        await motion
        events = robot.aevents()
        waiting = asyncio.ensure_future(events.__anext__())
        await asyncio.sleep(0.05)
        sim.command("event 3001 7 async")
        event = await asyncio.wait_for(waiting, 5)
        await events.aclose()
        return event

    event = asyncio.run(scenario())
    assert robot.joints() == pytest.approx(HOME_JOINTS, abs=1e-6)
    assert (event.type, event.code, event.content, event.robot) == (3001, 7, "async", robot)


# ---- Events and logging -------------------------------------------------------------

def test_events_iterator_wait_event_and_listeners(robot, sim):
    heard = []
    robot.on_event(heard.append)

    @robot.on_event
    def decorated(event):
        heard.append(("decorated", event.code))

    stream = robot.events(timeout=5)
    sim.command("event 3001 1 first")
    first = next(event for event in stream if event.type == 3001)  # start-up's own event may come first
    assert (first.type, first.code, first.content, first.robot) == (3001, 1, "first", robot)
    threading.Timer(0.1, sim.command, ("event 6 2",)).start()
    stopped = robot.wait_event(vv7.EventType.MOVE_STOPPED, timeout=5)
    assert stopped.type is vv7.EventType.MOVE_STOPPED and stopped.code == 2
    with pytest.raises(vv7.Timeout):
        robot.wait_event(3999, timeout=0.2)
    stream.close()
    assert any(getattr(e, "code", None) == 1 for e in heard) and ("decorated", 1) in heard


def test_log_records_name_robot_and_function(sim, caplog):
    caplog.set_level(logging.DEBUG, logger="verivovarov7")
    with vv7.connect(port=sim.port) as robot:
        with pytest.raises(vv7.RobotError):
            robot.move_track([HOME_JOINTS])  # the library logs its refusal
        time.sleep(0.3)  # log lines reach Python in batches
    records = [r for r in caplog.records if r.name == "verivovarov7" and getattr(r, "function", None) == "move_track"]
    assert records and all(r.robot == f"127.0.0.1:{sim.port} #{robot.handle}" for r in records)
    assert any(r.levelno == logging.ERROR for r in records)
    login_lines = [r for r in caplog.records if "---addr:" in r.getMessage()]
    assert login_lines and all(r.levelno == logging.DEBUG and r.function == "login" for r in login_lines)


# ---- Ctrl-C and SIGTERM in a child process ------------------------------------------

CHILD = textwrap.dedent("""
    import sys, vv7, verivovarov7
    port, mode = int(sys.argv[1]), sys.argv[2]
    if mode == "startup":
        verivovarov7.initialize()
        h = verivovarov7.create_context()
        verivovarov7.login(h, "127.0.0.1", port)
        print("moving", flush=True)
        verivovarov7.robot_startup(h, 6, {{"payload": 0.0, "position": (0, 0, 0), "inertia": (0,) * 6}})
    if mode == "module":
        verivovarov7.initialize()
        h = verivovarov7.create_context()
        verivovarov7.login(h, "127.0.0.1", port)
        verivovarov7.robot_startup(h, 6, {{"payload": 0.0, "position": (0, 0, 0), "inertia": (0,) * 6}})
        verivovarov7.set_joint_maxvelc(h, (0.3,) * 6)
        print("moving", flush=True)
        verivovarov7.move_joint(h, {far})
    robot = vv7.connect(port=port, startup=True)
    if mode == "stop_on_signals":
        vv7.stop_on_signals(robot)
    print("moving", flush=True)
    if mode == "motion_wait":
        robot.move_joint({far}, speed=0.3, wait=False).wait()
    robot.move_joint({far}, speed=0.3)
""").format(far=FAR_JOINTS)


@pytest.mark.parametrize("mode, signal_number, exit_code", [
    ("module", signal.SIGINT, -signal.SIGINT),       # the raw module: KeyboardInterrupt
    ("vv7", signal.SIGINT, -signal.SIGINT),
    ("motion_wait", signal.SIGINT, -signal.SIGINT),
    ("stop_on_signals", signal.SIGINT, 128 + signal.SIGINT),
    ("stop_on_signals", signal.SIGTERM, 128 + signal.SIGTERM),
])
def test_signal_during_a_long_move_stops_the_arm_and_ends_the_process(slow_sim, mode, signal_number, exit_code):
    observer = vv7.connect(port=slow_sim.port, startup=True)
    try:
        environment = dict(os.environ, PYTHONPATH=BUILD_DIR)
        child = subprocess.Popen([sys.executable, "-c", CHILD, str(slow_sim.port), mode], env=environment,
                                 stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        assert child.stdout.readline().strip() == "moving"
        time.sleep(0.4)
        assert not standing_still(observer, 0.1)
        sent = time.monotonic()
        child.send_signal(signal_number)
        child.wait(timeout=5)
        ended = time.monotonic() - sent
        assert child.returncode == exit_code, child.stderr.read()
        assert ended < 0.5
        assert standing_still(observer)
        child.stdout.close()
        child.stderr.close()
    finally:
        observer.close()


def test_signal_during_a_start_up_returns_at_once_sending_nothing_more(slow_sim):
    slow_sim.command("arm-startup-delay 5000")
    environment = dict(os.environ, PYTHONPATH=BUILD_DIR)
    child = subprocess.Popen([sys.executable, "-c", CHILD, str(slow_sim.port), "startup"], env=environment,
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    assert child.stdout.readline().strip() == "moving"
    time.sleep(0.3)
    requests = slow_sim.requests()
    sent = time.monotonic()
    child.send_signal(signal.SIGINT)
    child.wait(timeout=5)
    ended = time.monotonic() - sent
    stderr = child.stderr.read()
    assert child.returncode == -signal.SIGINT and "KeyboardInterrupt" in stderr, stderr
    assert ended < 0.5
    # Only the log-out of the ending process followed: no stop, no second start-up.
    assert slow_sim.requests(89) == 0 and slow_sim.requests() - requests <= 1
    child.stdout.close()
    child.stderr.close()
