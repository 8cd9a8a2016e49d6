"""vv7 state stream and CSV recording against robot-sim: one snapshot per push
showing the arm, every push becomes one whole row, the file is complete after an
exception in the block, and the reader hands back the columns."""

import importlib.util
import time

import pytest

from conftest import HOME_JOINTS

import vv7


PUSH_RATE = 200  # Hz, the simulator's waypoint, joint-status and end-speed pushes


@pytest.fixture
def robot(sim):
    sim.command(f"push-rate {PUSH_RATE}")
    with vv7.connect(port=sim.port) as connected:
        yield connected


def median(values):
    return sorted(values)[len(values) // 2]


def place(sim, joints):
    sim.command("joint-angles " + " ".join(str(q) for q in joints))


# (rate asked of the stream, median spacing of the snapshots in s): every push, or at most `rate` a second
@pytest.mark.parametrize("rate, spacing", [(None, 1.0 / PUSH_RATE), (50, 0.02)])
def test_state_stream_yields_a_snapshot_per_push(robot, sim, rate, spacing):
    place(sim, HOME_JOINTS)
    sim.command("end-speed 0.25")
    snapshots = []
    with robot.state_stream(rate=rate) as stream:
        for snapshot in stream:
            snapshots.append(snapshot)
            if len(snapshots) == 30:
                break
    gaps = [b.time - a.time for a, b in zip(snapshots, snapshots[1:])]
    assert min(gaps) > 0.0
    assert median(gaps) == pytest.approx(spacing, rel=0.3)
    if rate is None:
        assert stream.pushes == len(snapshots) and stream.dropped == 0
    else:
        assert min(gaps) >= spacing and stream.pushes > len(snapshots)
    assert snapshots[-1].joints == pytest.approx(HOME_JOINTS)
    assert snapshots[-1].pose.pos == pytest.approx(robot.forward(HOME_JOINTS).pos)
    assert snapshots[-1].pose.ori == pytest.approx(robot.forward(HOME_JOINTS).ori)
    assert snapshots[-1].currents == tuple(status.current for status in robot.joint_status())
    assert snapshots[-1].end_speed == pytest.approx(0.25)


def test_every_sample_is_one_row_and_the_file_is_complete_after_an_exception(robot, sim, tmp_path):
    path = str(tmp_path / "run.csv")
    place(sim, HOME_JOINTS)
    with pytest.raises(RuntimeError, match="in the block"):
        with robot.record(path, fields=("joints", "pose"), flush_every=10.0) as recorder:
            time.sleep(0.15)
            moved = tuple(q + 0.1 for q in HOME_JOINTS)
            place(sim, moved)
            time.sleep(0.15)
            raise RuntimeError("in the block")
    assert recorder.samples > 10
    assert recorder.rows == recorder.samples == recorder.pushes and recorder.dropped == recorder.dropped_pushes == 0
    with open(path) as file:
        lines = file.read().splitlines()
    assert lines[0] == "time,j1,j2,j3,j4,j5,j6,x,y,z,qw,qx,qy,qz"
    assert len(lines) == 1 + recorder.samples
    columns = vv7.read_csv(path)
    assert len(columns["j1"]) == recorder.samples
    assert columns["j1"][0] == pytest.approx(HOME_JOINTS[0])
    assert columns["j1"][-1] == pytest.approx(HOME_JOINTS[0] + 0.1)
    assert columns["x"][-1] == pytest.approx(robot.forward(moved).pos[0])
    times = list(columns["time"])
    assert times == sorted(times)
    assert median([b - a for a, b in zip(times, times[1:])]) == pytest.approx(1.0 / PUSH_RATE, rel=0.3)
    if importlib.util.find_spec("numpy") is not None:
        assert type(columns["j1"]).__name__ == "ndarray"


def test_start_and_stop_and_refused_fields(robot, tmp_path):
    path = str(tmp_path / "plain.csv")
    recorder = robot.record(path, fields=("end_speed",), rate=200)
    recorder.start()
    time.sleep(0.1)
    recorder.stop()
    recorder.stop()  # twice is harmless
    assert recorder.rows == recorder.samples > 0
    assert list(vv7.read_csv(path)) == ["time", "end_speed"]
    for refused in ({"fields": ("joints", "torque")}, {"flush_every": 0.0}, {"flush_every": float("nan")}):
        with pytest.raises(vv7.ArgumentError):
            robot.record(path, **refused)


def test_one_stream_per_robot_and_it_ends_with_the_robot(sim):
    sim.command(f"push-rate {PUSH_RATE}")
    robot = vv7.connect(port=sim.port)
    stream = robot.state_stream()
    next(stream)
    with pytest.raises(vv7.RobotError):
        robot.state_stream()  # the pushes of a robot go to one queue
    robot.close()
    assert len(list(stream)) <= 10  # what had arrived, then the end, no wait for pushes that never come
    with vv7.connect(port=sim.port) as again, again.state_stream() as other:
        assert next(other).joints == pytest.approx(again.joints())
