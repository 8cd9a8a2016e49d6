#!/usr/bin/python3
"""Traces a circle with the flange at 250 Hz through the inverse kinematics,
streaming follow-mode targets while the arm's state is recorded to CSV, then
compares the recorded path with the commanded one (a plot with matplotlib when
it is installed, saved to a file).

    servo_circle.py [host port [output folder]]   default 127.0.0.1 8899 .
"""

import importlib
import math
import os
import sys
from typing import List, Tuple

import vv7

START = (0.0, -0.2, 1.2, 0.3, 1.5, 0.0)
RADIUS = 0.03   # m
SECONDS = 2.0   # one turn
RATE = 250      # Hz


def main() -> None:
    host = sys.argv[1] if len(sys.argv) > 2 else "127.0.0.1"
    port = int(sys.argv[2]) if len(sys.argv) > 2 else 8899
    folder = sys.argv[3] if len(sys.argv) > 3 else "."
    csv_path = os.path.join(folder, "servo_circle.csv")

    with vv7.connect(host, port, startup=True) as robot:
        robot.move_joint(START, speed=1.0)
        centre = robot.forward(START)
        commanded: List[Tuple[float, float]] = []
        with robot.record(csv_path, fields=("joints", "pose"), rate=100):
            with robot.servo(rate=RATE, mode="follow", speed=2.0, acceleration=20.0) as servo:
                for t in servo:
                    if t > SECONDS:
                        break
                    angle = 2.0 * math.pi * t / SECONDS
                    x = centre.pos[0] + RADIUS * (math.cos(angle) - 1.0)  # starts where the flange is
                    y = centre.pos[1] + RADIUS * math.sin(angle)
                    commanded.append((x, y))
                    servo.send_pose(vv7.Pose((x, y, centre.pos[2]), centre.ori))
        stats = servo.stats
        print(f"streamed {stats.sent} targets at {RATE} Hz: {stats.late_periods} late, "
              f"{stats.missed_periods} missed, {stats.refused} refused, "
              f"latest start {stats.max_lateness * 1000:.2f} ms after its deadline")

    columns = vv7.read_csv(csv_path)
    xs, ys = list(columns["x"]), list(columns["y"])
    off = max(abs(math.hypot(x - (centre.pos[0] - RADIUS), y - centre.pos[1]) - RADIUS) for x, y in zip(xs, ys))
    print(f"recorded {len(xs)} rows to {csv_path}; farthest from the circle {off * 1000:.2f} mm")
    try:
        matplotlib = importlib.import_module("matplotlib")  # optional
        matplotlib.use("Agg")  # to a file, no window
        plt = importlib.import_module("matplotlib.pyplot")
    except ImportError:
        print("matplotlib is not installed: no plot")
        return
    figure, axes = plt.subplots(figsize=(5, 5))
    axes.plot([c[0] for c in commanded], [c[1] for c in commanded], label="commanded")
    axes.plot(xs, ys, ".", markersize=3, label="recorded")
    axes.set_aspect("equal")
    axes.set_xlabel("x (m)")
    axes.set_ylabel("y (m)")
    axes.legend()
    png = os.path.join(folder, "servo_circle.png")
    figure.savefig(png, dpi=80)
    print(f"plot saved to {png}")


if __name__ == "__main__":
    main()
