#!/usr/bin/python3
"""A 250 Hz follow-mode stream from vv7 against the simulator program: how late
each period's wake-up came after its deadline (p50, p99, p99.99, max) and the
late (more than half a period) and missed periods.

    bench/stream_bench.py [BUILD_DIR [SECONDS]]     (default: build/release, 60 s)
"""

import math
import os
import subprocess
import sys
import time

BUILD_DIR = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build/release")
SECONDS = float(sys.argv[2]) if len(sys.argv) > 2 else 60.0
sys.path.insert(0, BUILD_DIR)
import vv7  # noqa: E402

HOME = (0.0, -0.2, 1.2, 0.3, 1.5, 0.0)
RATE = 250


def percentile(values, p):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(p * len(ordered)))] if ordered else 0.0


def main():
    sim = subprocess.Popen([os.path.join(BUILD_DIR, "sim", "robot-sim"), "--port", "0"], stdout=subprocess.PIPE,
                           stderr=subprocess.DEVNULL, text=True)
    try:
        port = int(sim.stdout.readline().strip().rsplit(":", 1)[1])
        lateness = []

        def sleep(seconds):
            deadline = time.monotonic() + seconds
            time.sleep(seconds)
            lateness.append(time.monotonic() - deadline)

        with vv7.connect(port=port, startup=True) as robot:
            robot.move_joint(HOME, speed=1.0)
            with vv7.Servo(robot, RATE, "follow", speed=1.0, acceleration=10.0, sleep=sleep) as servo:
                for t in servo:
                    if t >= SECONDS:
                        break
                    servo.send(tuple(q + (0.2 * math.sin(t) if i == 0 else 0.0) for i, q in enumerate(HOME)))
            stats = servo.stats
        us = [v * 1e6 for v in lateness]
        print(f"vv7 follow stream {RATE} Hz for {SECONDS:.0f} s: {stats.periods} periods, "
              f"{stats.late_periods} late, {stats.missed_periods} missed, {stats.refused} refused")
        print(f"  wake-up after the deadline: p50 {percentile(us, 0.5):.0f} us, p99 {percentile(us, 0.99):.0f} us, "
              f"p99.99 {percentile(us, 0.9999):.0f} us, max {max(us):.0f} us")
    finally:
        sim.terminate()
        sim.wait()


if __name__ == "__main__":
    main()
