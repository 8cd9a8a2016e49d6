"""vv7 state stream and CSV recording against robot-sim: snapshots show the arm,
every sample becomes one whole row, the file is complete after an exception in
the block, and the reader hands back the columns."""

import importlib.util
import time

import pytest

from conftest import HOME_JOINTS

import vv7


@pytest.fixture
def robot(sim):
    with vv7.connect(port=sim.port) as connected:
        yield connected


def place(sim, joints):
    sim.command("joint-angles " + " ".join(str(q) for q in joints))


def test_state_stream_yields_snapshots_on_its_schedule(robot, sim):
    place(sim, HOME_JOINTS)
    snapshots = []
    for snapshot in robot.state_stream(rate=50):
        snapshots.append(snapshot)
        if len(snapshots) == 5:
            break
    assert [round(s.time, 6) for s in snapshots] == [0.0, 0.02, 0.04, 0.06, 0.08]
    assert snapshots[-1].joints == pytest.approx(HOME_JOINTS)
    assert snapshots[-1].pose.pos == pytest.approx(robot.forward(HOME_JOINTS).pos)
    assert len(snapshots[-1].currents) == 6
    assert snapshots[-1].end_speed == pytest.approx(0.0)


def test_every_sample_is_one_row_and_the_file_is_complete_after_an_exception(robot, sim, tmp_path):
    path = str(tmp_path / "run.csv")
    place(sim, HOME_JOINTS)
    with pytest.raises(RuntimeError, match="in the block"):
        with robot.record(path, fields=("joints", "pose"), rate=100, flush_every=10.0) as recorder:
            time.sleep(0.15)
            moved = tuple(q + 0.1 for q in HOME_JOINTS)
            place(sim, moved)
            time.sleep(0.15)
            raise RuntimeError("in the block")
    assert recorder.samples > 10
    assert recorder.rows == recorder.samples and recorder.dropped == 0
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
    with pytest.raises(vv7.ArgumentError):
        robot.record(path, fields=("joints", "torque"))
