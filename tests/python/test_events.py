"""Robot events reaching Python callables through the module's event thread, and
library log lines reaching the "verivovarov7" logger."""

import logging
import re
import sys
import threading
import time

import pytest

from conftest import Simulator, logged_in_context, settle_log, vv7

# Event types the library passes through without acting on them.
PLAIN = 3001
MARKER = 3999


class Collector:
    """A callable that records the events it is given."""

    def __init__(self, action=None):
        self.events = []
        self.action = action
        self._arrived = threading.Condition()

    def __call__(self, event):
        with self._arrived:
            self.events.append(event)
            self._arrived.notify_all()
        if self.action is not None:
            self.action(event)

    def wait_for(self, predicate, timeout=10.0):
        deadline = time.monotonic() + timeout
        with self._arrived:
            while not any(predicate(event) for event in self.events):
                remaining = deadline - time.monotonic()
                if remaining <= 0:
                    return False
                self._arrived.wait(remaining)
            return True

    def wait_for_type(self, event_type, timeout=10.0):
        return self.wait_for(lambda event: event["type"] == event_type, timeout)


def send_event(simulator, event_type, code=0, text=""):
    simulator.command(f"event {event_type} {code} {text}".rstrip())


def test_event_dict_shape(robot, sim):
    collector = Collector()
    assert vv7.set_robot_event_callback(robot, collector) == 0
    send_event(sim, PLAIN, 42, "gripper-open")
    assert collector.wait_for_type(PLAIN)
    event = collector.events[0]
    assert list(event) == ["type", "code", "content"]
    assert event == {"type": PLAIN, "code": 42, "content": "gripper-open"}


def test_events_of_two_contexts_reach_their_own_callables(bridge, sim):
    other = Simulator()
    try:
        first, second = logged_in_context(sim), logged_in_context(other)
        first_events, second_events = Collector(), Collector()
        assert vv7.set_robot_event_callback(first, first_events) == 0
        assert vv7.set_robot_event_callback(second, second_events) == 0
        for n in range(5):
            send_event(sim, PLAIN, n, "first")
            send_event(other, PLAIN + 1, n, "second")
        assert first_events.wait_for(lambda e: e["code"] == 4)
        assert second_events.wait_for(lambda e: e["code"] == 4)
        assert [(e["type"], e["code"], e["content"]) for e in first_events.events] == [
            (PLAIN, n, "first") for n in range(5)]
        assert [(e["type"], e["code"], e["content"]) for e in second_events.events] == [
            (PLAIN + 1, n, "second") for n in range(5)]
    finally:
        vv7.uninitialize()
        vv7.initialize()
        other.close()


def test_replacing_a_callback_redirects_events_and_releases_the_first(robot, sim):
    first, second = Collector(), Collector()
    assert vv7.set_robot_event_callback(robot, first) == 0
    references = sys.getrefcount(first)
    assert vv7.set_robot_event_callback(robot, second) == 0
    assert sys.getrefcount(first) == references - 1
    send_event(sim, PLAIN)
    assert second.wait_for_type(PLAIN)
    assert first.events == []


def test_events_22_and_25_are_never_delivered(robot_log, sim):
    robot, records = robot_log
    collector = Collector()
    vv7.set_robot_event_callback(robot, collector)
    for event_type in (22, 25, 22, 25):
        send_event(sim, event_type, 1)
    send_event(sim, MARKER)
    assert collector.wait_for_type(MARKER)
    assert [event["type"] for event in collector.events] == [MARKER]
    settle_log(records)  # the library's own lines about them have been emitted, if any
    assert not any(message.startswith(("emit event type:22", "emit event type:25"))
                   for message in records.messages())


def test_event_queued_during_a_delivery_is_delivered_promptly(robot, sim):
    follow_up_delivered = threading.Event()
    first_returned = []

    def on_event(event):
        if event["type"] == PLAIN:
            # The next event reaches the queue while this delivery is still running.
            send_event(sim, PLAIN + 1)
            time.sleep(0.3)
            first_returned.append(time.monotonic())
        elif event["type"] == PLAIN + 1:
            follow_up_delivered.set()

    vv7.set_robot_event_callback(robot, on_event)
    send_event(sim, PLAIN)
    # No later event arrives to wake the event thread: it must find the queued one itself.
    assert follow_up_delivered.wait(timeout=1.5)
    assert first_returned


def test_raising_callback_is_reported_and_delivery_goes_on(robot, sim, monkeypatch):
    reported = []
    monkeypatch.setattr(sys, "unraisablehook", reported.append)
    collector = Collector()

    def failing(event):
        collector(event)
        if event["code"] == 1:
            raise ValueError("callback failed")

    vv7.set_robot_event_callback(robot, failing)
    send_event(sim, PLAIN, 1)
    send_event(sim, PLAIN, 2)
    assert collector.wait_for(lambda e: e["code"] == 2)
    assert [type(report.exc_value) for report in reported] == [ValueError]
    assert reported[0].object is failing
    # Nothing is left pending for the next call on this thread either.
    assert vv7.get_login_status(robot) == 1


