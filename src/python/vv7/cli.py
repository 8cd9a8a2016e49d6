"""`vv7`: the robot arm from the command line (status, watch, I/O, moves, jog,
events, control, the bundled simulator). `vv7 --help` and `vv7 COMMAND --help`
describe each command; main() is the program."""

import argparse
import collections
import contextlib
import dataclasses
import json
import logging
import math
import os
import shutil
import signal
import subprocess
import sys
import time
from typing import Any, Callable, Deque, Dict, Iterator, List, NoReturn, Optional, Sequence, Tuple

import verivovarov7 as _module

from . import _terminal, cli_replay
from .errors import ArgumentError, ConnectionLost, MotionInterrupted, RobotError, Timeout, error_for
from .records import EventType, JointAngles, Pose, RobotState, Waypoint
from .robot import Event, Robot, connect
from .status import Diagnosis, StartupState

EXIT_OK = 0
EXIT_REFUSED = 1
EXIT_USAGE = 2
EXIT_CONNECTION = 3
EXIT_NOT_CONFIRMED = 4
EXIT_BAD_FILE = 5
EXIT_INTERRUPTED = 130
EXIT_TERMINATED = 128 + signal.SIGTERM

DEFAULT_PORT = 8899
# The arm's joint range (rad): jogs never aim beyond it.
JOINT_LIMIT = 3.05
# A jog held on the keyboard aims at most this many seconds of motion ahead, so that
# the arm stops there even if this program dies.
HOLD_HORIZON = 10.0
# Without key-up events a held key is seen as its auto-repeat: the first repeat
# comes after about half a second, then many per second.
FIRST_REPEAT_GAP = 0.6
MIN_REPEAT_GAP = 0.1
_FAILED = 10001
_NOT_CONNECTED = 10004
_BAD_PARAMETER = 10002

_TRUE_WORDS = {"1", "on", "true", "high", "yes"}
_FALSE_WORDS = {"0", "off", "false", "low", "no"}

EXIT_CODES = f"""\
exit status:
  {EXIT_OK}    success
  {EXIT_REFUSED}    refused by the controller (or a move ended early: stopped, collision)
  {EXIT_USAGE}    bad arguments (also a value the library refuses)
  {EXIT_CONNECTION}    connection failure: nothing at HOST[:PORT], no answer in time, link lost
  {EXIT_NOT_CONFIRMED}    a motion was not confirmed (nothing was sent)
  {EXIT_BAD_FILE}    a file that cannot be read or written, or is not a session recording
  {EXIT_INTERRUPTED}  Ctrl-C (a running move of this command was stopped first)
  {EXIT_TERMINATED}  SIGTERM (as Ctrl-C)
Errors are one line on standard error."""



class UsageError(Exception):
    """A command line the program cannot act on."""


class NotConfirmed(Exception):
    """The user did not confirm a motion."""


class TerminateRequest(KeyboardInterrupt):
    """SIGTERM, taken like Ctrl-C: a running move stops on its way out."""


def _terminate(number: int, frame: object) -> None:
    raise TerminateRequest()


# ---- Helpers shared by the commands -----------------------------------------------

def address(text: str) -> Tuple[str, int]:
    """HOST[:PORT] (also [IPv6]:PORT); PORT defaults to 8899."""
    host, port = text, str(DEFAULT_PORT)
    if text.startswith("["):
        host, _, rest = text[1:].partition("]")
        if rest:
            if not rest.startswith(":"):
                raise argparse.ArgumentTypeError(f"bad address {text!r}")
            port = rest[1:]
    elif text.count(":") == 1:
        host, port = text.split(":")
    if not host or not port.isdigit() or not 0 < int(port) < 65536:
        raise argparse.ArgumentTypeError(f"bad address {text!r} (HOST or HOST:PORT)")
    return host, int(port)


def _positive(text: str) -> float:
    value = _number(text)
    if not value > 0:
        raise argparse.ArgumentTypeError(f"must be a positive number: {text!r}")
    return value


def _count(text: str) -> int:
    if not text.isdigit() or int(text) == 0:
        raise argparse.ArgumentTypeError(f"must be a whole number above 0: {text!r}")
    return int(text)


