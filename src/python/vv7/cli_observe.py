"""The `vv7` commands that observe the arm: status, watch and events."""

import argparse
import collections
import contextlib
import dataclasses
import json
import math
import sys
import time
from typing import Any, Deque, Dict, List, Optional, Sequence, Tuple

import verivovarov7 as _module

from . import _terminal
from .errors import ConnectionLost
from .records import EventType, Waypoint
from .robot import Robot
from .status import Diagnosis, StartupState
from .cli_common import (
    EXIT_OK, _NOT_CONNECTED, session, fmt, event_record, event_line, state_name, pose_rpy)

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
