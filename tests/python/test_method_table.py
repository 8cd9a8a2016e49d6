"""Every function of the module, called once on a logged-in context: the shape of
its result and the command codes that reached the simulated controller."""

import math

import pytest

from conftest import HOME_JOINTS, vv7

LOCAL = ()  # computed in the library: nothing reaches the controller

TOOL = {"pos": (0.0, 0.0, 0.1), "ori": (1.0, 0.0, 0.0, 0.0)}
TOOL_DYNAMICS = {"payload": 1.5, "position": (0.0, 0.0, 0.05), "inertia": (0.01, 0.0, 0.0, 0.01, 0.0, 0.01)}
# A user frame from three arm positions (origin, a point on x, a point in the xy-plane).
FRAME = {
    "coord_type": 2,
    "calibrate_method": 0,
    "calibrate_points": {
        "point1": HOME_JOINTS,
        "point2": (0.3, -0.2, 1.2, 0.3, 1.5, 0.0),
        "point3": (0.0, 0.1, 1.0, 0.3, 1.5, 0.0),
    },
    "tool_desc": TOOL,
}
HOME_POSE = None  # filled from forward_kin by the fixture


def is_code(value):
    return type(value) is int


def succeeded(value):
    return value == 0


def is_flag(value):
    return value in (0, 1)


def is_float(value):
    return type(value) is float


def float_list(count):
    return lambda value: type(value) is list and len(value) == count and all(type(v) is float for v in value)


def is_waypoint(value):
    return (type(value) is dict and list(value) == ["joint", "ori", "pos"] and float_list(6)(value["joint"])
            and float_list(4)(value["ori"]) and float_list(3)(value["pos"]))


def is_pose(value):
    return type(value) is dict and list(value) == ["ori", "pos"] and float_list(4)(value["ori"]) and float_list(3)(
        value["pos"])


def is_tool_dynamics(value):
    return (type(value) is dict and list(value) == ["position", "payload", "inertia"]
            and float_list(3)(value["position"]) and is_float(value["payload"]) and float_list(6)(value["inertia"]))


def is_joint_status(value):
    return (type(value) is dict and list(value) == [f"joint{i}" for i in range(1, 7)] and all(
        list(joint) == ["current", "voltage", "temperature"] and type(joint["current"]) is int
        and is_float(joint["voltage"]) and is_float(joint["temperature"]) for joint in value.values()))


def is_simulated_joint_status(value):
    """The simulator's joint status, each joint's own current, voltage and
    temperature (all distinct) under its own key."""
    return is_joint_status(value) and all(
        value[f"joint{k}"] == {"current": 99 + k, "voltage": 47.5 + 0.5 * k, "temperature": 34.0 + k}
        for k in range(1, 7))


def is_io_config(value):
    return type(value) is list and value and all(
        list(entry) == ["id", "name", "addr", "type", "value"] and type(entry["id"]) is str
        and type(entry["name"]) is str and type(entry["addr"]) is int and entry["type"] == 0
        and is_float(entry["value"]) for entry in value)


def is_int_list(value):
    return type(value) is list and all(type(v) is int for v in value)


def near(expected):
    return lambda value: all(math.isclose(a, b, abs_tol=1e-6) for a, b in zip(value, expected))


def write_track_file(path):
    path.write_text("".join(",".join(str(j + 0.01 * i) for j in HOME_JOINTS) + "\n" for i in range(3)))
    return str(path)


def three_waypoints(h):
    vv7.remove_all_waypoint(h)
    for offset in (0.0, 0.05, 0.1):
        assert vv7.add_waypoint(h, tuple(j + offset for j in HOME_JOINTS)) == 0


def two_track_points(h):
    assert vv7.append_offline_track_waypoint(h, (HOME_JOINTS, tuple(j + 0.05 for j in HOME_JOINTS))) == 0


def canbus_mode(h):
    assert vv7.enter_tcp2canbus_mode(h) == 0


def tool_line_0_output(h):
    assert vv7.set_tool_io_type(h, 0, 1) == 0


def event_sink(_event):
    pass