def _number(text: str) -> float:
    try:
        value = float(text)
    except ValueError:
        raise argparse.ArgumentTypeError(f"not a number: {text!r}") from None
    if not math.isfinite(value):
        raise argparse.ArgumentTypeError(f"not a finite number: {text!r}")
    return value


@contextlib.contextmanager
def session(args: argparse.Namespace) -> Iterator[Robot]:
    """The logged-in robot of args.target; logged out on the way out."""
    host, port = args.target
    with connect(host, port, timeout=args.timeout) as robot:
        yield robot


def checked(robot: Robot, result: Optional[int], function: str) -> None:
    """Raises the error of a module call's result (None: the call itself failed)."""
    if result is None:
        if not robot.connected():
            raise ConnectionLost(_NOT_CONNECTED, function)
        raise RobotError(_FAILED, function)
    if result != 0:
        raise error_for(result, function)


def confirm(args: argparse.Namespace, what: str) -> None:
    """Asks on the terminal before a motion; --yes answers for the user."""
    if args.yes:
        return
    if not _terminal.interactive():
        raise NotConfirmed(f"{what}: not confirmed (add --yes; standard input is not a terminal)")
    sys.stderr.write(f"{what} on {args.target[0]}:{args.target[1]}? [y/N] ")
    sys.stderr.flush()
    answer = sys.stdin.readline().strip().lower()
    if answer not in ("y", "yes"):
        raise NotConfirmed(f"{what}: not confirmed")


def fmt(values: Sequence[float], digits: int = 4) -> str:
    return " ".join(f"{value: .{digits}f}" for value in values)


def event_name(number: int) -> Optional[str]:
    try:
        return EventType(number).name
    except ValueError:
        return None


def event_record(event: Event, when: float) -> Dict[str, Any]:
    number = int(event.type)
    return {"time": round(when, 3), "type": number, "name": event_name(number), "code": event.code,
            "content": event.content}


def event_line(record: Dict[str, Any]) -> str:
    clock = time.strftime("%H:%M:%S", time.localtime(record["time"]))
    name = f" {record['name']}" if record["name"] else ""
    return f"{clock} {record['type']}{name} code {record['code']} {record['content']!r}"


def state_name(state: Any) -> str:
    return state.name if isinstance(state, RobotState) else str(state)


def pose_rpy(robot: Robot, pose: Pose) -> Optional[List[float]]:
    return _module.quaternion_to_rpy(robot.handle, pose.ori)


# ---- status ---------------------------------------------------------------------------

def read_status(robot: Robot) -> Dict[str, Any]:
    """What `status` shows, as plain values."""
    waypoint = robot.waypoint()
    diagnosis = robot.diagnosis()
    work_mode = _module.get_work_mode(robot.handle)
    real_robot = _module.is_have_real_robot(robot.handle)
    return {
        "address": f"{robot.host}:{robot.port}",
        "logged_in": robot.connected(),
        "state": state_name(robot.state()),
        "work_mode": {0: "real", 1: "simulation"}.get(work_mode, work_mode) if work_mode is not None else None,
        "real_robot": None if real_robot is None else real_robot == 1,
        "joints": list(waypoint.joints),
        "pose": {"pos": list(waypoint.pose.pos), "ori": list(waypoint.pose.ori),
                 "rpy": pose_rpy(robot, waypoint.pose)},
        "joint_status": [status._asdict() for status in robot.joint_status()],
        "model": model_record(robot),
        "device": device_record(robot),
        "diagnosis": diagnosis_record(diagnosis),
        "startup": startup_record(StartupState.of(diagnosis)),
    }


def model_record(robot: Robot) -> Dict[str, Any]:
    model = robot.model()
    return {"type": model.type, "lengths": model.lengths()}


def device_record(robot: Robot) -> Dict[str, Any]:
    info = robot.device_info()
    record = dataclasses.asdict(info)
    record["joints"] = [joint._asdict() for joint in info.joints]
    return record


def diagnosis_record(diagnosis: Diagnosis) -> Dict[str, Any]:
    return {**dataclasses.asdict(diagnosis), "alarms": list(diagnosis.alarms())}


def startup_record(state: StartupState) -> Dict[str, Any]:
    return {**state._asdict(), "started": state.started}


