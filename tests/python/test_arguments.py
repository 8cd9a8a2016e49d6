"""Argument handling: the parsers' failure lines, the module's range checks, the
blocking flag of joint and linear moves, handles as signed 16-bit values and the
other edge cases of the method table."""

import logging
import threading
import time

import pytest

from conftest import (HOME_JOINTS, UNUSED_HANDLE, Simulator, errors_so_far, logged_in_context, settle_log,
                      started_context, vv7)
from test_method_table import FRAME, TOOL, TOOL_DYNAMICS

ERROR = logging.ERROR
POS = (0.3, 0.1, 0.4)
ORI = (1.0, 0.0, 0.0, 0.0)


def shrinking_joints():
    """Six joint values whose first conversion empties the list holding them."""
    joints = [0.0] * 6

    class Shrinker:
        def __float__(self):
            joints.clear()
            return 0.0

    joints[0] = Shrinker()
    return joints


def frame_with(**changes):
    frame = {key: value for key, value in FRAME.items() if key not in changes or changes[key] is not None}
    frame.update({key: value for key, value in changes.items() if value is not None})
    return frame


def without(mapping, key):
    return {k: v for k, v in mapping.items() if k != key}


def points_with(**changes):
    return frame_with(calibrate_points={**FRAME["calibrate_points"], **changes})


# (call on a logged-in handle, the error lines it logs, in order); every call returns None.
PARSE_FAILURES = [
    # frame dict
    (lambda h: vv7.set_user_coord(h, without(FRAME, "coord_type")), ["no found coord_type param!", "parameters error"]),
    (lambda h: vv7.set_user_coord(h, frame_with(coord_type=3)), ["user_coord.method invalid", "parameters error"]),
    (lambda h: vv7.set_user_coord(h, frame_with(coord_type="2")), ["user_coord.method invalid", "parameters error"]),
    (lambda h: vv7.set_user_coord(h, frame_with(calibrate_method=9)), ["user_coord.method invalid", "parameters error"]),
    (lambda h: vv7.check_user_coord(h, without(FRAME, "calibrate_method")),
     ["no found calibrate_method param!", "parameters error"]),
    (lambda h: vv7.set_user_coord(h, without(FRAME, "calibrate_points")),
     ["no found calibrate_points param!", "parameters error"]),
    (lambda h: vv7.set_user_coord(h, points_with(point1=(0.0,) * 5)),
     ["calibrate_points.point1 invalid!", "parameters error"]),
    (lambda h: vv7.set_user_coord(h, frame_with(calibrate_points=without(FRAME["calibrate_points"], "point2"))),
     ["calibrate_points.point2 invalid!", "parameters error"]),
    (lambda h: vv7.check_user_coord(h, points_with(point1=shrinking_joints())),
     ["calibrate_points.point1 invalid!", "parameters error"]),
    (lambda h: vv7.set_user_coord(h, points_with(point3=(0.0, 0.0, 0.0, 0.0, 0.0, "x"))),
     ["calibrate_points.point3 invalid!", "parameters error"]),
    (lambda h: vv7.set_user_coord(h, without(FRAME, "tool_desc")), ["no found tool_desc param!", "parameters error"]),
    (lambda h: vv7.set_user_coord(h, frame_with(tool_desc={"pos": (0.0, 0.0), "ori": ORI})),
     ["calibrate_points.tool_desc.pos invalid!", "parameters error"]),
    (lambda h: vv7.set_user_coord(h, frame_with(tool_desc={"pos": POS})),
     ["calibrate_points.tool_desc.pos invalid!", "parameters error"]),
    (lambda h: vv7.move_rotate(h, frame_with(coord_type=5), (0.0, 0.0, 1.0), 0.1),
     ["user_coord.method invalid", "move rotate parameters error!"]),
    # tool dict
    (lambda h: vv7.set_tool_kinematics_param(h, {"ori": ORI}), ["no found tool desc pos param!", "parameters error"]),
    (lambda h: vv7.set_tool_end_param(h, {"pos": (1.0,), "ori": ORI}),
     ["tool desc pos parameters invalid!", "parameters error"]),
    (lambda h: vv7.base_to_base_additional_tool(h, POS, ORI, {"pos": POS}),
     ["no found tool desc oir param!", "parameters error"]),
    (lambda h: vv7.user_to_base(h, POS, ORI, FRAME, {"pos": POS, "ori": (1.0, 0.0, 0.0)}),
     ["tool desc ori parameters invalid!", "parameters error"]),
    # tool-dynamics dict
    (lambda h: vv7.set_tool_dynamics_param(h, without(TOOL_DYNAMICS, "payload")),
     ["no found payload param!", "parameters error"]),
    (lambda h: vv7.robot_startup(h, 6, without(TOOL_DYNAMICS, "position")),
     ["no found tool position param!", "parameters error"]),
    (lambda h: vv7.set_tool_dynamics_param(h, {**TOOL_DYNAMICS, "position": (0.0, 0.0)}),
     ["tool position parameters invalid!", "parameters error"]),
    (lambda h: vv7.set_tool_dynamics_param(h, {**TOOL_DYNAMICS, "inertia": (0.0,) * 5}),
     ["tool inertia parameters invalid!", "parameters error"]),
    (lambda h: vv7.set_tool_dynamics_param(h, without(TOOL_DYNAMICS, "inertia")),
     ["no found tool inertia param!", "parameters error"]),
    # track points
    (lambda h: vv7.append_offline_track_waypoint(h, ()), ["parameters error"]),
    (lambda h: vv7.append_offline_track_waypoint(h, ((0.0,) * 5,)),
     ["offline track waypoint parameters invalid!", "parameters error"]),
    (lambda h: vv7.append_offline_track_waypoint(h, (HOME_JOINTS, 7)),
     ["offline track waypoint parameters invalid!", "parameters error"]),
    # argument tuples and the module's own range checks
    (lambda h: vv7.forward_kin(h, (0.0,) * 5), ["parameters error"]),
    (lambda h: vv7.login(h, 8899, "127.0.0.1"), ["parameters error"]),
    (lambda h: vv7.set_board_io_status(h, 5, "U_DO_00"), ["parameters error"]),
    (lambda h: vv7.move_joint(h, HOME_JOINTS, 1), ["parameters error"]),
    (lambda h: vv7.move_track(h, 0), ["invalid parameters!"]),
    (lambda h: vv7.set_work_mode(h, 2), ["invalid parameter!"]),
    (lambda h: vv7.set_tool_power_type(h, 3), ["invalid parameters!"]),
    (lambda h: vv7.set_tool_power_type(h, -1), ["invalid parameters!"]),
    (lambda h: vv7.get_board_io_config(h, 8), ["io type parameters error!"]),
    (lambda h: vv7.get_board_io_config(h, 2), ["rs_get_board_io_config failed!"]),
    (lambda h: vv7.base_to_user(h, POS, ORI, frame_with(coord_type=None, calibrate_points=None), TOOL),
     ["no found coord_type param!", "parameters error"]),
]