# (function, arguments after the handle, result check, command codes that must
#  reach the controller, preparation)
CASES = [
    ("get_login_status", (), lambda v: v == 1, LOCAL, None),
    ("set_robot_event_callback", (event_sink,), succeeded, LOCAL, None),
    ("init_global_move_profile", (), succeeded, LOCAL, None),
    ("set_joint_maxacc", ((2.0,) * 6,), succeeded, LOCAL, None),
    ("set_joint_maxvelc", ((1.5,) * 6,), succeeded, LOCAL, None),
    ("get_joint_maxacc", (), float_list(6), LOCAL, None),
    ("get_joint_maxvelc", (), float_list(6), LOCAL, None),
    ("set_end_max_line_acc", (1.0,), succeeded, LOCAL, None),
    ("set_end_max_line_velc", (0.5,), succeeded, LOCAL, None),
    ("set_end_max_angle_acc", (1.0,), succeeded, LOCAL, None),
    ("set_end_max_angle_velc", (0.5,), succeeded, LOCAL, None),
    ("get_end_max_line_acc", (), is_float, LOCAL, None),
    ("get_end_max_line_velc", (), is_float, LOCAL, None),
    ("get_end_max_angle_acc", (), is_float, LOCAL, None),
    ("get_end_max_angle_velc", (), is_float, LOCAL, None),
    ("remove_all_waypoint", (), succeeded, LOCAL, None),
    ("add_waypoint", (HOME_JOINTS,), succeeded, LOCAL, None),
    ("set_blend_radius", (0.02,), succeeded, LOCAL, None),
    ("set_circular_loop_times", (2,), succeeded, LOCAL, None),
    ("set_user_coord", (FRAME,), succeeded, LOCAL, None),
    ("check_user_coord", (FRAME,), succeeded, LOCAL, None),
    ("set_base_coord", (), succeeded, LOCAL, None),
    ("set_relative_offset_on_base", ((0.0, 0.0, 0.0), (1.0, 0.0, 0.0, 0.0)), succeeded, LOCAL, None),
    ("set_relative_offset_on_user", ((0.0, 0.0, 0.0), (1.0, 0.0, 0.0, 0.0), FRAME), succeeded, LOCAL, None),
    ("set_no_arrival_ahead", (), succeeded, LOCAL, None),
    ("set_arrival_ahead_distance", (0.01,), succeeded, LOCAL, None),
    ("set_arrival_ahead_time", (0.1,), succeeded, LOCAL, None),
    ("set_arrival_ahead_blend", (0.01,), succeeded, LOCAL, None),
    ("move_joint", (HOME_JOINTS,), succeeded, (22,), None),
    ("move_line", (HOME_JOINTS,), succeeded, (22,), None),
    ("move_rotate", (FRAME, (0.0, 0.0, 1.0), 0.05), succeeded, (22,), None),
    ("move_track", (3,), succeeded, (22,), three_waypoints),
    ("move_line_to", (3,), succeeded, (22,), three_waypoints),
    ("move_joint_to", (3,), succeeded, (22,), three_waypoints),
    ("move_follow_mode_joint_to", (HOME_JOINTS,), succeeded, (22,), None),
    ("move_stop", (), is_code, (89,), None),
    ("move_pause", (), is_code, (91,), None),
    ("move_continue", (), is_code, (92,), None),
    ("clear_offline_track", (), succeeded, (72,), None),
    ("append_offline_track_waypoint", ((HOME_JOINTS, HOME_JOINTS),), succeeded, (71,), None),
    ("append_offline_track_file", ("<track file>",), succeeded, (71,), None),
    ("startup_offline_track", (), succeeded, (73,), two_track_points),
    ("stop_offline_track", (), is_code, (74,), None),
    ("enter_tcp2canbus_mode", (), succeeded, (75,), None),
    ("leave_tcp2canbus_mode", (), succeeded, (76,), None),
    ("set_waypoint_to_canbus", (HOME_JOINTS,), succeeded, (77,), canbus_mode),
    ("startup_excit_traj_track", ("excitation.txt", 1, 0), is_code, (78,), None),
    ("get_dynidentify_results", (), is_int_list, (79,), None),
    ("forward_kin", (HOME_JOINTS,), is_waypoint, LOCAL, None),
    ("inverse_kin", (HOME_JOINTS, "<home pos>", "<home ori>"), is_waypoint, LOCAL, None),
    ("base_to_user", ("<home pos>", "<home ori>", FRAME, TOOL), is_pose, LOCAL, None),
    ("user_to_base", ("<home pos>", "<home ori>", FRAME, TOOL), is_pose, LOCAL, None),
    ("base_to_base_additional_tool", ("<home pos>", "<home ori>", TOOL), is_pose, LOCAL, None),
    ("rpy_to_quaternion", ((0.0, 0.0, 0.0),), near([1.0, 0.0, 0.0, 0.0]), LOCAL, None),
    ("quaternion_to_rpy", ((1.0, 0.0, 0.0, 0.0),), near([0.0, 0.0, 0.0]), LOCAL, None),
    ("set_tool_end_param", (TOOL,), succeeded, LOCAL, None),
    ("set_tool_kinematics_param", (TOOL,), succeeded, LOCAL, None),
    ("get_tool_kinematics_param", (), is_pose, LOCAL, None),
    ("set_none_tool_kinematics_param", (), succeeded, LOCAL, None),
    ("set_none_tool_dynamics_param", (), succeeded, (27,), None),
    ("set_tool_dynamics_param", (TOOL_DYNAMICS,), succeeded, (27,), None),
    ("get_tool_dynamics_param", (), is_tool_dynamics, (28,), None),
    ("robot_startup", (6, TOOL_DYNAMICS), succeeded, (16,), None),
    ("robot_shutdown", (), succeeded, (17,), None),
    ("collision_recover", (), succeeded, (19,), None),
    ("get_robot_state", (), is_code, (26,), None),
    ("enter_reduce_mode", (), is_flag, (126,), None),
    ("exit_reduce_mode", (), is_flag, (127,), None),
    ("project_startup", (), is_flag, (65,), None),
    ("project_stop", (), is_flag, (65,), None),
    ("set_work_mode", (1,), succeeded, (33,), None),
    ("get_work_mode", (), is_code, (34,), None),
    ("set_collision_class", (6,), lambda v: v == 6, (40,), None),
    ("is_have_real_robot", (), is_flag, (37,), None),
    ("is_online_mode", (), is_flag, (46,), None),
    ("is_online_master_mode", (), is_flag, (46,), None),
    ("get_joint_status", (), is_simulated_joint_status, (6,), None),
    ("get_current_waypoint", (), is_waypoint, (10,), None),
    ("get_board_io_config", (0,), is_io_config, LOCAL, None),
    ("set_board_io_status", (5, "U_DO_00", 1.0), succeeded, (50,), None),
    ("get_board_io_status", (4, "U_DI_00"), is_float, (46,), None),
    ("set_tool_power_type", (2,), succeeded, (53,), None),
    ("get_tool_power_type", (), is_code, (52,), None),
    ("set_tool_io_type", (0, 1), succeeded, (55,), None),
    ("get_tool_power_voltage", (), is_float, (56,), None),
    ("get_tool_io_status", ("T_DI/O_00",), is_float, (57,), None),
    ("set_tool_do_status", ("T_DI/O_00", 1), succeeded, (59,), tool_line_0_output),
]

