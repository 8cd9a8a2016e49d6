"""`vv7`: the robot arm from the command line (status, watch, I/O, moves, jog,
events, control, the bundled simulator). `vv7 --help` and `vv7 COMMAND --help`
describe each command; main() is the program."""

import argparse
import logging
import os
import shutil
import signal
import subprocess
import sys
from typing import Callable, List, NoReturn, Optional, Tuple

from . import _terminal, cli_replay
from .errors import ArgumentError, ConnectionLost, MotionInterrupted, RobotError, Timeout
from .records import EventType
from .cli_common import (
    EXIT_OK, EXIT_REFUSED, EXIT_USAGE, EXIT_CONNECTION, EXIT_NOT_CONFIRMED, EXIT_INTERRUPTED,
    EXIT_TERMINATED, DEFAULT_PORT, EXIT_CODES, UsageError, NotConfirmed, TerminateRequest, _terminate,
    address, _positive, _count, _number)
from .cli_observe import run_status, run_watch, event_type, run_events
from .cli_drive import run_io, run_move, run_jog, run_control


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