@pytest.mark.parametrize("call,lines", PARSE_FAILURES)
def test_refused_arguments_log_their_lines_and_give_none(robot_log, sim, call, lines):
    robot, records = robot_log
    before = sim.requests()
    assert call(robot) is None
    assert errors_so_far(records) == lines
    assert sim.requests() == before  # nothing was sent


def test_refused_arguments_leave_no_python_error_behind(robot):
    assert vv7.forward_kin(robot, "not joints") is None
    assert vv7.set_joint_maxvelc(robot, (1.0,) * 5) is None  # silently
    assert type(vv7.get_login_status(robot)) is int


def test_parse_failure_lines_are_errors(robot_log):
    robot, records = robot_log
    vv7.move_track(robot, 0)
    assert records.wait_for("invalid parameters!") == (ERROR, "invalid parameters!")


@pytest.fixture
def slow_arm(bridge):
    """A logged-in context whose arm starts at zero and moves at 0.2 rad/s in real time."""
    simulator = Simulator(time_scale=1.0)
    handle = started_context(simulator)
    spare = vv7.create_context()  # resets the shared profile even when `handle` is gone
    assert vv7.move_joint(handle, (0.0,) * 6) == 0
    vv7.set_joint_maxvelc(handle, (0.2,) * 6)
    yield handle
    vv7.init_global_move_profile(spare)
    vv7.logout(handle)
    simulator.close()


@pytest.mark.parametrize("third,blocks", [(None, True), (True, True), (False, False)])
def test_blocking_flag_forms(slow_arm, third, blocks):
    # A blocking move returns at arrival, a non-blocking one at once.
    target = (0.3, 0.0, 0.0, 0.0, 0.0, 0.0)
    args = (slow_arm, target) if third is None else (slow_arm, target, third)
    assert vv7.move_joint(*args) == 0
    joint1 = vv7.get_current_waypoint(slow_arm)["joint"][0]
    if blocks:
        assert joint1 == pytest.approx(0.3, abs=1e-3)
    else:
        assert joint1 < 0.25  # still on its way
        vv7.move_stop(slow_arm)


def test_handle_minus_one_reaches_the_library_as_65535(module_log):
    settle_log(module_log)
    assert vv7.logout(-1) == 1002
    assert module_log.wait_for("by RSHD 65535.") is not None
    assert vv7.logout(32768) is None  # outside the signed 16-bit range


