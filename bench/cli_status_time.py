#!/usr/bin/python3
"""Wall time of `vv7 status` against the simulator, from process start to exit,
next to the wall time of an interpreter that only imports vv7 (the two
interleaved in one run, so that a busy machine weighs on both alike).

    bench/cli_status_time.py [BUILD_DIR] [RUNS]     (default: build, 20)

A sanitizer tree (build/) needs its runtimes preloaded, as the tests do:
LD_PRELOAD=$(g++ -print-file-name=libasan.so):$(g++ -print-file-name=libubsan.so)
ASAN_OPTIONS=detect_leaks=0.
"""

import os
import statistics
import subprocess
import sys
import time

BUILD_DIR = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build")
RUNS = int(sys.argv[2]) if len(sys.argv) > 2 else 20
PYTHON = "/usr/bin/python3"


def wall_time(command, env):
    start = time.perf_counter()
    subprocess.run(command, env=env, check=True, stdout=subprocess.DEVNULL)
    return time.perf_counter() - start


def summary(name, times):
    ms = sorted(t * 1000 for t in times)
    print(f"{name:28s} median {statistics.median(ms):7.1f} ms   min {ms[0]:7.1f}   max {ms[-1]:7.1f}   ({len(ms)} runs)")


def main():
    env = dict(os.environ, PYTHONPATH=BUILD_DIR)
    simulator = subprocess.Popen([os.path.join(BUILD_DIR, "sim", "robot-sim"), "--port", "0"],
                                 stdout=subprocess.PIPE, text=True, env=env)
    try:
        address = simulator.stdout.readline().split()[1]
        status = [PYTHON, "-m", "vv7", "status", address]
        importing = [PYTHON, "-c", "import vv7"]
        wall_time(status, env)  # warm the file cache
        status_times, import_times = [], []
        for _ in range(RUNS):
            status_times.append(wall_time(status, env))
            import_times.append(wall_time(importing, env))
        summary("vv7 status", status_times)
        summary("python3 -c 'import vv7'", import_times)
    finally:
        simulator.terminate()
        simulator.wait()


if __name__ == "__main__":
    main()
