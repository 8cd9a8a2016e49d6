"""Speeds and accelerations given to a move are that move's own: robots moving
at the same time in threads each send their own profile, and nothing of the
process-wide profile changes."""

import re
import threading

import pytest

from conftest import Simulator

import verivovarov7 as module

import vv7

TARGETS = [(0.3, -0.2, 1.2, 0.3, 1.5, 0.0), (-0.3, -0.2, 1.2, 0.3, 1.5, 0.0)]
DEFAULT_JOINT_LIMIT = 0.4363323129985824  # the process-wide default, rad/s and rad/s^2


@pytest.fixture
def two_sims():
    sims = [Simulator(), Simulator()]
    yield sims
    for simulator in sims:
        simulator.close()


def sent_profiles(sim, count):
    """(speeds, accelerations) of the last `count` moves the controller received."""
    reply = sim.command(f"request-texts 22 {count}")
    profiles = []
    for text in reply.split(" | ")[1:]:
        velocities = re.search(r"maxVelc \{([^}]*)\}", text).group(1)
        accelerations = re.search(r"maxAcc \{([^}]*)\}", text).group(1)
        profiles.append(([float(v) for v in re.findall(r"jointPara: ([-\d.e]+)", velocities)],
                         [float(v) for v in re.findall(r"jointPara: ([-\d.e]+)", accelerations)]))
    return profiles


def drive_at_once(drive, robots, settings, failures):
    """Runs drive(robot, *setting) for every robot in a thread of its own; none may fail."""
    threads = [threading.Thread(target=drive, args=(robot, *setting)) for robot, setting in zip(robots, settings)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join(timeout=60)
    assert not failures, failures


def test_concurrent_moves_of_two_robots_each_send_their_own_profile(two_sims):
    settings = [(0.5, 1.5), (1.0, 3.0)]  # (speed, acceleration) of robot 0 and robot 1
    rounds = 6
    robots = [vv7.connect(port=sim.port, startup=True) for sim in two_sims]
    failures = []
    start = threading.Barrier(2)

    def drive(robot, speed, acceleration):
        try:
            start.wait(timeout=10)
            for n in range(rounds):
                robot.move_joint(TARGETS[n % 2], speed=speed, acceleration=acceleration)
                robot.move_line(TARGETS[(n + 1) % 2], speed=speed / 10, acceleration=acceleration / 10)
        except BaseException as error:  # reported by the main thread
            failures.append(error)

    try:
        drive_at_once(drive, robots, settings, failures)
        for sim, (speed, acceleration) in zip(two_sims, settings):
            profiles = sent_profiles(sim, 2 * rounds)
            assert len(profiles) == 2 * rounds
            for n, (velocities, accelerations) in enumerate(profiles):
                if n % 2 == 0:  # joint move: every joint
                    assert velocities == [speed] * 6 and accelerations == [acceleration] * 6
                else:  # line move: element 0
                    assert velocities[0] == pytest.approx(speed / 10)
                    assert accelerations[0] == pytest.approx(acceleration / 10)
        # A move without settings uses the process-wide profile, which no move changed.
        handle = robots[1].handle
        assert module.get_joint_maxvelc(handle) == [DEFAULT_JOINT_LIMIT] * 6
        assert module.get_end_max_line_velc(handle) == pytest.approx(0.03)
        robots[1].move_joint(TARGETS[0])
        velocities, accelerations = sent_profiles(two_sims[1], 1)[0]
        assert velocities == [DEFAULT_JOINT_LIMIT] * 6 and accelerations == [DEFAULT_JOINT_LIMIT] * 6
    finally:
        for robot in robots:
            robot.close()


TRACKS = [[(0.0, -0.2, 1.2, 0.3, 1.5, 0.0), (0.1, -0.2, 1.2, 0.3, 1.5, 0.0), (0.2, -0.2, 1.2, 0.3, 1.5, 0.0)],
          [(0.15, -0.2, 1.2, 0.3, 1.5, 0.0), (0.05, -0.2, 1.2, 0.3, 1.5, 0.0), (0.0, -0.2, 1.2, 0.3, 1.5, 0.0)]]
GLOBAL_TRACK = [(0.0, -0.2, 1.2, 0.3, 1.5, 0.0), (0.12, -0.2, 1.2, 0.3, 1.5, 0.0),
                (0.25, -0.2, 1.2, 0.3, 1.5, 0.0)]
SHARED_BLEND_RADIUS = 0.02


def sent_tracks(sim, count):
    """(line speed, line acceleration, blend radius, waypoints) of the last `count` moves received."""
    reply = sim.command(f"request-texts 22 {count}")
    tracks = []
    for (velocities, accelerations), text in zip(sent_profiles(sim, count), reply.split(" | ")[1:]):
        radius = float(re.search(r"blendRadius: ([-\d.e]+)", text).group(1))
        joints = [float(v) for v in re.findall(r"jointpos: ([-\d.e]+)", text)]
        points = [tuple(joints[k:k + 6]) for k in range(0, len(joints), 6)]
        tracks.append((velocities[0], accelerations[0], radius, points))
    return tracks


def test_concurrent_track_moves_of_two_robots_each_send_their_own_profile_and_waypoints(two_sims):
    settings = [(0.05, 0.2, 0.01), (0.1, 0.4, 0.03)]  # (speed, acceleration, blend radius) per robot
    rounds = 4
    robots = [vv7.connect(port=sim.port, startup=True) for sim in two_sims]
    failures = []
    start = threading.Barrier(2)

    def drive(robot, speed, acceleration, radius):
        try:
            start.wait(timeout=10)
            for n in range(rounds):
                robot.move_track(TRACKS[n % 2], track_type=vv7.TrackType.CARTESIAN_MOVEP, speed=speed,
                                 acceleration=acceleration, blend_radius=radius)
        except BaseException as error:  # reported by the main thread
            failures.append(error)

    try:
        for robot in robots:  # the arm starts away from the tracks
            robot.move_joint(TRACKS[0][0])
        handle = robots[1].handle
        assert module.set_blend_radius(handle, SHARED_BLEND_RADIUS) == 0
        assert module.remove_all_waypoint(handle) == 0
        for point in GLOBAL_TRACK:
            assert module.add_waypoint(handle, point) == 0
        shared_velocity = module.get_end_max_line_velc(handle)
        shared_acceleration = module.get_end_max_line_acc(handle)
        drive_at_once(drive, robots, settings, failures)
        for sim, (speed, acceleration, radius) in zip(two_sims, settings):
            tracks = sent_tracks(sim, rounds)
            assert len(tracks) == rounds
            for n, (velocity, sent_acceleration, sent_radius, points) in enumerate(tracks):
                assert velocity == pytest.approx(speed) and sent_acceleration == pytest.approx(acceleration)
                assert sent_radius == pytest.approx(radius)
                assert points == [pytest.approx(point) for point in TRACKS[n % 2]]
        # Nothing process-wide changed: the limits read back, and a plain track
        # plays the global list with the shared blend radius.
        assert module.get_end_max_line_velc(handle) == shared_velocity
        assert module.get_end_max_line_acc(handle) == shared_acceleration
        assert module.move_track(handle, int(vv7.TrackType.CARTESIAN_MOVEP)) == 0
        velocity, acceleration, radius, points = sent_tracks(two_sims[1], 1)[0]
        assert velocity == pytest.approx(shared_velocity) and acceleration == pytest.approx(shared_acceleration)
        assert radius == pytest.approx(SHARED_BLEND_RADIUS)
        assert points == [pytest.approx(point) for point in GLOBAL_TRACK]
    finally:
        for robot in robots:
            robot.close()
