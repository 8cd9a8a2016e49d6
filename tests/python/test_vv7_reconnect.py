"""vv7 robots with reconnecting on, against a robot-sim that drops the
connection or is replaced by a new process on the same port."""

import queue

import pytest

from conftest import Simulator

import vv7


def collected_events(robot):
    inbox = queue.Queue()
    robot.on_event(inbox.put)
    return inbox


def next_of(inbox, event_type, timeout=10.0):
    while True:
        event = inbox.get(timeout=timeout)
        if event.type == event_type:
            return event


@pytest.mark.parametrize("restart", [False, True], ids=["connection closed", "new controller process"])
def test_robot_comes_back_and_reads_fresh_state(restart):
    sim = Simulator()
    try:
        robot = vv7.connect(port=sim.port, reconnect=True, reconnect_first_delay=0.02, reconnect_growth=2.0,
                            reconnect_max_delay=0.1)
        with robot:
            inbox = collected_events(robot)
            assert robot.connected()
            if restart:
                port = sim.port
                sim.close()
                for _ in range(5):
                    next_of(inbox, vv7.EventType.RECONNECT_ATTEMPT_FAILED)
                assert robot.reconnecting() and not robot.connected()
                with pytest.raises(vv7.ConnectionLost):
                    robot.joints()
                assert not robot.wait_connected(0.05)
                sim = Simulator(extra=("--port", str(port)))
                assert robot.wait_connected(10.0), "not back within the wait"
            else:
                sim.command("close")
            back = next_of(inbox, vv7.EventType.RECONNECTED)
            assert robot.connected() and not robot.reconnecting()
            attempts = robot.reconnect_attempts()
            assert attempts[-1][0] == back.code and attempts[-1][2] == 0
            if restart:
                delays = [delay for _, delay, _ in attempts[:5]]
                assert delays == pytest.approx([0.0, 0.02, 0.04, 0.08, 0.1])
                assert all(result != 0 for _, _, result in attempts[:-1])
            assert len(robot.joints()) == 6
    finally:
        sim.close()


def test_unusable_reconnect_settings_are_refused(sim):
    with pytest.raises(vv7.ArgumentError):
        vv7.connect(port=sim.port, reconnect=True, reconnect_first_delay=1.0, reconnect_max_delay=0.5)
