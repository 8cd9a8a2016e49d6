"""The module offers exactly its 93 functions with their docstrings and signatures,
the typing names of its stub, and its type stubs describe them."""

import builtins
import inspect
import os
import re
import types
import typing

from conftest import BUILD_DIR, vv7

FUNCTIONS = {
    # lifecycle and session
    "initialize", "uninitialize", "create_context", "destory_context", "login", "logout",
    "get_login_status", "set_robot_event_callback",
    # shared motion profile and waypoint list
    "init_global_move_profile", "set_joint_maxacc", "set_joint_maxvelc", "get_joint_maxacc",
    "get_joint_maxvelc", "set_end_max_line_acc", "set_end_max_line_velc", "set_end_max_angle_acc",
    "set_end_max_angle_velc", "get_end_max_line_acc", "get_end_max_line_velc", "get_end_max_angle_acc",
    "get_end_max_angle_velc", "remove_all_waypoint", "add_waypoint", "set_blend_radius",
    "set_circular_loop_times", "set_user_coord", "check_user_coord", "set_base_coord",
    "set_relative_offset_on_base", "set_relative_offset_on_user", "set_no_arrival_ahead",
    "set_arrival_ahead_distance", "set_arrival_ahead_time", "set_arrival_ahead_blend",
    # moves
    "move_joint", "move_line", "move_rotate", "move_track", "move_line_to", "move_joint_to",
    "move_follow_mode_joint_to", "move_stop", "move_pause", "move_continue",
    # offline tracks, CAN bus, identification
    "clear_offline_track", "append_offline_track_waypoint", "append_offline_track_file",
    "startup_offline_track", "stop_offline_track", "enter_tcp2canbus_mode", "leave_tcp2canbus_mode",
    "set_waypoint_to_canbus", "startup_excit_traj_track", "get_dynidentify_results",
    # kinematics and frames
    "forward_kin", "inverse_kin", "base_to_user", "user_to_base", "base_to_base_additional_tool",
    "rpy_to_quaternion", "quaternion_to_rpy",
    # tool parameters and start-up
    "set_tool_end_param", "set_tool_kinematics_param", "get_tool_kinematics_param",
    "set_none_tool_kinematics_param", "set_none_tool_dynamics_param", "set_tool_dynamics_param",
    "get_tool_dynamics_param", "robot_startup", "robot_shutdown",
    # robot state and control
    "collision_recover", "get_robot_state", "enter_reduce_mode", "exit_reduce_mode", "project_startup",
    "project_stop", "set_work_mode", "get_work_mode", "set_collision_class", "is_have_real_robot",
    "is_online_mode", "is_online_master_mode", "get_joint_status", "get_current_waypoint",
    # I/O
    "get_board_io_config", "set_board_io_status", "get_board_io_status", "set_tool_power_type",
    "get_tool_power_type", "set_tool_io_type", "get_tool_power_voltage", "get_tool_io_status",
    "set_tool_do_status",
}


# Names the stub's annotations use; the module defines them too, so that
# annotations naming them also work when evaluated at run time.
TYPING_NAMES = {
    "FloatArray", "Joints", "Position", "Quaternion", "Waypoint", "Pose", "JointState", "JointStatusDict",
    "ToolDynamics", "IoEntry", "RobotEvent", "ToolDesc", "CalibratePoints", "Frame", "ToolDynamicsArg",
}


def public_names(namespace):
    return {name for name in namespace if not name.startswith("__")}


def load_stub():
    with open(os.path.join(BUILD_DIR, "verivovarov7.pyi")) as stub_file:
        stub = stub_file.read()
    namespace = {"__builtins__": builtins, "__name__": "stub"}
    exec(compile(stub, "verivovarov7.pyi", "exec"), namespace)
    return namespace


def test_module_has_exactly_the_function_table_and_typing_names():
    assert len(FUNCTIONS) == 93  # the list above is the table, without repeats
    assert public_names(vv7.__dict__) == FUNCTIONS | TYPING_NAMES
    for name in FUNCTIONS:
        assert isinstance(getattr(vv7, name), types.BuiltinFunctionType), name


def test_docstrings_and_signatures_match_the_stub():
    stub = load_stub()
    for name in FUNCTIONS:
        function = getattr(vv7, name)
        assert function.__doc__ == stub[name].__doc__, name
        runtime = inspect.signature(function)
        declared = inspect.signature(stub[name])
        assert [(p.name, p.kind, p.default) for p in runtime.parameters.values()] == \
            [(p.name, p.kind, p.default) for p in declared.parameters.values()], name
    assert inspect.signature(vv7.move_joint).parameters["block"].default is True
    assert vv7.__doc__ and "positional arguments only" in vv7.__doc__


def test_annotations_naming_typing_names_evaluate_at_run_time():
    def uses(w: "vv7.Waypoint", j: "vv7.Joints", f: "vv7.Frame") -> "vv7.JointStatusDict": ...

    hints = typing.get_type_hints(uses, {"vv7": vv7})
    assert hints["w"] is vv7.Waypoint and hints["return"] is vv7.JointStatusDict
    assert vv7.Waypoint.__module__ == "verivovarov7"


def test_functions_take_no_keyword_arguments():
    try:
        vv7.forward_kin(handle=0, joints=(0.0,) * 6)
    except TypeError as error:
        assert "keyword" in str(error)
    else:
        raise AssertionError("keyword arguments were accepted")


def test_stubs_describe_every_function_with_a_docstring():
    namespace = load_stub()
    stub_functions = {name for name, value in namespace.items()
                      if isinstance(value, types.FunctionType) and value.__module__ == "stub"}
    assert stub_functions == FUNCTIONS
    for name in FUNCTIONS:
        doc = namespace[name].__doc__
        assert doc and "\n" not in doc.strip(), name


def test_version_is_the_projects_in_module_and_package():
    import vv7 as package  # the pure-Python package on top of the module

    with open(os.path.join(os.path.dirname(__file__), "..", "..", "CMakeLists.txt")) as cmake_file:
        project = re.search(r"project\(verivovarov7 VERSION (\d+\.\d+\.\d+)", cmake_file.read())
    assert project, "no project version in CMakeLists.txt"
    assert vv7.__version__ == project.group(1)
    assert package.__version__ == vv7.__version__
