"""Library log lines reach Python logging in the order the library produced
them, relative to each other and to the robot events delivered to listeners."""

import logging
import threading

import pytest

import vv7

HOME_JOINTS = (0.0, -0.2, 1.2, 0.3, 1.5, 0.0)


class Timeline(logging.Handler):
    """Log lines and events as they reach Python, in one list."""

    def __init__(self):
        super().__init__(logging.DEBUG)
        self.entries = []
        self.changed = threading.Condition()

    def add(self, entry):
        with self.changed:
            self.entries.append(entry)
            self.changed.notify_all()

    def emit(self, record):
        self.add(("log", record.getMessage()))

    def wait_for(self, entry, timeout=10.0):
        with self.changed:
            return self.changed.wait_for(lambda: entry in self.entries, timeout)

    def index(self, predicate):
        with self.changed:
            return next(n for n, entry in enumerate(self.entries) if predicate(entry))


@pytest.fixture
def timeline():
    logger = logging.getLogger("verivovarov7")
    handler = Timeline()
    previous = logger.level
    logger.setLevel(logging.DEBUG)
    logger.addHandler(handler)
    yield handler
    logger.removeHandler(handler)
    logger.setLevel(previous)


def test_a_failing_calls_log_line_comes_before_later_events(sim, timeline):
    with vv7.connect(port=sim.port, startup=True) as robot:
        robot.on_event(lambda event: timeline.add(("event", event.type)))
        for _ in range(3):  # each round: an error line, then an event the library produced after it
            with pytest.raises(vv7.ArgumentError):
                robot.move_track([HOME_JOINTS] * 2)
            sim.command("event 1100 0 later")
            assert timeline.wait_for(("event", 1100))
            error_line = timeline.index(lambda e: e[0] == "log" and "Number of waypoints less than 3" in e[1])
            event = timeline.index(lambda e: e == ("event", 1100))
            assert error_line < event
            real_time_line = timeline.index(lambda e: e[0] == "log" and "real time event. type:1100" in e[1])
            assert real_time_line < event  # the library logged the event before delivering it
            with timeline.changed:
                timeline.entries.clear()