def status_text(status: Dict[str, Any]) -> str:
    pose = status["pose"]
    lines = [
        f"robot        {status['address']} ({'logged in' if status['logged_in'] else 'not connected'})",
        f"state        {status['state']}",
        f"work mode    {status['work_mode'] if status['work_mode'] is not None else '?'}",
        f"real arm     {({True: 'yes', False: 'no'}).get(status['real_robot'], '?')}",
        *arm_lines(status),
        f"joints rad   {fmt(status['joints'])}",
        f"joints deg   {fmt([math.degrees(j) for j in status['joints']], 2)}",
        f"flange m     {fmt(pose['pos'])}",
        f"orientation  {fmt(pose['ori'])} (w x y z)",
    ]
    if pose["rpy"] is not None:
        lines.append(f"rpy deg      {fmt([math.degrees(a) for a in pose['rpy']], 2)}")
    lines.append("joint        current  voltage V  temperature C")
    for number, joint in enumerate(status["joint_status"], 1):
        lines.append(f"  J{number}       {joint['current']:7d}  {joint['voltage']:9.2f}  {joint['temperature']:13.1f}")
    lines.append("versions     hardware  software         product")
    for number, version in enumerate(status["device"]["joints"], 1):
        lines.append(f"  J{number} board  {version['hardware']:<8}  {version['software']:<15}  {version['product_id']}")
    return "\n".join(lines)


def arm_lines(status: Dict[str, Any]) -> List[str]:
    """Model, device, diagnosis and start-up lines of the status block."""
    model, device, diagnosis, startup = status["model"], status["device"], status["diagnosis"], status["startup"]
    lengths = " ".join(f"{name} {value:.5f}" for name, value in model["lengths"].items())
    started = "started" if startup["started"] else "not started"
    return [
        f"model        type {model['type']}  {lengths} m",
        f"device       type {device['type']} revision {device['revision']} manufacturer {device['manufacturer']}"
        f" joints {device['joint_type']} ({device['description']})",
        f"boards       slave {device['slave_board_version']}  I/O {device['io_board_version']}",
        f"start-up     {started} (power {'on' if startup['powered'] else 'off'},"
        f" brakes {'released' if startup['brakes_released'] else 'held'})",
        f"supply       {diagnosis['power_voltage']:.2f} V  {diagnosis['power_current']:.2f} A  CAN bus"
        f" {diagnosis['can_bus_status']}",
        f"controller   {diagnosis['controller_temperature']} C  {diagnosis['controller_humidity']} % humidity",
        f"alarms       {' '.join(diagnosis['alarms']) or 'none'}",
    ]


def run_status(args: argparse.Namespace) -> int:
    with session(args) as robot:
        status = read_status(robot)
    print(json.dumps(status) if args.json else status_text(status))
    return EXIT_OK


# ---- watch ----------------------------------------------------------------------------

class Speedometer:
    """Flange and joint speeds from two successive readings."""

    def __init__(self) -> None:
        self._last: Optional[Tuple[float, Waypoint]] = None

    def update(self, now: float, waypoint: Waypoint) -> Tuple[float, float, int]:
        """(flange m/s, fastest joint rad/s, its number 1-6); zeros on the first reading."""
        last, self._last = self._last, (now, waypoint)
        if last is None or now <= last[0]:
            return 0.0, 0.0, 1
        elapsed = now - last[0]
        flange = math.dist(waypoint.pose.pos, last[1].pose.pos) / elapsed
        joint_speeds = [abs(a - b) / elapsed for a, b in zip(waypoint.joints, last[1].joints)]
        fastest = max(range(6), key=lambda n: joint_speeds[n])
        return flange, joint_speeds[fastest], fastest + 1


def watch_block(robot: Robot, waypoint: Waypoint, state: str, speeds: Tuple[float, float, int],
                events: Sequence[Dict[str, Any]], keys: bool) -> str:
    flange, joint_speed, joint = speeds
    lines = [
        f"vv7 watch {robot.host}:{robot.port}   {time.strftime('%H:%M:%S')}"
        + ("   (q quits)" if keys else "   (Ctrl-C quits)"),
        f"state        {state}",
        f"joints rad   {fmt(waypoint.joints)}",
        f"joints deg   {fmt([math.degrees(j) for j in waypoint.joints], 2)}",
        f"flange m     {fmt(waypoint.pose.pos)}",
        f"orientation  {fmt(waypoint.pose.ori)} (w x y z)",
        f"speed        flange {flange:.4f} m/s, fastest joint J{joint} {joint_speed:.4f} rad/s",
        "last events" + ("" if events else "  none yet"),
    ]
    lines += [f"  {event_line(record)}" for record in events]
    return "\n".join(lines)


