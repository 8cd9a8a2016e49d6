"""The `vv7` commands that act on the arm: io, move, jog and control."""

import argparse
import json
import math
import sys
import time
from typing import Any, Dict, List, Optional, Sequence, Tuple

import verivovarov7 as _module

from . import _terminal
from .errors import ArgumentError, Timeout
from .records import JointAngles, Pose
from .robot import Robot
from .cli_common import (
    EXIT_OK, JOINT_LIMIT, HOLD_HORIZON, FIRST_REPEAT_GAP, MIN_REPEAT_GAP, _BAD_PARAMETER, _TRUE_WORDS,
    _FALSE_WORDS, UsageError, session, checked, confirm, fmt, state_name)

# ---- io -------------------------------------------------------------------------------

class IoLines:
    """Every named I/O line of a robot and its kind."""

    def __init__(self, robot: Robot) -> None:
        self.robot = robot
        io = robot.io
        self.kinds: Dict[str, str] = {}
        for kind, lines in (("DI", io.di), ("DO", io.do), ("AI", io.ai), ("AO", io.ao)):
            for name in lines.names():
                self.kinds[name] = kind
        for name in io.tool_di.names():
            self.kinds[name] = "tool DIO"
        for name in io.tool_ai.names():
            self.kinds[name] = "tool AI"

    def kind(self, name: str) -> str:
        found = self.kinds.get(name)
        if found is None:
            raise ArgumentError(_BAD_PARAMETER, "io", f"no such I/O line: {name!r} (vv7 io HOST --list)")
        return found

    def read(self, name: str) -> float:
        kind = self.kind(name)
        io = self.robot.io
        if kind.startswith("tool"):
            return float((io.tool_di if kind == "tool DIO" else io.tool_ai)[name])
        lines = {"DI": io.di, "DO": io.do, "AI": io.ai, "AO": io.ao}[kind]
        return float(lines[name])

    def write(self, name: str, text: str) -> None:
        kind = self.kind(name)
        io = self.robot.io
        if kind in ("DO", "tool DIO"):
            word = text.strip().lower()
            if word not in _TRUE_WORDS | _FALSE_WORDS:
                raise UsageError(f"{name} is digital: give 0 or 1 (or on/off), not {text!r}")
            if kind == "DO":
                io.do[name] = word in _TRUE_WORDS
            else:
                io.tool_do[name] = word in _TRUE_WORDS
        elif kind == "AO":
            try:
                value = float(text)
            except ValueError:
                raise UsageError(f"{name} is analog: give a number (V), not {text!r}") from None
            io.ao[name] = value
        else:
            raise UsageError(f"{name} is an input ({kind})")


def io_value(kind: str, value: float) -> Any:
    return int(value) if kind in ("DI", "DO", "tool DIO") else round(value, 6)


def run_io(args: argparse.Namespace) -> int:
    if args.action is None and args.items:
        raise UsageError("give get NAME... or set NAME=VALUE... (or --list)")
    if args.action is not None and not args.items:
        raise UsageError(f"{args.action} needs at least one {'NAME' if args.action == 'get' else 'NAME=VALUE'}")
    pairs: List[Tuple[str, str]] = []
    if args.action == "set":
        for item in args.items:
            name, sep, value = item.partition("=")
            if not sep or not name:
                raise UsageError(f"set takes NAME=VALUE, not {item!r}")
            pairs.append((name, value))
    with session(args) as robot:
        lines = IoLines(robot)
        for name, value in pairs:
            lines.write(name, value)
        names = [name for name, _ in pairs] if pairs else list(args.items)
        if args.list or args.action is None:
            names += [name for name in lines.kinds if name not in names]
        values = [(name, lines.kind(name), io_value(lines.kind(name), lines.read(name))) for name in names]
    if args.json:
        print(json.dumps({name: value for name, _, value in values}))
    else:
        for name, kind, value in values:
            print(f"{name:10s} {kind:8s} {value}")
    return EXIT_OK


# ---- move and jog ---------------------------------------------------------------------

def joints_argument(values: Sequence[float], degrees: bool) -> JointAngles:
    if len(values) != 6:
        raise UsageError(f"six joint angles needed, got {len(values)}")
    j = [math.radians(v) if degrees else v for v in values]
    return (j[0], j[1], j[2], j[3], j[4], j[5])


def move_target(robot: Robot, args: argparse.Namespace) -> Tuple[str, JointAngles]:
    """(move kind "joint" or "line", target joint angles) of a move command."""
    if args.kind in ("joint", "line"):
        return args.kind, joints_argument(args.values, args.deg)
    if len(args.values) not in (3, 7):
        raise UsageError("to takes X Y Z (m), optionally followed by the orientation W QX QY QZ")
    here = robot.waypoint()
    position = (args.values[0], args.values[1], args.values[2])
    orientation = here.pose.ori if len(args.values) == 3 else \
        (args.values[3], args.values[4], args.values[5], args.values[6])
    return ("joint" if args.joint else "line"), robot.inverse(Pose(position, orientation), near=here.joints)