def test_callback_may_call_module_functions(robot, sim):
    results = []
    done = threading.Event()

    def stop_on_event(event):
        if event["type"] != PLAIN:
            return  # the stop's own done event
        results.append(vv7.move_stop(robot))
        results.append(vv7.get_login_status(robot))
        results.append(vv7.forward_kin(robot, ()))  # logs "parameters error" from this thread
        done.set()

    vv7.set_robot_event_callback(robot, stop_on_event)
    send_event(sim, PLAIN)
    assert done.wait(timeout=5)
    assert type(results[0]) is int and results[1] == 1 and results[2] is None
    assert sim.requests(89) == 1  # the stop reached the controller


def test_uninitialize_with_events_pending_returns_within_3_s(bridge, sim):
    handle = logged_in_context(sim)
    started = threading.Event()
    slow = Collector(lambda event: (started.set(), time.sleep(0.2)))
    vv7.set_robot_event_callback(handle, slow)
    for n in range(50):
        send_event(sim, PLAIN, n)
    assert started.wait(timeout=10)
    begin = time.monotonic()
    assert vv7.uninitialize() == 0
    assert time.monotonic() - begin < 3.0
    assert len(slow.events) < 50  # the rest were discarded
    assert vv7.initialize() == 0


def test_uninitialize_releases_the_callables(bridge, sim):
    handle = logged_in_context(sim)
    collector = Collector()
    references = sys.getrefcount(collector)
    vv7.set_robot_event_callback(handle, collector)
    assert sys.getrefcount(collector) == references + 1
    vv7.uninitialize()
    assert sys.getrefcount(collector) == references
    vv7.initialize()


def test_non_callable_is_refused(robot):
    with pytest.raises(TypeError, match="parameter must be callable"):
        vv7.set_robot_event_callback(robot, 5)
    assert vv7.set_robot_event_callback("no handle", print) == 0  # unparsable: 0, no exception


def test_registration_for_a_handle_without_context(bridge):
    assert vv7.set_robot_event_callback(31000, print) == 1002


def test_events_wait_for_initialize(sim):
    # Without the event thread nothing is delivered, and nothing piles up.
    vv7.uninitialize()
    handle = logged_in_context(sim)
    collector = Collector()
    vv7.set_robot_event_callback(handle, collector)
    send_event(sim, PLAIN, 1)
    # The reply follows the event on the connection, so the library has taken the
    # event in; removing the context then ends its event delivery, so that by now
    # event 1 has gone wherever it was going to go.
    assert vv7.get_robot_state(handle) is not None
    vv7.logout(handle)
    assert vv7.destory_context(handle) == 0
    assert vv7.initialize() == 0
    handle = logged_in_context(sim)
    vv7.set_robot_event_callback(handle, collector)
    send_event(sim, PLAIN, 2)
    assert collector.wait_for(lambda e: e["code"] == 2)
    assert [e["code"] for e in collector.events] == [2]
    assert vv7.uninitialize() == 0


def test_library_log_lines_reach_logging_at_their_levels(module_log, sim):
    handle = logged_in_context(sim)
    # Progress lines (a dozen per start-up or move) are DEBUG; warnings and errors keep their levels.
    assert module_log.wait_for(f"rshd:{handle}---addr:127.0.0.1---port:{sim.port}") == (
        logging.DEBUG, f"rshd:{handle}---addr:127.0.0.1---port:{sim.port}")
    vv7.logout(31001)
    assert module_log.wait_for("by RSHD 31001.")[0] == logging.WARNING
    vv7.forward_kin(handle, ())
    assert module_log.wait_for("parameters error") == (logging.ERROR, "parameters error")
    log_thread = []
    logger = logging.getLogger("verivovarov7")

    class ThreadOfRecord(logging.Handler):
        def emit(self, record):
            log_thread.append(record.threadName)

    handler = ThreadOfRecord()
    logger.addHandler(handler)
    try:
        vv7.forward_kin(handle, ())
        settle_log(module_log)
    finally:
        logger.removeHandler(handler)
    assert log_thread and threading.current_thread().name not in log_thread


def test_initialize_and_uninitialize_racing_from_several_threads(bridge, sim):
    vv7.set_robot_event_callback(logged_in_context(sim), Collector())
    send_event(sim, PLAIN)
    racers = [threading.Thread(target=call) for call in (vv7.uninitialize, vv7.initialize) * 4]
    for racer in racers:
        racer.start()
    for racer in racers:
        racer.join(timeout=10)
    assert not any(racer.is_alive() for racer in racers)
    # Whatever order they ran in, the module ends up with one working event thread.
    assert vv7.initialize() == 0
    handle = logged_in_context(sim)
    collector = Collector()
    vv7.set_robot_event_callback(handle, collector)
    send_event(sim, PLAIN + 2)
    assert collector.wait_for_type(PLAIN + 2)


