"""A move the controller refuses raises with the controller's own reason,
beside the library's code and text."""

import pytest

import verivovarov7 as module

import vv7

HOME_JOINTS = (0.0, -0.2, 1.2, 0.3, 1.5, 0.0)
OUTSIDE_RANGE = (3.5, -0.2, 1.2, 0.3, 1.5, 0.0)
NEAR_HOME = (0.1, -0.2, 1.2, 0.3, 1.5, 0.0)


def offset_out_of_reach(robot):
    assert module.set_relative_offset_on_base(robot.handle, (0.0, 0.0, 5.0), (1.0, 0.0, 0.0, 0.0)) == 0


@pytest.mark.parametrize("started, prepare, move, reason", [
    (False, None, lambda r: r.move_joint(NEAR_HOME), "arm not powered and started up"),
    (True, None, lambda r: r.move_joint(OUTSIDE_RANGE), "point 1: joint 1 at 3.5 rad outside"),
    (True, offset_out_of_reach, lambda r: r.move_joint(NEAR_HOME), "offset target out of reach"),
    (True, None, lambda r: r.move_joint(NEAR_HOME, speed=20.0), "joint 1 speed 20 rad/s"),
], ids=["not started up", "out of range", "unreachable", "too fast"])
def test_refusal_carries_the_controllers_reason(sim, started, prepare, move, reason):
    with vv7.connect(port=sim.port, startup=started) as robot:
        if prepare is not None:
            prepare(robot)
        try:
            with pytest.raises(vv7.RobotError) as caught:
                move(robot)
        finally:
            module.init_global_move_profile(robot.handle)  # the offset is process-wide
        error = caught.value
        assert error.code == 10023 and error.text == "There is an error message in the response."
        assert reason in error.reason
        assert f"the controller says: {error.reason}" in str(error)
        assert not isinstance(error, vv7.MotionInterrupted)


def test_a_failure_without_refusal_has_no_reason(sim):
    with vv7.connect(port=sim.port, startup=True) as robot:
        with pytest.raises(vv7.RobotError) as caught:
            robot.move_joint(OUTSIDE_RANGE)
        assert caught.value.reason
        with pytest.raises(vv7.ArgumentError) as caught:
            robot.move_track([HOME_JOINTS] * 3, blend_radius=0.5)
        assert caught.value.reason == "" and "controller says" not in str(caught.value)
