#!/usr/bin/python3
"""How fast vv7 tells the truth, measured in one run against the simulator:

1. a stop sent from a second connection while this program waits on a move:
   time from the stop call to the waiting Motion.wait() raising MotionInterrupted
   (median and maximum);
2. a library log line: time from the start of the call that logs it (a refused
   track move) to its record reaching a logging handler (median and maximum);
3. a blocking zero-length move_joint with a speed of its own (the per-move
   profile path) against the same move without one (the process-wide profile),
   the two interleaved in the same run (medians and their ratio).

    bench/vv7_outcomes_bench.py [BUILD_DIR]     (default: build; a release tree is best)
"""

import logging
import os
import socket
import statistics
import subprocess
import sys
import threading
import time

BUILD_DIR = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build")
sys.path.insert(0, BUILD_DIR)
import vv7  # noqa: E402

HOME = (0.0, -0.2, 1.2, 0.3, 1.5, 0.0)
FAR = (1.2, -0.6, 1.5, 0.5, 1.3, 0.8)


class Simulator:
    def __init__(self, time_scale):
        self.process = subprocess.Popen(
            [os.path.join(BUILD_DIR, "sim", "robot-sim"), "--port", "0", "--control-port", "0",
             "--time-scale", str(time_scale)], stdout=subprocess.PIPE, text=True)
        self.port = int(self.process.stdout.readline().rsplit(":", 1)[1])
        self.process.stdout.readline()  # the control port: not used

    def close(self):
        self.process.terminate()
        self.process.wait()


def summary(name, samples_s):
    ms = sorted(s * 1e3 for s in samples_s)
    print(f"{name}: median {statistics.median(ms):.2f} ms, max {ms[-1]:.2f} ms ({len(ms)} runs)")


def stop_from_another_connection(rounds=20):
    sim = Simulator(time_scale=1.0)
    latencies = []
    try:
        with vv7.connect(port=sim.port, startup=True) as robot, vv7.connect(port=sim.port) as other:
            for n in range(rounds):
                robot.move_joint(HOME, speed=2.0)
                motion = robot.move_joint(FAR, speed=0.5, wait=False)
                time.sleep(0.15)
                raised = []

                def waiter():
                    try:
                        motion.wait(timeout=10)
                    except vv7.MotionInterrupted:
                        raised.append(time.perf_counter())

                thread = threading.Thread(target=waiter)
                thread.start()
                time.sleep(0.02)
                sent = time.perf_counter()
                other.stop()
                thread.join()
                if raised:
                    latencies.append(raised[0] - sent)
    finally:
        sim.close()
    summary("stop from a second connection to MotionInterrupted", latencies)


class Arrivals(logging.Handler):
    def __init__(self):
        super().__init__(logging.DEBUG)
        self.arrived = threading.Event()
        self.at = 0.0

    def emit(self, record):
        if "Number of waypoints less than 3" in record.getMessage():
            self.at = time.perf_counter()
            self.arrived.set()


def log_line_latency(rounds=50):
    sim = Simulator(time_scale=20.0)
    logger = logging.getLogger("verivovarov7")
    handler = Arrivals()
    logger.setLevel(logging.DEBUG)
    logger.addHandler(handler)
    latencies = []
    try:
        with vv7.connect(port=sim.port, startup=True) as robot:
            for _ in range(rounds):
                handler.arrived.clear()
                called = time.perf_counter()
                try:
                    robot.move_track([HOME, HOME])
                except vv7.ArgumentError:
                    pass
                if handler.arrived.wait(5):
                    latencies.append(handler.at - called)
                time.sleep(0.01)
    finally:
        logger.removeHandler(handler)
        sim.close()
    summary("log line from the call to the logging handler", latencies)


def per_move_profile_overhead(rounds=300):
    sim = Simulator(time_scale=20.0)
    plain, own = [], []
    try:
        with vv7.connect(port=sim.port, startup=True) as robot:
            robot.move_joint(HOME)
            for _ in range(20):  # warm up both paths
                robot.move_joint(HOME)
                robot.move_joint(HOME, speed=0.5)
            for _ in range(rounds):
                start = time.perf_counter()
                robot.move_joint(HOME)
                middle = time.perf_counter()
                robot.move_joint(HOME, speed=0.5)
                plain.append(middle - start)
                own.append(time.perf_counter() - middle)
    finally:
        sim.close()
    p, o = statistics.median(plain) * 1e6, statistics.median(own) * 1e6
    print(f"zero-length blocking move_joint: with its own speed {o:.0f} us, plain {p:.0f} us, "
          f"ratio {o / p:.2f} (medians of {rounds}, interleaved)")


if __name__ == "__main__":
    stop_from_another_connection()
    log_line_latency()
    per_move_profile_overhead()