def watch_line(waypoint: Waypoint, state: str, speeds: Tuple[float, float, int],
               events: Sequence[Dict[str, Any]]) -> str:
    latest = f" last event {events[-1]['type']}" if events else ""
    return (f"{time.strftime('%H:%M:%S')} {state} joints {fmt(waypoint.joints)} flange {fmt(waypoint.pose.pos)}"
            f" speed {speeds[0]:.4f} m/s{latest}")


def run_watch(args: argparse.Namespace) -> int:
    """Redraws in place on a terminal; one line per refresh into a pipe or file."""
    redraw = sys.stdout.isatty()
    keys = _terminal.interactive()
    events: Deque[Dict[str, Any]] = collections.deque(maxlen=args.events)
    speedometer = Speedometer()
    with session(args) as robot, (_terminal.single_keys() if keys else contextlib.nullcontext()):
        robot.on_event(lambda event: events.append(event_record(event, time.time())))
        if redraw:
            sys.stdout.write("\x1b[2J")
        shown = 0
        deadline = time.monotonic()
        try:
            while True:
                waypoint = robot.waypoint()
                state = state_name(robot.state())
                speeds = speedometer.update(time.monotonic(), waypoint)
                recent = list(events)
                if redraw:
                    sys.stdout.write("\x1b[H" + watch_block(robot, waypoint, state, speeds, recent, keys) + "\x1b[J\n")
                else:
                    sys.stdout.write(watch_line(waypoint, state, speeds, recent) + "\n")
                sys.stdout.flush()
                shown += 1
                if args.count is not None and shown >= args.count:
                    break
                # A slow refresh skips the refreshes it missed instead of catching up.
                deadline = max(deadline + args.interval, time.monotonic())
                if wait_for_quit(keys, deadline):
                    break
        except KeyboardInterrupt:
            pass  # the way to end a watch: not a failure
    return EXIT_OK


def wait_for_quit(keys: bool, deadline: float) -> bool:
    """Waits until the deadline; True when q was pressed meanwhile."""
    while True:
        remaining = deadline - time.monotonic()
        if remaining <= 0:
            return False
        if not keys:
            time.sleep(remaining)
            return False
        key = _terminal.read_key(remaining)
        if key is not None and key.lower() == "q":
            return True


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


# ---- events ---------------------------------------------------------------------------

def event_type(text: str) -> int:
    if text.lstrip("-").isdigit():
        return int(text)
    try:
        return int(EventType[text.upper()])
    except KeyError:
        names = ", ".join(kind.name for kind in EventType)
        raise argparse.ArgumentTypeError(f"unknown event type {text!r} (a number or one of {names})") from None


def run_events(args: argparse.Namespace) -> int:
    wanted = set(args.type or ())
    shown = 0
    with session(args) as robot, robot.events(timeout=args.idle) as stream:
        sys.stderr.write(f"events of {robot.host}:{robot.port} (Ctrl-C ends)\n")
        sys.stderr.flush()
        try:
            for event in stream:
                lost = event.type == EventType.SERVER_DISCONNECTED
                if not wanted or int(event.type) in wanted:
                    record = event_record(event, time.time())
                    print(json.dumps(record) if args.json else event_line(record), flush=True)
                    shown += 1
                # The connection's end comes as an event; nothing follows it.
                if lost:
                    raise ConnectionLost(_NOT_CONNECTED, "events", "the controller closed the connection")
                if args.count is not None and shown >= args.count:
                    break
        except KeyboardInterrupt:
            pass
    return EXIT_OK


# ---- sim ------------------------------------------------------------------------------

def simulator_program() -> Optional[str]:
    """robot-sim installed with the package, beside it in a build tree, or on PATH."""
    package = os.path.dirname(os.path.abspath(__file__))
    for candidate in (os.path.join(package, "_bin", "robot-sim"),
                      os.path.join(os.path.dirname(package), "sim", "robot-sim")):
        if os.access(candidate, os.X_OK):
            return candidate
    return shutil.which("robot-sim")


