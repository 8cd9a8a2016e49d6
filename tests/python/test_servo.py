"""vv7 streaming against robot-sim: the paced schedule on a clock the test drives,
follow and buffered targets reaching the controller, Cartesian targets through the
inverse kinematics, and Ctrl-C in the block stopping the arm and leaving the mode."""

import os
import signal
import threading
import time

import pytest

from conftest import HOME_JOINTS

import vv7

PERIOD = 0.004  # 250 Hz


@pytest.fixture
def robot(slow_sim):
    with vv7.connect(port=slow_sim.port, startup=True) as connected:
        connected.move_joint(HOME_JOINTS, speed=2.0)
        yield connected


def stream_state(sim):
    words = sim.command("stream-state").split()[1:]
    return {words[i]: int(words[i + 1]) for i in range(0, len(words), 2)}


class FakeClock:
    """Time moves only when the stream sleeps: to the deadline, plus scripted lateness."""

    def __init__(self, lateness):
        self.now = 100.0
        self.sleeps = 0
        self.lateness = lateness  # {sleep number from 1: seconds late}

    def clock(self):
        return self.now

    def sleep(self, seconds):
        self.sleeps += 1
        self.now += seconds + self.lateness.get(self.sleeps, 0.0)


def test_schedule_stays_on_its_grid_and_counts_late_and_missed_periods(robot, slow_sim):
    fake = FakeClock({3: 0.003, 5: 0.001, 6: 0.009})
    times = []
    before = slow_sim.requests(22)
    with vv7.Servo(robot, 250, "follow", clock=fake.clock, sleep=fake.sleep) as s:
        for t in s:
            times.append(round(t, 9))
            s.send(tuple(q + 0.1 * t for q in HOME_JOINTS))
            if len(times) == 10:
                break
    assert times == [0.0, 0.004, 0.008, 0.012, 0.016, 0.02, 0.032, 0.036, 0.04, 0.044]
    assert (s.stats.periods, s.stats.late_periods, s.stats.missed_periods) == (10, 2, 2)
    assert s.stats.max_lateness == pytest.approx(0.009)
    assert (s.stats.sent, s.stats.refused) == (10, 0)
    assert slow_sim.requests(22) - before == 10


def test_period_is_late_when_its_target_goes_out_late(robot):
    # The block's own work counts: 3 ms before the third target, 1 ms before the fifth.
    fake = FakeClock({})
    work = {2: 0.003, 4: 0.001}
    times = []
    with vv7.Servo(robot, 250, "follow", clock=fake.clock, sleep=fake.sleep) as s:
        for t in s:
            fake.now += work.get(len(times), 0.0)
            times.append(round(t, 9))
            s.send(HOME_JOINTS)
            if len(times) == 6:
                break
    assert times == [0.0, 0.004, 0.008, 0.012, 0.016, 0.02]
    assert (s.stats.periods, s.stats.late_periods, s.stats.missed_periods) == (6, 1, 0)
    assert s.stats.max_lateness == pytest.approx(0.003)


def test_send_alone_paces_itself_and_counts_refused_targets(robot):
    fake = FakeClock({})
    with vv7.Servo(robot, 250, "follow", clock=fake.clock, sleep=fake.sleep) as s:
        for n in range(5):
            s.send(HOME_JOINTS)
        s.send((3.2,) + HOME_JOINTS[1:])  # outside the joint range
    assert fake.now == pytest.approx(100.0 + 5 * PERIOD)
    assert (s.stats.sent, s.stats.refused, s.stats.last_error) == (5, 1, 10023)
    with pytest.raises(vv7.RobotError):
        s.raise_refusal()


def thread_timing():
    """The main thread's timer slack and fair-scheduler slice (ns; None without one of its own)."""
    assert threading.current_thread() is threading.main_thread()
    with open("/proc/self/timerslack_ns") as file:  # the process's main thread
        slack = int(file.read())
    with open("/proc/thread-self/sched") as file:
        slices = [int(line.split(":")[1]) for line in file if line.startswith("se.slice")]
    return slack, slices[0] if slices else None


def test_open_stream_tightens_the_thread_timing_and_close_restores_it(robot):
    if not os.path.exists("/proc/self/timerslack_ns"):
        pytest.skip("no timer slack to read here")
    before = thread_timing()
    if before[1] is None or before[1] <= 100_000:
        pytest.skip("this kernel gives threads no slices of their own, or this one is short already")
    fake = FakeClock({})
    with vv7.Servo(robot, 250, "follow", clock=fake.clock, sleep=fake.sleep) as s:
        s.send(HOME_JOINTS)
        inside = thread_timing()
    assert inside == (1, 100_000)
    assert thread_timing() == before


def test_cartesian_targets_take_the_nearest_joint_solution(robot):
    start = robot.joints()
    pose = robot.forward(tuple(q + 0.02 for q in start))
    with robot.servo(rate=250, mode="follow") as s:
        joints = s.send_pose(pose)
    assert joints == pytest.approx(tuple(q + 0.02 for q in start), abs=1e-6)
    with pytest.raises(vv7.RobotError):
        with robot.servo(rate=250) as s:
            s.send_pose(((5.0, 0.0, 0.0), (1.0, 0.0, 0.0, 0.0)))  # out of reach


