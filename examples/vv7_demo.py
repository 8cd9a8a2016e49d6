#!/usr/bin/python3
"""A first vv7 session (the simulator under `make demo`): connect and start up,
moves (blocking, in the background, awaited), state, named outputs, robot events,
and a clean end on Ctrl-C or SIGTERM (the arm stops, the robot logs out).

    vv7_demo.py [host port]      default 127.0.0.1 8899
"""

import asyncio
import ctypes
import logging
import sys
from typing import Sequence

import vv7

HOME = (0.0, -0.2, 1.2, 0.3, 1.5, 0.0)
REACH = (0.4, 0.1, 1.0, 0.2, 1.4, 0.3)


def fmt(values: Sequence[float]) -> str:
    return "[" + " ".join(f"{v: .4f}" for v in values) + "]"


def end_library_debug_line() -> None:
    """The library writes a debug line of its own, with no newline, for a by-name board output."""
    sys.stdout.flush()
    ctypes.CDLL(None).fflush(None)
    print()


async def back_and_forth(robot: vv7.Robot) -> None:
    await robot.move_joint(REACH, wait=False)
    await robot.move_joint(HOME, wait=False)


def main() -> None:
    host = sys.argv[1] if len(sys.argv) > 2 else "127.0.0.1"
    port = int(sys.argv[2]) if len(sys.argv) > 2 else 8899
    # The library's warnings and errors, each naming its robot and function: on the
    # package's logger only, whose records carry those fields.
    handler = logging.StreamHandler()
    handler.setFormatter(logging.Formatter("  log %(levelname)s %(robot)s %(function)s: %(message)s"))
    library_log = logging.getLogger("verivovarov7")
    library_log.addHandler(handler)
    library_log.setLevel(logging.WARNING)

    with vv7.connect(host, port, startup=True) as robot:
        vv7.stop_on_signals(robot)  # Ctrl-C or SIGTERM: the arm stops, the robot logs out, the demo exits
        print(f"connected: {robot}, state {robot.state()!r}")

        @robot.on_event
        def show(event: vv7.Event) -> None:
            # Runs on the module's event thread: one write, so it never splits another line.
            sys.stdout.write(f"  robot event: {event.type!r} code {event.code} {event.content!r}\n")

        print("\nMoves")
        robot.move_joint(HOME, speed=1.0)
        print(f"  home: {fmt(robot.joints())}")
        motion = robot.move_line(REACH, wait=False)
        print(f"  moving in the background: {motion}")
        motion.wait(timeout=30)
        pose = robot.waypoint().pose
        print(f"  reach: position {fmt(pose.pos)} m, orientation {fmt(pose.ori)}")
        robot.move_by((0.0, 0.0, 0.05))
        print(f"  5 cm up: position {fmt(robot.waypoint().pose.pos)} m")
        asyncio.run(back_and_forth(robot))
        print(f"  awaited there and back: {fmt(robot.joints())}")

        print("\nKinematics")
        target = robot.forward(REACH)
        print(f"  forward {fmt(REACH)} -> {fmt(target.pos)} m")
        print(f"  inverse near home -> {fmt(robot.inverse(target, near=HOME))}")
        print(f"  joint 1: {robot.joint_status()[0]}")

        print("\nOutputs")
        robot.io.do["U_DO_00"] = True
        end_library_debug_line()
        print(f"  U_DO_00 reads {robot.io.do['U_DO_00']}, U_DI_00 reads {robot.io.di['U_DI_00']}")

        print("\nErrors")
        try:
            robot.move_track([HOME])
        except vv7.RobotError as error:
            print(f"  {type(error).__name__}: {error}")
        try:
            robot.move_joint((0.0, 0.0, 0.0))
        except vv7.ArgumentError as error:
            print(f"  {type(error).__name__}: {error}")

        print("\nShut-down")
        robot.shutdown()
    print("logged out")


if __name__ == "__main__":
    main()