def run_sim(args: argparse.Namespace) -> int:
    program = simulator_program()
    if program is None:
        print("vv7 sim: robot-sim is not installed", file=sys.stderr)
        return EXIT_CONNECTION
    command = [program, "--port", str(args.port), "--http-port", str(args.http_port),
               "--control-port", str(args.control_port),
               "--time-scale", str(args.time_scale), "--robot-type", str(args.robot_type)]
    if args.web_root:
        command += ["--web-root", args.web_root]
    # Its own process group: Ctrl-C reaches it through this program, which waits for it.
    process = subprocess.Popen(command, stdout=subprocess.PIPE, text=True, start_new_session=True)
    assert process.stdout is not None
    previous = signal.signal(signal.SIGTERM, lambda number, frame: process.terminate())
    try:
        listening = control = viewer = ""
        for line in process.stdout:
            word, _, where = line.strip().partition(" ")
            if word == "listening":
                listening = where
            elif word == "control":
                control = where
            elif word == "viewer":
                viewer = where
                break
        if not listening or not viewer:
            print("vv7 sim: robot-sim did not start (see its message above)", file=sys.stderr)
            return EXIT_CONNECTION
        print(f"controller  {listening}\nviewer      {viewer}\ncontrol     {control}\n"
              f"try         vv7 status {listening}\n"
              "Ctrl-C stops the simulator.", flush=True)
        process.wait()
    except KeyboardInterrupt:
        pass
    finally:
        signal.signal(signal.SIGTERM, previous)
        if process.poll() is None:
            process.terminate()
            process.wait()
        process.stdout.close()
    return EXIT_OK


# ---- Parser ---------------------------------------------------------------------------

class Parser(argparse.ArgumentParser):
    """Bad arguments are one line, like every other error of the command."""

    def error(self, message: str) -> NoReturn:
        self.exit(EXIT_USAGE, f"{self.prog}: {message} (see {self.prog} --help)\n")


