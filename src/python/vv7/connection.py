"""connect(): log in to a controller and get its Robot."""

import threading
import time
from typing import List, Optional

import verivovarov7 as _module

from . import _native
from .errors import ArgumentError, RobotError, Timeout, error_for
from .motion import WAIT_SLICE
from .records import CollisionClass
from .robot import (_BAD_PARAMETER, _FAILED, _NO_FREE_CONTEXT, Robot, _addresses, _resolve, _robots,
                    ensure_initialized)


def connect(host: str = "127.0.0.1", port: int = 8899, *, timeout: Optional[float] = 10.0,
            startup: bool = False, collision_class: int = CollisionClass.CLASS_6,
            payload: float = 0.0, reconnect: bool = False, reconnect_first_delay: float = 0.25,
            reconnect_growth: float = 2.0, reconnect_max_delay: float = 8.0) -> Robot:
    """Logs in to the controller at host:port and returns the Robot.

    `timeout` bounds the log-in (Timeout); with `startup` the arm is also powered up.
    With `reconnect` a lost connection is brought back in the background: log-in again
    at once, then after `reconnect_first_delay` s, each later delay `reconnect_growth`
    times the one before, at most `reconnect_max_delay` s; pushes and the handshake are
    restored, a move is never resumed. Listeners see EventType.RECONNECT_ATTEMPT_FAILED
    and EventType.RECONNECTED; calls while reconnecting raise ConnectionLost at once
    (`Robot.wait_connected(timeout)` waits for the robot to be back instead).
    ArgumentError for delays below 0, a cap below the first delay or a growth below 1."""
    ensure_initialized()
    address = _resolve(host, int(port))
    created = _module.create_context()
    if created is None:
        raise RobotError(_NO_FREE_CONTEXT, "create_context", robot=f"{host}:{port}")
    handle: int = created
    robot = Robot(host, port, handle)
    if reconnect:
        code = _native.set_reconnect(handle, True, int(round(reconnect_first_delay * 1000)), float(reconnect_growth),
                                     int(round(reconnect_max_delay * 1000)))
        if code != 0:
            robot.close()
            raise ArgumentError(_BAD_PARAMETER, "connect",
                                f"reconnect delays {reconnect_first_delay} s to {reconnect_max_delay} s "
                                f"with growth {reconnect_growth} are not usable")
    _robots[handle] = robot
    _addresses[handle] = f"{host}:{port}"
    outcome: List[Optional[int]] = []
    done = threading.Event()

    def login() -> None:
        try:
            outcome.append(_module.login(handle, address, int(port)))
        finally:
            done.set()
            if abandoned.is_set():
                robot.close()

    abandoned = threading.Event()
    threading.Thread(target=login, name="vv7 login", daemon=True).start()
    deadline = None if timeout is None else time.monotonic() + timeout
    try:
        while not done.wait(WAIT_SLICE if deadline is None else max(0.0, min(WAIT_SLICE, deadline - time.monotonic()))):
            if deadline is not None and time.monotonic() >= deadline:
                raise Timeout(10007, "login", f"no log-in to {host}:{port} within {timeout} s")
    except BaseException:
        abandoned.set()
        if done.is_set():
            robot.close()
        raise
    result = outcome[0] if outcome else None
    if result != 0:
        robot.close()
        raise (error_for(result, "login", robot=f"{host}:{port}") if result is not None
               else RobotError(_FAILED, "login", robot=f"{host}:{port}"))
    _module.set_robot_event_callback(handle, robot._dispatch)
    if startup:
        try:
            robot.startup(collision_class, payload=payload)
        except BaseException:
            robot.close()
            raise
    return robot
