"""Fixtures of the Python module's tests: the simulator program, the module,
a logged-in context and the records reaching the "verivovarov7" logger."""

import contextlib
import logging
import os
import socket
import subprocess
import sys
import threading
import time

import pytest

BUILD_DIR = os.environ.get(
    "VV7_BUILD_DIR", os.path.join(os.path.dirname(__file__), "..", "..", "build"))
if not any(os.path.exists(os.path.join(p, "verivovarov7.pyi")) for p in sys.path if p):
    sys.path.insert(0, BUILD_DIR)

import verivovarov7 as vv7  # noqa: E402

ZERO_JOINTS = (0.0, 0.0, 0.0, 0.0, 0.0, 0.0)
# A pose the simulated arm reaches without singularities, used as a start point.
HOME_JOINTS = (0.0, -0.2, 1.2, 0.3, 1.5, 0.0)


class Simulator:
    """robot-sim on free loopback ports, scripted through its control port."""

    def __init__(self, time_scale=20.0, extra=()):
        program = os.path.join(BUILD_DIR, "sim", "robot-sim")
        self.process = subprocess.Popen(
            [program, "--port", "0", "--control-port", "0", "--time-scale", str(time_scale), *extra],
            stdout=subprocess.PIPE, text=True)
        self.port = self._read_port("listening")
        self.control_port = self._read_port("control")
        self._control = socket.create_connection(("127.0.0.1", self.control_port), timeout=10)
        self._replies = self._control.makefile("r")
        self._lock = threading.Lock()

    def _read_port(self, word):
        line = self.process.stdout.readline().strip()
        assert line.startswith(word + " "), f"robot-sim printed {line!r}"
        return int(line.rsplit(":", 1)[1])

    def ask(self, line):
        """The reply to a control line, whatever it is."""
        with self._lock:
            self._control.sendall((line + "\n").encode())
            return self._replies.readline().strip()

    def command(self, line):
        reply = self.ask(line)
        assert reply.startswith("ok"), f"{line!r}: {reply!r}"
        return reply

    def requests(self, code=None):
        reply = self.command("requests" if code is None else f"requests {code}")
        return int(reply.split()[1])

    def wait_for(self, line, reply, timeout=5.0):
        """The command's reply once it is `reply`, or its last reply at the deadline."""
        deadline = time.monotonic() + timeout
        while (answer := self.command(line)) != reply and time.monotonic() < deadline:
            time.sleep(0.01)
        return answer

    def close(self):
        self._replies.close()
        self._control.close()
        self.process.terminate()
        self.process.wait(timeout=10)
        self.process.stdout.close()


class LogRecords(logging.Handler):
    """Collects what reaches the "verivovarov7" logger, from whichever thread."""

    def __init__(self):
        super().__init__(logging.DEBUG)
        self._records = []
        self._changed = threading.Condition()

    def emit(self, record):
        with self._changed:
            self._records.append((record.levelno, record.getMessage()))
            self._changed.notify_all()

    def messages(self, level=None):
        with self._changed:
            return [message for levelno, message in self._records if level is None or levelno == level]

    def clear(self):
        with self._changed:
            self._records.clear()

    def wait_for(self, text, timeout=10.0):
        """The (level, message) of the first record containing text, or None."""
        deadline = time.monotonic() + timeout
        with self._changed:
            while True:
                for record in self._records:
                    if text in record[1]:
                        return record
                remaining = deadline - time.monotonic()
                if remaining <= 0:
                    return None
                self._changed.wait(remaining)


@pytest.fixture
def sim():
    simulator = Simulator()
    yield simulator
    simulator.close()


@pytest.fixture
def slow_sim():
    """A simulator running in real time, for moves that must still run when the test acts."""
    simulator = Simulator(time_scale=1.0)
    yield simulator
    simulator.close()


@pytest.fixture
def bridge():
    """The module with its event thread running; every context is removed afterwards."""
    assert vv7.initialize() == 0
    yield vv7
    assert vv7.uninitialize() == 0


@contextlib.contextmanager
def on_library_logger(handler):
    """`handler` on the "verivovarov7" logger, at DEBUG, for the block's life."""
    logger = logging.getLogger("verivovarov7")
    previous = logger.level
    logger.setLevel(logging.DEBUG)
    logger.addHandler(handler)
    try:
        yield handler
    finally:
        logger.removeHandler(handler)
        logger.setLevel(previous)


@pytest.fixture
def module_log(bridge):
    with on_library_logger(LogRecords()) as handler:
        yield handler


# Tool dynamics for starting the arm up.
STARTUP_TOOL = {"payload": 1.0, "position": (0.0, 0.0, 0.05), "inertia": (0.01, 0.0, 0.0, 0.01, 0.0, 0.01)}


def logged_in_context(simulator):
    handle = vv7.create_context()
    assert handle is not None
    assert vv7.login(handle, "127.0.0.1", simulator.port) == 0
    return handle


def started_context(simulator):
    """A logged-in context whose arm is started up: the simulator moves no arm before that."""
    handle = logged_in_context(simulator)
    assert vv7.robot_startup(handle, 6, STARTUP_TOOL) == 0
    return handle


@pytest.fixture
def robot(bridge, sim):
    yield from context_session(logged_in_context(sim))


@pytest.fixture
def started_robot(bridge, sim):
    """A logged-in context whose arm is started up, so that it moves."""
    yield from context_session(started_context(sim))


def context_session(handle):
    yield handle
    vv7.logout(handle)
    vv7.destory_context(handle)


# A handle no test creates: calls on it log the library's unknown-handle line.
UNUSED_HANDLE = 32000


def settle_log(records):
    """Waits until every line logged so far has reached Python, then forgets them all."""
    vv7.get_login_status(UNUSED_HANDLE)
    assert records.wait_for(f"by RSHD {UNUSED_HANDLE}.") is not None
    records.clear()


def errors_so_far(records):
    """The error lines logged so far, once every line has reached Python."""
    vv7.get_login_status(UNUSED_HANDLE)
    assert records.wait_for(f"by RSHD {UNUSED_HANDLE}.") is not None
    return records.messages(logging.ERROR)


@pytest.fixture
def robot_log(robot, module_log):
    """A logged-in context and the log records from here on."""
    settle_log(module_log)
    return robot, module_log


@pytest.hookimpl(hookwrapper=True)
def pytest_runtest_makereport(item, call):
    """With CI=true in the environment a skipped test fails the run (a CI machine
    lacking something must not pass silently), unless its reason starts with
    "[expected]"."""
    outcome = yield
    report = outcome.get_result()
    if os.environ.get("CI") != "true" or not report.skipped or hasattr(report, "wasxfail"):
        return
    reason = report.longrepr[2] if isinstance(report.longrepr, tuple) else str(report.longrepr)
    if not reason.startswith("Skipped: [expected]"):
        report.outcome = "failed"
        report.longrepr = f"skipped in CI, which fails the run: {reason}"