@pytest.mark.parametrize("mode", ["follow", "buffered"])
def test_ctrl_c_in_the_block_stops_the_arm_and_leaves_the_mode(robot, slow_sim, mode):
    target = tuple(q + 0.6 for q in HOME_JOINTS)
    with pytest.raises(KeyboardInterrupt):
        with robot.servo(rate=250, mode=mode, fill=50, speed=0.3, acceleration=1.0) as s:
            for n, t in enumerate(s):
                if mode == "follow":
                    s.send(target)
                else:  # 0.3 rad/s on every joint
                    s.send(tuple(q + 0.3 * n * PERIOD for q in HOME_JOINTS))
                if n == 50:
                    os.kill(os.getpid(), signal.SIGINT)  # Ctrl-C
                    time.sleep(1.0)
    state = stream_state(slow_sim)
    assert (state["following"], state["canbus"], state["fill"]) == (0, 0, 0)
    before = robot.joints()
    time.sleep(0.3)
    assert robot.joints() == before, "the arm stands"
    assert before[0] < HOME_JOINTS[0] + 0.3, "stopped on its way"


def test_buffered_gap_is_reported_as_an_underrun(robot, slow_sim):
    with robot.servo(rate=250, mode="buffered", fill=3) as s:
        for n in range(5):
            s.send(tuple(q + 0.001 * n for q in HOME_JOINTS))
        deadline = time.monotonic() + 5.0
        while s.stats.underruns == 0 and time.monotonic() < deadline:
            time.sleep(0.01)
        assert stream_state(slow_sim)["interruptions"] == 1
    assert s.stats.underruns == 1
    assert (s.stats.sent, s.stats.refused) == (5, 0)
    # A gap may come before the last points went out (a slow machine): leaving
    # the mode then lets the controller take the points it holds first.
    deadline = time.monotonic() + 5.0
    while stream_state(slow_sim)["canbus"] != 0 and time.monotonic() < deadline:
        time.sleep(0.01)
    assert stream_state(slow_sim)["canbus"] == 0, "the controller stayed in the mode"


class FillSampler:
    """Reads the controller's buffer fill through the control port while a stream runs."""

    def __init__(self, sim, every=0.02):
        self.sim, self.every, self.fills = sim, every, []
        self._stop = threading.Event()
        self._thread = threading.Thread(target=self._run)

    def _run(self):
        while not self._stop.wait(self.every):
            self.fills.append(stream_state(self.sim)["fill"])

    def __enter__(self):
        self._thread.start()
        return self

    def __exit__(self, *exc):
        self._stop.set()
        self._thread.join()


def slow_ramp(n):
    return tuple(q + 0.1 * n * PERIOD for q in HOME_JOINTS)  # 0.1 rad/s on every joint


# The bus at the stream's rate, slower and faster: the stream follows the fill the
# diagnosis reports instead of its own clock (sending on its own clock alone floods
# a slower bus and empties a faster one within a second).
@pytest.mark.parametrize("bus_ms", [4.0, 5.0, 3.2])
def test_buffered_stream_keeps_the_buffer_near_its_target_fill(robot, slow_sim, bus_ms):
    fill, points = 20, 400
    slow_sim.command(f"stream-bus-period {bus_ms}")
    with FillSampler(slow_sim) as sampler:
        with vv7.Servo(robot, 250, "buffered", fill=fill, fill_check=10) as s:
            for n, t in enumerate(s):
                assert t == pytest.approx(n * PERIOD)
                s.send(slow_ramp(n))
                if n + 1 == points:
                    break
    steady = sorted(sampler.fills[10:-10])  # after the first fill, before the stream ends
    assert len(steady) > 20
    # A busy machine may hold the stream up now and then: most samples, and the median, tell.
    assert abs(steady[len(steady) // 2] - fill) <= 3, steady
    assert sum(fill - 8 <= value <= fill + 8 for value in steady) >= 0.8 * len(steady), steady
    assert (s.stats.sent, s.stats.refused) == (points, 0)
    # Underruns as the controller counted them; a stall between the first points on a busy machine may cost one.
    assert s.stats.underruns == stream_state(slow_sim)["interruptions"] <= 1
    assert s.stats.buffer_capacity == stream_state(slow_sim)["capacity"]


def test_buffered_gap_counts_underrun_late_and_missed_periods(robot, slow_sim):
    with vv7.Servo(robot, 250, "buffered", fill=10, fill_check=5) as s:
        for n in range(30):
            s.send(slow_ramp(n))
        time.sleep(0.3)  # the caller stalls: the bus empties the buffer after about 10 periods
        for n in range(30, 60):
            s.send(slow_ramp(n))
        assert stream_state(slow_sim)["interruptions"] == 1
    assert s.stats.underruns == 1
    assert s.stats.late_periods == 1
    assert 45 <= s.stats.missed_periods <= 80  # 0.3 s less the 10 buffered periods, 4 ms each
    assert (s.stats.sent, s.stats.refused) == (60, 0)
