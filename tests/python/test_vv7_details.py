"""vv7 details: event streams that collect from their creation, removable
listeners, events by their names, host names, tools and start-up values."""

import asyncio
import os
import tempfile
import threading

import pytest

from conftest import BUILD_DIR

import vv7

HOME_JOINTS = (0.0, -0.2, 1.2, 0.3, 1.5, 0.0)


@pytest.fixture
def robot(sim):
    with vv7.connect("localhost", sim.port, startup=True) as connected:  # a host name, resolved
        yield connected


def test_async_events_collect_from_the_call_on(robot, sim):
    async def scenario():
        async with robot.aevents() as events:
            sim.command("event 3001 7 before the first await")
            while (event := await asyncio.wait_for(events.__anext__(), 5)).type != 3001:
                pass  # the start-up's own event may come first
            return event

    event = asyncio.run(scenario())
    assert (event.type, event.code, event.content) == (3001, 7, "before the first await")


def test_removed_listener_hears_nothing_more(robot, sim):
    heard, kept = [], threading.Event()
    robot.on_event(heard.append)
    robot.on_event(lambda event: event.type == 3002 and kept.set())
    robot.remove_listener(heard.append)
    robot.remove_listener(print)  # never added: nothing happens
    sim.command("event 3002 0 x")
    assert kept.wait(5)  # listeners run in order: the removed one would have run by now
    assert heard == []


def test_events_the_library_names_arrive_as_their_enum(robot, sim):
    for number, name in [(1001, vv7.EventType.COLLISION), (1300, vv7.EventType.STOPPED_BY_USER),
                         (1003, vv7.EventType.MOVE_SUPERSEDED), (1004, vv7.EventType.MOVE_PAUSED)]:
        with robot.events(timeout=5) as events:
            sim.command(f"event {number} 0 named")
            event = next(e for e in events if e.type == number)
        assert event.type is name


def test_tool_is_the_robots_own_and_pose_includes_it(robot, sim):
    tool = ((0.0, 0.0, 0.1), (1.0, 0.0, 0.0, 0.0))
    robot.move_joint(HOME_JOINTS)  # away from the singular zero position
    flange = robot.waypoint().pose
    robot.set_tool(tool, payload=1.5, center_of_mass=(0.0, 0.0, 0.05))
    assert robot.tool == tool
    tip = robot.pose()
    assert tip.pos != pytest.approx(flange.pos)
    robot.move_by((0.0, 0.0, 0.02))  # moves the tool tip
    assert robot.pose().pos == pytest.approx((tip.pos[0], tip.pos[1], tip.pos[2] + 0.02), abs=1e-4)
    robot.set_tool(None)
    assert robot.pose() == robot.waypoint().pose


@pytest.mark.parametrize("call", [
    lambda r: r.startup(11),
    lambda r: r.startup(0),
    lambda r: r.startup(payload=-1.0),
    lambda r: r.set_tool(payload=-0.5),
    lambda r: r.set_tool(payload=float("nan")),
], ids=["collision class 11", "collision class 0", "negative start-up payload", "negative tool payload",
        "payload not a number"])
def test_values_outside_the_arm_are_refused_before_sending(robot, sim, call):
    before = sim.requests()
    with pytest.raises(vv7.ArgumentError):
        call(robot)
    assert sim.requests() == before


def test_unknown_host_name_says_so():
    with pytest.raises(vv7.ConnectionLost) as caught:
        vv7.connect("no-such-host.invalid", 8899, timeout=5)
    assert "cannot resolve host 'no-such-host.invalid'" in str(caught.value)


TYPING_CASES = '''
import numpy
import vv7
def use(robot: vv7.Robot) -> None:
    robot.move_joint((0.0, 0.0, 0.0, 0.0, 0.0, 0.0))
    robot.move_joint([0.0] * 6)
    robot.move_joint(numpy.zeros(6))
    robot.forward("123456")  # line 8: refused
    robot.move_joint(None)  # line 9: refused
'''


def test_joint_arguments_type_check_as_numbers_or_arrays_only(monkeypatch):
    api = pytest.importorskip("mypy.api")
    pytest.importorskip("numpy")
    with tempfile.TemporaryDirectory() as scratch:
        path = os.path.join(scratch, "cases.py")
        with open(path, "w") as cases:
            cases.write(TYPING_CASES)
        monkeypatch.setenv("MYPYPATH", BUILD_DIR)
        report, _, status = api.run(["--strict", "--no-incremental", "--cache-dir", os.devnull,
                                     "--python-executable", "/usr/bin/python3", path])
    errors = [line for line in report.splitlines() if ": error:" in line]
    assert [line.split(":")[1] for line in errors] == ["8", "9"], report
