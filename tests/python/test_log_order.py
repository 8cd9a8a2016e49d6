"""Library log lines reach Python logging in the order the library produced
them, relative to each other and to the robot events delivered to listeners."""

import pytest

from conftest import LogRecords, on_library_logger

import vv7

HOME_JOINTS = (0.0, -0.2, 1.2, 0.3, 1.5, 0.0)


class Timeline(LogRecords):
    """Log lines and events as they reach Python, in one list: log lines as
    (level, message), events as ("event", type)."""

    def add_event(self, event):
        with self._changed:
            self._records.append(("event", event.type))
            self._changed.notify_all()

    def saw(self, entry, timeout=10.0):
        with self._changed:
            return self._changed.wait_for(lambda: entry in self._records, timeout)

    def index(self, predicate):
        with self._changed:
            return next(n for n, entry in enumerate(self._records) if predicate(entry))


def logged(text):
    return lambda entry: entry[0] != "event" and text in entry[1]


@pytest.fixture
def timeline():
    with on_library_logger(Timeline()) as handler:
        yield handler


def test_a_failing_calls_log_line_comes_before_later_events(sim, timeline):
    with vv7.connect(port=sim.port, startup=True) as robot:
        robot.on_event(timeline.add_event)
        for _ in range(3):  # each round: an error line, then an event the library produced after it
            with pytest.raises(vv7.ArgumentError):
                robot.move_track([HOME_JOINTS] * 2)
            sim.command("event 1100 0 later")
            assert timeline.saw(("event", 1100))
            event = timeline.index(lambda entry: entry == ("event", 1100))
            assert timeline.index(logged("Number of waypoints less than 3")) < event
            # the library logged the event before delivering it
            assert timeline.index(logged("real time event. type:1100")) < event
            timeline.clear()