def build_parser() -> argparse.ArgumentParser:
    formatter = argparse.RawDescriptionHelpFormatter
    parser = Parser(
        prog="vv7", formatter_class=formatter,
        description="The robot arm from the command line. HOST[:PORT] is the controller (port 8899 by default).",
        epilog="examples:\n  vv7 sim\n  vv7 status 127.0.0.1\n  vv7 startup 127.0.0.1 --yes\n"
               "  vv7 move 127.0.0.1 joint 0 -0.2 1.2 0.3 1.5 0 --wait\n\n" + EXIT_CODES)
    parser.add_argument("-v", "--verbose", action="store_true",
                        help="show the library's log lines on standard error")
    commands = parser.add_subparsers(dest="command", metavar="COMMAND", required=True)

    def command(name: str, run: Callable[[argparse.Namespace], int], summary: str, examples: str,
                target: bool = True) -> argparse.ArgumentParser:
        sub = commands.add_parser(name, help=summary, description=summary, formatter_class=formatter,
                                  epilog="examples:\n" + examples + "\n\n" + EXIT_CODES)
        sub.set_defaults(run=run)
        if target:
            sub.add_argument("target", type=address, metavar="HOST[:PORT]", help="the controller")
            sub.add_argument("--timeout", type=_positive, default=5.0,
                             help="seconds to wait for the log-in (default 5)")
        return sub

    def motion(sub: argparse.ArgumentParser) -> None:
        sub.add_argument("-y", "--yes", action="store_true", help="do not ask before moving the arm")

    sub = command("status", run_status, "Log in and show the arm's state, joints and flange pose.",
                  "  vv7 status 127.0.0.1\n  vv7 status 10.0.0.7:8899 --json | jq .joints")
    sub.add_argument("--json", action="store_true", help="one JSON object instead of the text block")

    sub = command("watch", run_watch, "A live view of joints, pose, speed, state and the last events.",
                  "  vv7 watch 127.0.0.1                (q or Ctrl-C quits)\n"
                  "  vv7 watch 127.0.0.1 --count 10 > log.txt   (one line per refresh when not a terminal)")
    sub.add_argument("--interval", type=_positive, default=0.2, help="seconds between refreshes (default 0.2)")
    sub.add_argument("--count", type=_count, help="stop after this many refreshes")
    sub.add_argument("--events", type=_count, default=5, help="how many recent events to show (default 5)")

    sub = command("io", run_io, "Read and set the named I/O lines of the control box and the tool.",
                  "  vv7 io 127.0.0.1 --list\n  vv7 io 127.0.0.1 get U_DI_00 T_AI_00\n"
                  "  vv7 io 127.0.0.1 set U_DO_00=1 VO0=2.5\n"
                  "Digital values are 0/1 (also on/off); analog values are volts.")
    sub.add_argument("action", nargs="?", choices=("get", "set"), help="get NAME... or set NAME=VALUE...")
    sub.add_argument("items", nargs="*", metavar="NAME[=VALUE]", help="line names, or NAME=VALUE to set")
    sub.add_argument("--list", action="store_true", help="every line with its kind and value")
    sub.add_argument("--json", action="store_true", help="one JSON object of name: value")

    sub = command("move", run_move, "Move the arm: a joint move, a straight line, or a line to a flange pose.",
                  "  vv7 move 127.0.0.1 joint 0 -0.2 1.2 0.3 1.5 0 --speed 0.5 --wait\n"
                  "  vv7 move 127.0.0.1 joint 0 -11.5 68.8 17.2 85.9 0 --deg --wait\n"
                  "  vv7 move 127.0.0.1 line 0.4 0.1 1.0 0.2 1.4 0.3 --speed 0.1\n"
                  "  vv7 move 127.0.0.1 to 0.3 -0.1 0.5 --wait        (keeps the flange's orientation)\n"
                  "  vv7 move 127.0.0.1 to 0.3 -0.1 0.5 0 1 0 0 --joint --yes\n"
                  "Without --wait the command returns once the controller took the move.\n"
                  "With --wait, Ctrl-C stops the arm.")
    sub.add_argument("kind", choices=("joint", "line", "to"),
                     help="joint/line: six joint angles (rad); to: X Y Z (m) [W QX QY QZ]")
    sub.add_argument("values", type=_number, nargs="+", metavar="VALUE")
    sub.add_argument("--speed", type=_positive, help="rad/s per joint (joint moves), m/s (lines)")
    sub.add_argument("--accel", type=_positive, help="rad/s^2 per joint (joint moves), m/s^2 (lines)")
    sub.add_argument("--wait", action="store_true", help="return when the arm has arrived")
    sub.add_argument("--deg", action="store_true", help="joint angles in degrees")
    sub.add_argument("--joint", action="store_true", help="`to` by a joint move instead of a straight line")
    motion(sub)

    sub = command("jog", run_jog, "Turn one joint: for a given time, or while a key is held on the terminal.",
                  "  vv7 jog 127.0.0.1 3 + --seconds 1 --speed 0.1\n"
                  "  vv7 jog 127.0.0.1 1 -                 (hold a key; release stops, q ends)\n"
                  "The arm never aims further than --speed times --seconds (held: 10 s of motion).\n"
                  "Ctrl-C stops the arm.")
    sub.add_argument("joint", type=int, choices=range(1, 7), metavar="JOINT", help="1 to 6")
    sub.add_argument("direction", choices=("+", "-"), metavar="+|-", help="the direction to turn")
    sub.add_argument("--speed", type=_positive, default=0.1, help="rad/s (default 0.1)")
    sub.add_argument("--seconds", type=_positive, help="jog for this long instead of while a key is held")
    motion(sub)

    controls = {
        "stop": ("Stop the running move.", ""),
        "pause": ("Pause the running move (resume continues it).", ""),
        "resume": ("Continue a paused move.", " --yes"),
        "startup": ("Power the arm up and release its brakes; moves need this first.", " --collision-class 6 --yes"),
        "shutdown": ("Power the arm down.", ""),
        "recover": ("Clear a collision stop so the arm can move again.", ""),
    }
    for name, (summary, example) in controls.items():
        sub = command(name, run_control, summary, f"  vv7 {name} 127.0.0.1{example}")
        if name in ("resume", "startup"):
            motion(sub)
        if name == "startup":
            sub.add_argument("--collision-class", type=int, choices=range(1, 11), default=6,
                             metavar="1-10", help="collision sensitivity (default 6)")
            sub.add_argument("--payload", type=float, default=0.0, help="tool payload, kg (default 0)")

    sub = command("events", run_events, "Print the robot's events as they come.",
                  "  vv7 events 127.0.0.1\n  vv7 events 127.0.0.1 --type STOPPED_BY_USER --type 1001 --json\n"
                  "Types are numbers or names: " + ", ".join(kind.name for kind in EventType) + ".")
    sub.add_argument("--type", type=event_type, action="append", help="only events of this type (repeatable)")
    sub.add_argument("--json", action="store_true", help="one JSON object per line")
    sub.add_argument("--count", type=_count, help="end after this many events")
    sub.add_argument("--idle", type=_positive, help="end after this many seconds without an event")

    from .cli_record import add_record_command  # here: it uses this module's helpers
    add_record_command(command, _positive, _count)

    sub = command("sim", run_sim, "Start the bundled simulator with its browser view and print their addresses.",
                  "  vv7 sim\n  vv7 sim --port 9000 --http-port 8080 --time-scale 5", target=False)
    sub.add_argument("--port", type=int, default=DEFAULT_PORT, help="controller port (default 8899; 0 picks one)")
    sub.add_argument("--http-port", type=int, default=0, help="browser view port (default 0: a free one)")
    sub.add_argument("--time-scale", type=_positive, default=1.0, help="simulated seconds per second (default 1)")
    sub.add_argument("--robot-type", type=int, default=0, help="robot type reported at log-in (default 0)")
    sub.add_argument("--web-root", help="folder of the browser view's page")
    sub.add_argument("--control-port", type=int, default=0,
                     help="simulator control port, for vv7 replay --into (default 0: a free one)")

    sub = command("replay", cli_replay.run, cli_replay.SUMMARY, cli_replay.EXAMPLES, target=False)
    cli_replay.add_arguments(sub)
    return parser