ALL_CODES = range(0, 138)


def request_counts(sim, codes):
    return {code: sim.requests(code) for code in codes}


@pytest.fixture
def home_robot(started_robot, sim, tmp_path):
    """A logged-in context with the arm started up at HOME_JOINTS and the profile at its defaults."""
    robot = started_robot
    assert vv7.move_joint(robot, HOME_JOINTS) == 0
    pose = vv7.forward_kin(robot, HOME_JOINTS)
    substitutes = {
        "<home pos>": tuple(pose["pos"]),
        "<home ori>": tuple(pose["ori"]),
        "<track file>": write_track_file(tmp_path / "track.txt"),
    }
    yield robot, substitutes
    vv7.init_global_move_profile(robot)
    vv7.remove_all_waypoint(robot)
    vv7.set_base_coord(robot)


@pytest.mark.parametrize("name,args,check,codes,prepare", CASES, ids=[case[0] for case in CASES])
def test_function_result_and_requests(home_robot, sim, name, args, check, codes, prepare):
    robot, substitutes = home_robot
    args = tuple(substitutes.get(a, a) if isinstance(a, str) else a for a in args)
    if prepare is not None:
        prepare(robot)
    before = request_counts(sim, ALL_CODES)
    result = getattr(vv7, name)(robot, *args)
    assert check(result), f"{name} returned {result!r}"
    after = request_counts(sim, ALL_CODES)
    sent = {code for code in ALL_CODES if after[code] > before[code]}
    if codes == LOCAL:
        assert sent == set(), f"{name} sent {sorted(sent)}"
    else:
        assert set(codes) <= sent, f"{name} sent {sorted(sent)}, expected {codes}"


def test_every_function_except_the_session_ones_is_in_the_table():
    from test_module_surface import FUNCTIONS
    session = {"initialize", "uninitialize", "create_context", "destory_context", "login", "logout"}
    assert {case[0] for case in CASES} == FUNCTIONS - session


def test_session_functions_reach_the_controller(bridge, sim):
    handle = vv7.create_context()
    assert type(handle) is int
    assert vv7.get_login_status(handle) == 0
    assert vv7.login(handle, "127.0.0.1", sim.port) == 0
    assert sim.requests(0) == 1
    assert vv7.get_login_status(handle) == 1
    assert sim.command("clients") == "ok 1"
    assert vv7.logout(handle) == 0  # closes the connection; nothing is sent
    assert vv7.get_login_status(handle) == 0
    assert sim.wait_for("clients", "ok 0") == "ok 0"
    assert vv7.destory_context(handle) == 0
    assert vv7.get_login_status(handle) is None  # the context is gone
    assert vv7.destory_context(handle) == 0  # unknown handles too
    assert vv7.initialize() == 0  # already running: no second thread, same result