def test_create_context_gives_none_once_32_exist(bridge):
    handles = [vv7.create_context() for _ in range(32)]
    assert None not in handles and len(set(handles)) == 32
    assert vv7.create_context() is None
    vv7.destory_context(handles[0])
    assert vv7.create_context() == max(handles) + 1


def test_online_mode_flags_when_the_io_read_fails(robot, sim):
    sim.command("reply-code 46 1 2")
    assert vv7.is_online_mode(robot) == 0
    assert vv7.is_online_master_mode(robot) == 1


def test_online_mode_flags_follow_the_inputs(robot, sim):
    sim.command("arm-di 16 1")  # CI00
    sim.command("arm-di 17 0")  # CI01
    assert vv7.is_online_mode(robot) == 1
    assert vv7.is_online_master_mode(robot) == 0


def test_robot_startup_on_a_second_context(bridge, sim):
    other = Simulator()
    try:
        first = logged_in_context(sim)
        second = logged_in_context(other)
        assert second != first
        assert vv7.robot_startup(second, 6, TOOL_DYNAMICS) == 0
        assert other.requests(16) == 1
        assert sim.requests(16) == 0
    finally:
        vv7.uninitialize()
        vv7.initialize()
        other.close()


def test_robot_startup_failure_gives_none(robot, sim):
    sim.command("reply-code 16 1")
    assert vv7.robot_startup(robot, 6, TOOL_DYNAMICS) is None


def test_set_collision_class_returns_the_class_or_none(robot, sim):
    assert vv7.set_collision_class(robot, 6) == 6
    sim.command("reply-code 40 1")
    assert vv7.set_collision_class(robot, 7) is None


def test_set_base_coord_resets_the_user_frame_not_the_waypoints(started_robot):
    robot = started_robot
    assert vv7.set_user_coord(robot, FRAME) == 0
    vv7.remove_all_waypoint(robot)
    assert vv7.add_waypoint(robot, HOME_JOINTS) == 0
    assert vv7.set_base_coord(robot) == 0
    # The waypoint list still holds the point: a track move along it runs.
    assert vv7.move_joint(robot, HOME_JOINTS) == 0
    assert vv7.add_waypoint(robot, tuple(j + 0.05 for j in HOME_JOINTS)) == 0
    assert vv7.add_waypoint(robot, tuple(j + 0.1 for j in HOME_JOINTS)) == 0
    assert vv7.move_track(robot, 3) == 0
    vv7.remove_all_waypoint(robot)


def test_values_read_back_as_set(robot):
    assert vv7.set_joint_maxacc(robot, (1.0, 1.1, 1.2, 1.3, 1.4, 1.5)) == 0
    assert vv7.get_joint_maxacc(robot) == pytest.approx([1.0, 1.1, 1.2, 1.3, 1.4, 1.5])
    assert vv7.set_end_max_line_velc(robot, 0.25) == 0
    assert vv7.get_end_max_line_velc(robot) == pytest.approx(0.25)
    assert vv7.set_blend_radius(robot, 0.06) == 1003
    assert vv7.set_circular_loop_times(robot, 0) == 1003
    pose = vv7.forward_kin(robot, HOME_JOINTS)
    solution = vv7.inverse_kin(robot, HOME_JOINTS, tuple(pose["pos"]), tuple(pose["ori"]))
    assert solution["joint"] == pytest.approx(list(HOME_JOINTS), abs=1e-6)
    vv7.init_global_move_profile(robot)


def test_unknown_handle_gives_none_or_the_code(bridge):
    assert vv7.get_robot_state(UNUSED_HANDLE) is None
    assert vv7.logout(UNUSED_HANDLE) == 1002
    assert vv7.enter_reduce_mode(UNUSED_HANDLE) == 1
    assert vv7.forward_kin(UNUSED_HANDLE, HOME_JOINTS) is None


@pytest.mark.parametrize("interrupt", [vv7.move_stop, vv7.destory_context], ids=["move_stop", "destory_context"])
def test_second_thread_interrupts_a_blocking_move(slow_arm, interrupt):
    result = []
    mover = threading.Thread(target=lambda: result.append(vv7.move_joint(slow_arm, (1.5, 0, 0, 0, 0, 0), True)))
    mover.start()
    # This thread runs on while the other one waits in the move: the arm leaves its start.
    deadline = time.monotonic() + 10
    while vv7.get_current_waypoint(slow_arm)["joint"][0] == 0.0 and time.monotonic() < deadline:
        time.sleep(0.01)
    assert vv7.get_current_waypoint(slow_arm)["joint"][0] > 0.0
    assert mover.is_alive()
    assert type(interrupt(slow_arm)) is int
    mover.join(timeout=10)
    assert not mover.is_alive()
    assert result and result[0] != 0  # ended early, not by arrival
