#!/usr/bin/python3
"""Drives the arm from Python (the simulator under `make demo`): a context, log-in,
robot events printed as they arrive, start-up, joint and linear moves, forward
and inverse kinematics, named I/O, shut-down, log-out.

    demo.py [host port]      default 127.0.0.1 8899
"""

import ctypes
import logging
import sys

import verivovarov7 as vv7

HOME = (0.0, -0.2, 1.2, 0.3, 1.5, 0.0)
REACH = (0.4, 0.1, 1.0, 0.2, 1.4, 0.3)
TOOL_DYNAMICS = {"payload": 1.0, "position": (0.0, 0.0, 0.05), "inertia": (0.0,) * 6}


def fmt(values):
    return "[" + " ".join(f"{v: .4f}" for v in values) + "]"


def on_robot_event(event):
    # Runs on the module's event thread: one write, so it never splits another line.
    sys.stdout.write(f"  robot event: type {event['type']} code {event['code']} {event['content']!r}\n")


def end_library_debug_line():
    """The library writes a debug line of its own, with no newline, for a by-name board output."""
    sys.stdout.flush()
    ctypes.CDLL(None).fflush(None)
    print()


def check(what, result, expected=0):
    print(f"{what}: {result}")
    if result != expected:
        raise SystemExit(f"demo: {what} failed ({result})")


def main():
    host = sys.argv[1] if len(sys.argv) > 2 else "127.0.0.1"
    port = int(sys.argv[2]) if len(sys.argv) > 2 else 8899
    # The library's warnings and errors show up through `logging`.
    logging.basicConfig(level=logging.WARNING, format="  log %(levelname)s: %(message)s")

    check("initialize", vv7.initialize())
    handle = vv7.create_context()
    print(f"context {handle}")
    check(f"login {host}:{port}", vv7.login(handle, host, port))
    check("robot event callback", vv7.set_robot_event_callback(handle, on_robot_event))

    print("\nKinematics, computed locally")
    pose = vv7.forward_kin(handle, REACH)
    print(f"  joints {fmt(REACH)} -> position {fmt(pose['pos'])} m, orientation {fmt(pose['ori'])}")
    print(f"  roll, pitch, yaw {fmt(vv7.quaternion_to_rpy(handle, pose['ori']))} rad")
    solution = vv7.inverse_kin(handle, HOME, pose["pos"], pose["ori"])
    print(f"  inverse, nearest to {fmt(HOME)}: {fmt(solution['joint'])}")

    print("\nStart-up")
    check("robot_startup", vv7.robot_startup(handle, 6, TOOL_DYNAMICS))
    print(f"robot state: {vv7.get_robot_state(handle)}")

    print("\nMoves")
    check("move_joint home (blocking)", vv7.move_joint(handle, HOME, True))
    check("move_line to the reach pose", vv7.move_line(handle, REACH))
    now = vv7.get_current_waypoint(handle)
    print(f"  the arm is at {fmt(now['joint'])}, position {fmt(now['pos'])} m")
    check("move_joint home again", vv7.move_joint(handle, HOME))

    print("\nNamed I/O")
    result = vv7.set_board_io_status(handle, 5, "U_DO_00", 1.0)
    end_library_debug_line()
    check("set U_DO_00 high", result)
    print(f"  U_DO_00 reads {vv7.get_board_io_status(handle, 5, 'U_DO_00')}")
    print(f"  U_DI_00 reads {vv7.get_board_io_status(handle, 4, 'U_DI_00')}")
    outputs = vv7.get_board_io_config(handle, 5)
    print(f"  {len(outputs)} user outputs, first {outputs[0]['name']} at address {outputs[0]['addr']}")
    print(f"  tool supply {vv7.get_tool_power_voltage(handle)} V")

    print("\nShut-down")
    check("robot_shutdown", vv7.robot_shutdown(handle))
    check("logout", vv7.logout(handle))
    check("destory_context", vv7.destory_context(handle))
    check("uninitialize", vv7.uninitialize())


if __name__ == "__main__":
    main()
