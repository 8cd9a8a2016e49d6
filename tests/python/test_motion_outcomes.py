"""What a waiting move ends with, whoever ended it: the arm is shared by every
connection to its controller, and no move reports arrival unless it arrived."""

import time

import pytest

import vv7

FAR_JOINTS = (1.5, -0.8, 1.6, 0.6, 1.4, 1.0)
OTHER_JOINTS = (-0.5, -0.2, 1.2, 0.3, 1.5, 0.0)
SLOW = 0.3  # rad/s: the move to FAR_JOINTS takes seconds on a real-time simulator


def supersede(robot, other, sim):
    robot.move_joint(OTHER_JOINTS, wait=False)


def stop_elsewhere(robot, other, sim):
    other.stop()


def pause_elsewhere(robot, other, sim):
    other.pause()


def collide(robot, other, sim):
    pass  # the obstacle placed before the move ends it


def drop_connection(robot, other, sim):
    sim.command("close 1")  # the first connection: the one waiting


@pytest.mark.parametrize("end, setup, error, flag", [
    (supersede, None, vv7.MotionInterrupted, "superseded"),
    (stop_elsewhere, None, vv7.MotionInterrupted, "stopped"),
    (pause_elsewhere, None, vv7.MotionInterrupted, "paused"),
    (collide, "arm-obstacle 1 0.4", vv7.MotionInterrupted, "collision"),
    (drop_connection, None, vv7.ConnectionLost, None),
], ids=["superseded", "stop from a second connection", "pause from a second connection", "collision",
        "connection drop"])
def test_waiting_move_ends_with_what_ended_it(slow_sim, end, setup, error, flag):
    with vv7.connect(port=slow_sim.port, startup=True) as robot, vv7.connect(port=slow_sim.port) as other:
        if setup:
            slow_sim.command(setup)
        motion = robot.move_joint(FAR_JOINTS, speed=SLOW, wait=False)
        time.sleep(0.3)
        assert not motion.done()
        end(robot, other, slow_sim)
        with pytest.raises(error) as caught:
            motion.wait(timeout=5)
        assert motion.result != 0  # never "arrived"
        if flag is not None:
            assert getattr(caught.value, flag), caught.value
            assert [name for name in ("superseded", "stopped", "paused", "collision")
                    if getattr(caught.value, name)] == [flag]


def test_superseding_move_names_its_cause_and_the_newer_move_arrives(slow_sim):
    with vv7.connect(port=slow_sim.port, startup=True) as robot:
        first = robot.move_joint(FAR_JOINTS, speed=SLOW, wait=False)
        time.sleep(0.2)
        robot.move_joint(OTHER_JOINTS, speed=1.0)  # blocking: arrives, or raises
        with pytest.raises(vv7.MotionInterrupted) as caught:
            first.wait(timeout=1)
        assert caught.value.code == 21003
        assert "newer move" in str(caught.value)
        assert max(abs(a - b) for a, b in zip(robot.joints(), OTHER_JOINTS)) < 1e-6


def test_robot_state_follows_the_arm(slow_sim):
    with vv7.connect(port=slow_sim.port, startup=True) as robot, vv7.connect(port=slow_sim.port) as other:
        assert other.state() == vv7.RobotState.STOPPED
        motion = robot.move_joint(FAR_JOINTS, speed=SLOW, wait=False)
        time.sleep(0.2)
        assert other.state() == vv7.RobotState.RUNNING
        robot.pause()
        assert other.state() == vv7.RobotState.PAUSED
        robot.resume()
        assert other.state() == vv7.RobotState.RUNNING
        robot.stop()
        assert other.state() == vv7.RobotState.STOPPED
        with pytest.raises(vv7.MotionInterrupted):
            motion.wait(timeout=5)