# The bridge's queue bounds (RobotEventBridge::kEventCapacity, kLogLineCapacity).
EVENT_CAPACITY = 1024
LOG_LINE_CAPACITY = 1024
DROPPED_LINE = re.compile(r"queue full, dropped (\d+) robot events and (\d+) log lines")


def dropped_counts(records):
    """Events and log lines the bridge reported dropping, summed over its report lines."""
    events = lines = 0
    for message in records.messages(logging.WARNING):
        match = DROPPED_LINE.search(message)
        if match:
            events += int(match.group(1))
            lines += int(match.group(2))
    return events, lines


def stall_event_thread(robot, sim):
    """A collector whose first event holds the module's event thread until the
    returned gate is set, so that whatever follows piles up in the bridge."""
    gate = threading.Event()
    collector = Collector(lambda event: gate.wait(30))
    vv7.set_robot_event_callback(robot, collector)
    send_event(sim, PLAIN, 0)
    assert collector.wait_for_type(PLAIN)
    return gate, collector


def test_flood_drops_oldest_ordinary_events_counts_them_and_keeps_motion_ending_ones(robot, sim, module_log):
    gate, collector = stall_event_thread(robot, sim)
    flood = 3 * EVENT_CAPACITY
    for n in range(1, flood + 1):
        # A stop-done and a motion-ending event amid the flood must survive it.
        send_event(sim, {flood // 2: 6, flood // 2 + 1: 1300}.get(n, PLAIN), n)
    send_event(sim, MARKER)
    time.sleep(1.0)  # the library takes in the whole flood meanwhile (nothing confirms it to Python)
    gate.set()
    assert collector.wait_for_type(MARKER)
    assert module_log.wait_for("queue full, dropped") is not None
    dropped_events, dropped_lines = dropped_counts(module_log)
    delivered = [event["code"] for event in collector.events]
    assert {event["type"] for event in collector.events} >= {6, 1300, MARKER}
    assert len(delivered) + dropped_events == flood + 2  # every event delivered or counted
    assert len(delivered) <= EVENT_CAPACITY + 2
    assert dropped_lines > 0  # each event also logged lines, far more than the log queue holds
    ordinary = [code for event, code in zip(collector.events, delivered) if event["type"] == PLAIN][1:]
    assert ordinary == sorted(ordinary) and ordinary[-1] == flood  # the oldest went first


def test_log_lines_piling_up_keep_only_the_newest_1024_and_count_the_rest(robot, sim, module_log):
    gate, collector = stall_event_thread(robot, sim)
    flood = 1500  # each event logs two lines on its way in: far more lines than the bound
    for n in range(1, flood + 1):
        send_event(sim, PLAIN, n)
    time.sleep(1.0)  # the library takes in the whole flood meanwhile (nothing confirms it to Python)
    gate.set()
    assert collector.wait_for(lambda event: event["code"] == flood)
    assert module_log.wait_for("queue full, dropped") is not None
    _, dropped_lines = dropped_counts(module_log)
    emitted = re.compile(rf"emit event type:{PLAIN} code:(\d+) ")
    seen = [m for m in module_log.messages() if (match := emitted.search(m)) and int(match.group(1)) >= 1]
    assert 0 < len(seen) <= LOG_LINE_CAPACITY
    assert dropped_lines >= flood


def test_kept_events_beyond_the_bound_are_all_delivered_in_order(robot, sim, module_log):
    gate, collector = stall_event_thread(robot, sim)
    kept = EVENT_CAPACITY + 100  # motion-ending events only: the queue holds nothing it may drop
    for n in range(1, kept + 1):
        send_event(sim, 1300, n)
    time.sleep(1.0)
    gate.set()
    assert collector.wait_for(lambda event: event["type"] == 1300 and event["code"] == kept)
    assert [event["code"] for event in collector.events if event["type"] == 1300] == list(range(1, kept + 1))
    dropped_events, _ = dropped_counts(module_log)
    assert dropped_events == 0


def test_uninitialize_returns_within_1_s_under_a_flood(bridge, sim):
    handle = logged_in_context(sim)
    collector = Collector()
    vv7.set_robot_event_callback(handle, collector)
    flooding = threading.Event()

    def flood():
        for n in range(4000):
            if not flooding.is_set() and n > 200:
                flooding.set()
            send_event(sim, PLAIN, n)

    flooder = threading.Thread(target=flood)
    flooder.start()
    assert flooding.wait(10)
    begin = time.monotonic()
    assert vv7.uninitialize() == 0
    took = time.monotonic() - begin
    flooder.join(30)
    assert vv7.initialize() == 0
    assert took < 1.0