def start_move(robot: Robot, kind: str, target: JointAngles, speed: Optional[float],
               acceleration: Optional[float]) -> None:
    """Sends a move and returns once the controller took it; the arm goes on moving."""
    handle = robot.handle
    if kind == "joint":
        if speed is not None:
            checked(robot, _module.set_joint_maxvelc(handle, (speed,) * 6), "set_joint_maxvelc")
        if acceleration is not None:
            checked(robot, _module.set_joint_maxacc(handle, (acceleration,) * 6), "set_joint_maxacc")
        checked(robot, _module.move_joint(handle, target, False), "move_joint")
    else:
        if speed is not None:
            checked(robot, _module.set_end_max_line_velc(handle, speed), "set_end_max_line_velc")
        if acceleration is not None:
            checked(robot, _module.set_end_max_line_acc(handle, acceleration), "set_end_max_line_acc")
        checked(robot, _module.move_line(handle, target, False), "move_line")


def run_move(args: argparse.Namespace) -> int:
    with session(args) as robot:
        kind, target = move_target(robot, args)
        units = "rad/s" if kind == "joint" else "m/s"
        speed = f" at {args.speed} {units}" if args.speed is not None else ""
        confirm(args, f"{kind} move to joints [{fmt(target)}]{speed}")
        if args.wait:
            move = robot.move_joint if kind == "joint" else robot.move_line
            move(target, speed=args.speed, acceleration=args.accel)
            print(f"arrived: joints {fmt(robot.joints())}")
        else:
            start_move(robot, kind, target, args.speed, args.accel)
            print(f"moving to joints {fmt(target)} (vv7 stop {args.target[0]}:{args.target[1]} stops it)")
    return EXIT_OK


def jog_target(here: JointAngles, joint: int, direction: int, distance: float) -> JointAngles:
    """`here` with one joint (1-6) turned by up to `distance` rad, within the joint range."""
    angles = list(here)
    angles[joint - 1] = max(-JOINT_LIMIT, min(JOINT_LIMIT, angles[joint - 1] + direction * distance))
    return (angles[0], angles[1], angles[2], angles[3], angles[4], angles[5])


def run_jog(args: argparse.Namespace) -> int:
    direction = 1 if args.direction == "+" else -1
    held = args.seconds is None
    if held and not _terminal.interactive():
        raise UsageError("jog needs --seconds when standard input is not a terminal")
    with session(args) as robot:
        what = f"jog joint {args.joint} {args.direction} at {args.speed} rad/s"
        confirm(args, what + (f" for {args.seconds} s" if not held else " while a key is held"))
        if not held:
            # Aimed no further than the time allows: the arm stops there even if this program dies.
            target = jog_target(robot.joints(), args.joint, direction, args.speed * args.seconds)
            try:
                robot.move_joint(target, speed=args.speed, timeout=args.seconds)
            except Timeout:
                pass  # the time is up: the move was stopped
        else:
            jog_while_held(robot, args.joint, direction, args.speed)
        print(f"joint {args.joint} at {robot.joints()[args.joint - 1]:.4f} rad")
    return EXIT_OK


def jog_while_held(robot: Robot, joint: int, direction: int, speed: float) -> None:
    """Moves while a key's auto-repeat keeps coming; q ends. Ctrl-C stops the arm."""
    sys.stderr.write("hold any key to jog, release it to stop; q ends\n")
    with _terminal.single_keys():
        while True:
            key = _terminal.read_key(3600.0)
            if key is None:
                continue
            if key.lower() == "q":
                return
            target = jog_target(robot.joints(), joint, direction, speed * HOLD_HORIZON)
            motion = robot.move_joint(target, speed=speed, wait=False)
            try:
                gap, last = FIRST_REPEAT_GAP, time.monotonic()
                while not motion.done():
                    key = _terminal.read_key(gap)
                    now = time.monotonic()
                    if key is None or key.lower() == "q":
                        break
                    gap, last = max(MIN_REPEAT_GAP, 3 * (now - last)), now
            finally:
                motion.cancel()
            if key is not None and key.lower() == "q":
                return


# ---- control --------------------------------------------------------------------------

def run_control(args: argparse.Namespace) -> int:
    """stop, pause, resume, startup, shutdown, recover."""
    with session(args) as robot:
        if args.command == "startup":
            confirm(args, f"start the arm up (collision class {args.collision_class})")
            robot.startup(args.collision_class, payload=args.payload)
        elif args.command == "resume":
            confirm(args, "resume the paused move")
            robot.resume()
        elif args.command == "recover":
            checked(robot, _module.collision_recover(robot.handle), "collision_recover")
        else:
            {"stop": robot.stop, "pause": robot.pause, "shutdown": robot.shutdown}[args.command]()
        print(f"{args.command}: done, state {state_name(robot.state())}")
    return EXIT_OK
