"""One error per failure, each a sentence: the code's text, the function and the
robot's address; a closed robot, a timed-out read and refused values each raise
the one exception that says so."""

import os
import subprocess
import sys
import time

import pytest

from conftest import BUILD_DIR, Simulator

import verivovarov7 as module

import vv7
from vv7.errors import error_for

HOME_JOINTS = (0.0, -0.2, 1.2, 0.3, 1.5, 0.0)
FAR_JOINTS = (1.5, -0.8, 1.6, 0.6, 1.4, 1.0)


@pytest.mark.parametrize("code, kind", [
    (10003, vv7.ConnectionLost), (10004, vv7.ConnectionLost), (20027, vv7.ConnectionLost),
    (10007, vv7.Timeout), (10002, vv7.ArgumentError), (1003, vv7.ArgumentError),
    (21300, vv7.MotionInterrupted), (21003, vv7.MotionInterrupted), (10021, vv7.MotionInterrupted),
    (10023, vv7.RobotError), (1001, vv7.RobotError),
])
def test_each_code_has_its_exception_class(code, kind):
    error = error_for(code, "some_call")
    assert type(error) is kind
    assert str(error).startswith("some_call: ") and f"({code})" in str(error)
    assert error.text  # a sentence, never the bare number


@pytest.mark.parametrize("call", [
    lambda r: r.joints(),
    lambda r: r.state(),
    lambda r: r.joint_status(),
    lambda r: r.forward(HOME_JOINTS),
    lambda r: r.io.do.__setitem__("U_DO_00", True),
    lambda r: r.io.di["U_DI_00"],
    lambda r: r.io.tool_di["T_DI/O_00"],
    lambda r: r.io.tool_power,
    lambda r: r.io.tool_voltage,
    lambda r: r.stop(),
    lambda r: r.move_joint(HOME_JOINTS),
    lambda r: r.move_joint(HOME_JOINTS, speed=0.5),
    lambda r: r.move_line(HOME_JOINTS, speed=0.05),
], ids=["joints", "state", "joint_status", "forward", "io.do", "io.di", "tool_di", "tool_power", "tool_voltage",
        "stop", "move_joint", "move_joint with speed", "move_line with speed"])
def test_any_call_after_close_raises_robot_closed(sim, call):
    robot = vv7.connect(port=sim.port)
    robot.close()
    with pytest.raises(vv7.RobotClosed) as caught:
        call(robot)
    assert "closed" in str(caught.value) and f"127.0.0.1:{sim.port}" in str(caught.value)
    assert isinstance(caught.value, vv7.ConnectionLost)


def test_library_codes_carry_their_text_function_and_address(sim):
    with vv7.connect(port=sim.port, startup=True) as robot:
        with pytest.raises(vv7.ArgumentError) as caught:
            robot.move_track([HOME_JOINTS] * 3, blend_radius=0.1)
        assert str(caught.value) == (f"move_track (127.0.0.1:{sim.port}): "
                                     "An argument is null or out of its accepted range. (1003)")
    handles = []
    try:
        while (handle := module.create_context()) is not None:
            handles.append(handle)
        with pytest.raises(vv7.RobotError) as caught:
            vv7.connect(port=sim.port)
        assert caught.value.code == 1001
        assert str(caught.value) == f"create_context (127.0.0.1:{sim.port}): 32 contexts exist already. (1001)"
    finally:
        for handle in handles:
            module.destory_context(handle)


def test_controller_event_27_during_a_move_raises_connection_lost():
    simulator = Simulator(time_scale=1.0)
    try:
        with vv7.connect(port=simulator.port, startup=True) as robot:
            motion = robot.move_joint(FAR_JOINTS, speed=0.3, wait=False)
            time.sleep(0.3)
            simulator.command("event 27 0 Server disconnected.")
            with pytest.raises(vv7.ConnectionLost):
                motion.wait(timeout=5)
    finally:
        simulator.close()


# A read the controller never answers, with a short reply deadline.
TIMEOUT_CHILD = """
import sys
import vv7
with vv7.connect(port=int(sys.argv[1])) as robot:
    for read in (robot.state, robot.joints, robot.joint_status):
        try:
            read()
        except vv7.RobotError as error:
            print(type(error).__name__, error.code, error.function)
"""


def test_a_read_that_times_out_raises_timeout(sim):
    sim.command("withhold 26")
    sim.command("withhold 10")
    sim.command("withhold 6")
    environment = dict(os.environ, PYTHONPATH=BUILD_DIR, VV7_RESPONSE_TIMEOUT_MS="300")
    child = subprocess.run([sys.executable, "-c", TIMEOUT_CHILD, str(sim.port)], env=environment,
                           capture_output=True, text=True, timeout=60)
    assert child.returncode == 0, child.stderr
    lines = child.stdout.split("\n")
    assert lines[:3] == ["Timeout 10007 get_robot_state", "Timeout 10007 get_current_waypoint",
                         "Timeout 10007 get_joint_status"], child.stdout


@pytest.mark.parametrize("call, kind", [
    (lambda r: r.move_joint(("0",) * 6), vv7.ArgumentTypeError),
    (lambda r: r.move_joint(HOME_JOINTS, speed="0.5"), vv7.ArgumentTypeError),
    (lambda r: r.io.do.__setitem__("U_DO_00", "0"), vv7.ArgumentTypeError),
    (lambda r: r.io.ao.__setitem__("U_AO_00", 100.0), vv7.ArgumentError),
    (lambda r: r.io.ao.__setitem__("U_AO_00", float("nan")), vv7.ArgumentError),
    (lambda r: r.io.tool_do.__setitem__("T_DI/O_09", True), vv7.ArgumentError),
    (lambda r: r.io.tool_di["NO_LINE"], vv7.ArgumentError),
], ids=["joint as text", "speed as text", "digital level as text", "analog 100 V", "analog NaN",
        "unknown tool output", "unknown tool input"])
def test_values_the_arm_does_not_take_are_refused_before_sending(sim, call, kind):
    with vv7.connect(port=sim.port, startup=True) as robot:
        before = sim.requests()
        with pytest.raises(kind):
            call(robot)
        assert sim.requests() == before


def test_tool_lines_read_as_bools_and_list_their_names(sim):
    with vv7.connect(port=sim.port, startup=True) as robot:
        assert robot.io.tool_di.names() == ["T_DI/O_00", "T_DI/O_01", "T_DI/O_02", "T_DI/O_03"]
        sim.command("arm-tool-di 1 1")
        assert robot.io.tool_di["T_DI/O_01"] is True
        assert robot.io.tool_di["T_DI/O_00"] is False
        assert isinstance(robot.io.tool_ai["T_AI_00"], float)