# ---- Program --------------------------------------------------------------------------

def failure(error: RobotError) -> Tuple[int, str]:
    """Exit status and one-line description of a failed call."""
    if isinstance(error, (ConnectionLost, Timeout)):
        status, kind = EXIT_CONNECTION, "connection failed" if isinstance(error, ConnectionLost) else "no answer"
    elif isinstance(error, ArgumentError):
        status, kind = EXIT_USAGE, "bad argument"
    elif isinstance(error, MotionInterrupted):
        status, kind = EXIT_REFUSED, "move stopped" if error.stopped else "move ended early"
    else:
        status, kind = EXIT_REFUSED, "refused by the controller"
    reason = getattr(error, "reason", None)
    detail = f"{reason} ({error.text})" if reason else (error.text or "failed")
    return status, f"{kind}: {detail} [{error.function} {error.code}]"


def fail(command: str, status: int, text: str) -> int:
    print(f"vv7 {command}: {text}", file=sys.stderr)
    return status


def main(argv: Optional[List[str]] = None) -> int:
    parser = build_parser()
    args = parser.parse_args(argv)
    library_log = logging.getLogger("verivovarov7")
    if args.verbose:
        logging.basicConfig(level=logging.DEBUG, stream=sys.stderr,
                            format="%(levelname)s %(name)s: %(message)s")
    else:
        library_log.addHandler(logging.NullHandler())
        library_log.propagate = False
        logging.getLogger("vv7").addHandler(logging.NullHandler())
    _terminal.keep_library_output_off_stdout(args.verbose)
    run: Callable[[argparse.Namespace], int] = args.run
    signal.signal(signal.SIGTERM, _terminate)
    try:
        status = run(args)
        sys.stdout.flush()
        return status
    except UsageError as error:
        return fail(args.command, EXIT_USAGE, str(error))
    except NotConfirmed as error:
        return fail(args.command, EXIT_NOT_CONFIRMED, str(error))
    except RobotError as error:
        return fail(args.command, *failure(error))
    except TerminateRequest:
        return fail(args.command, EXIT_TERMINATED, "terminated")
    except KeyboardInterrupt:
        return fail(args.command, EXIT_INTERRUPTED, "interrupted")
    except BrokenPipeError:
        # The reader went away (`vv7 io HOST | head`): nothing more to say to it.
        os.dup2(os.open(os.devnull, os.O_WRONLY), sys.stdout.fileno())
        return EXIT_OK


if __name__ == "__main__":
    sys.exit(main())
