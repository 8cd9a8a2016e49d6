#!/usr/bin/python3
"""Speed of the Python module, measured in one run against the simulator:

1. forward_kin from Python: median time per call (target: at most 2 us);
2. a blocking zero-length move_joint from Python against the same move made from
   C++ through the rs_* interface (bench/capi_move_bench), both against the same
   simulator (target: Python at most 1.2 times C++);
3. 32 contexts receiving robot events at 1,000 events/s in total: every event
   delivered, in order per context, and the CPU time of the module's event thread
   (target: at most 10% of one core);
4. the vv7 package over the raw module, the two sides interleaved in one run:
   Robot.forward against forward_kin and Robot.joints() against
   get_current_waypoint (targets: at most 1.5 times), a blocking zero-length
   Robot.move_joint against move_joint (target: at most 1.2 times);
5. what a Ctrl-C-able wait costs while the arm moves: CPU time of the waiting
   thread during a blocking move of the module and during vv7's Motion.wait
   (target: at most 1% of one core).

    bench/python_bench.py [BUILD_DIR]     (default: build; a release tree is best)
"""

import json
import os
import socket
import statistics
import subprocess
import sys
import threading
import time

BUILD_DIR = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build")
sys.path.insert(0, BUILD_DIR)
import verivovarov7 as vv7  # noqa: E402
import vv7 as package  # noqa: E402

HOME = (0.0, -0.2, 1.2, 0.3, 1.5, 0.0)
FAR = (1.2, -0.6, 1.5, 0.5, 1.3, 0.8)
TOOL_DYNAMICS = {"payload": 0.0, "position": (0.0, 0.0, 0.0), "inertia": (0.0,) * 6}


class Simulator:
    def __init__(self):
        self.process = subprocess.Popen(
            [os.path.join(BUILD_DIR, "sim", "robot-sim"), "--port", "0", "--control-port", "0"],
            stdout=subprocess.PIPE, text=True)
        self.port = int(self.process.stdout.readline().rsplit(":", 1)[1])
        control = int(self.process.stdout.readline().rsplit(":", 1)[1])
        self.control = socket.create_connection(("127.0.0.1", control))
        self.replies = self.control.makefile("r")

    def command(self, line):
        self.control.sendall((line + "\n").encode())
        reply = self.replies.readline()
        if not reply.startswith("ok"):
            raise RuntimeError(f"{line}: {reply}")

    def close(self):
        self.control.close()
        self.process.terminate()
        self.process.wait()


def login(sim):
    handle = vv7.create_context()
    if handle is None or vv7.login(handle, "127.0.0.1", sim.port) != 0:
        raise RuntimeError("cannot log in to the simulator")
    return handle


def forward_kin_median_us(handle, batches=300, per_batch=1000):
    call = vv7.forward_kin
    samples = []
    for _ in range(batches):
        start = time.perf_counter()
        for _ in range(per_batch):
            call(handle, HOME)
        samples.append((time.perf_counter() - start) / per_batch * 1e6)
    return statistics.median(samples)


def python_move_median_us(handle, moves=2000):
    samples = []
    for _ in range(moves):
        start = time.perf_counter()
        if vv7.move_joint(handle, HOME, True) != 0:
            raise RuntimeError("move failed")
        samples.append((time.perf_counter() - start) * 1e6)
    return statistics.median(samples)


def cpp_move_median_us(sim):
    program = os.path.join(BUILD_DIR, "bench", "capi_move_bench")
    output = subprocess.run([program, "--benchmark_format=json"], env={**os.environ, "VV7_SIM_PORT": str(sim.port)},
                            check=True, capture_output=True, text=True).stdout
    return json.loads(output)["benchmarks"][0]["median_us"]


def thread_cpu_seconds(native_id):
    with open(f"/proc/self/task/{native_id}/stat") as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")  # utime + stime


def event_fan_in(sim, contexts=32, events_per_second=1000, seconds=10.0):
    handles = [login(sim) for _ in range(contexts)]
    received = {handle: [] for handle in handles}
    event_thread = []

    def callback_for(handle):
        def on_event(event):
            if not event_thread:
                event_thread.append(threading.get_native_id())
            received[handle].append(event["code"])
        return on_event

    for handle in handles:
        vv7.set_robot_event_callback(handle, callback_for(handle))
    sim.command("event 3001 -1 warm-up")  # one event to every context
    while not all(received.values()):
        time.sleep(0.01)
    cpu_before = thread_cpu_seconds(event_thread[0])
    rounds = int(events_per_second / contexts * seconds)  # each `event` reaches every context
    start = time.monotonic()
    for sequence in range(rounds):
        time.sleep(max(0.0, start + sequence * contexts / events_per_second - time.monotonic()))
        sim.command(f"event 3001 {sequence} fan-in")
    deadline = time.monotonic() + 10
    while any(len(codes) < rounds + 1 for codes in received.values()) and time.monotonic() < deadline:
        time.sleep(0.01)
    elapsed = time.monotonic() - start
    cpu = thread_cpu_seconds(event_thread[0]) - cpu_before
    in_order = all(codes == [-1] + list(range(rounds)) for codes in received.values())
    delivered = sum(len(codes) - 1 for codes in received.values())
    for handle in handles:
        vv7.logout(handle)
        vv7.destory_context(handle)
    return rounds * contexts, delivered, in_order, elapsed, cpu / elapsed * 100


def interleaved_medians(raw, wrapped, batches, per_batch):
    """Median time per call (us) of two callables, sampled alternately so that both
    sides see the same load."""
    samples = ([], [])
    for _ in range(batches):
        for side, call in enumerate((raw, wrapped)):
            start = time.perf_counter()
            for _ in range(per_batch):
                call()
            samples[side].append((time.perf_counter() - start) / per_batch * 1e6)
    return statistics.median(samples[0]), statistics.median(samples[1])


def package_over_module(sim):
    robot = package.connect(port=sim.port, startup=True)
    handle = robot.handle
    try:
        rows = []
        raw, wrapped = interleaved_medians(lambda: vv7.forward_kin(handle, HOME), lambda: robot.forward(HOME),
                                           300, 1000)
        rows.append(("forward", raw, wrapped, 1.5))
        raw, wrapped = interleaved_medians(lambda: vv7.get_current_waypoint(handle)["joint"], robot.joints, 200, 20)
        rows.append(("joints()", raw, wrapped, 1.5))
        robot.move_joint(HOME)
        raw, wrapped = interleaved_medians(lambda: vv7.move_joint(handle, HOME, True),
                                           lambda: robot.move_joint(HOME), 200, 5)
        rows.append(("blocking zero-length move_joint", raw, wrapped, 1.2))
        for name, raw, wrapped, target in rows:
            print(f"vv7 {name}: module median {raw:.2f} us, vv7 median {wrapped:.2f} us, "
                  f"ratio {wrapped / raw:.3f} (target <= {target})")
    finally:
        robot.close()


def waiting_cpu(sim):
    """CPU of the waiting thread (% of one core) over a move of a few seconds."""
    robot = package.connect(port=sim.port, startup=True)
    try:
        results = []
        for name, move in (("module move_joint", lambda target: vv7.move_joint(robot.handle, target, True)),
                           ("vv7 Motion.wait", lambda target: robot.move_joint(target, wait=False).wait())):
            vv7.set_joint_maxvelc(robot.handle, (0.5,) * 6)
            cpu, wall = time.thread_time(), time.monotonic()
            move(FAR)
            cpu, wall = time.thread_time() - cpu, time.monotonic() - wall
            results.append((name, cpu / wall * 100, wall))
            move(HOME)
        for name, percent, wall in results:
            print(f"Ctrl-C-able wait, {name}: {percent:.3f}% of one core over a {wall:.1f} s move (target <= 1%)")
    finally:
        robot.close()


def main():
    assert vv7.initialize() == 0
    sim = Simulator()
    try:
        handle = login(sim)
        if vv7.robot_startup(handle, 6, TOOL_DYNAMICS) != 0:
            raise RuntimeError("the simulated arm did not start up")
        fk = forward_kin_median_us(handle)
        print(f"forward_kin from Python: median {fk:.2f} us per call (target <= 2 us)")

        # The simulator moves no arm before start-up; the C++ side shares this arm.
        tool = {"payload": 1.0, "position": (0.0, 0.0, 0.05), "inertia": (0.01, 0.0, 0.0, 0.01, 0.0, 0.01)}
        if vv7.robot_startup(handle, 6, tool) != 0:
            raise RuntimeError("start-up failed")
        vv7.move_joint(handle, HOME, True)
        cpp = cpp_move_median_us(sim)
        py = python_move_median_us(handle)
        print(f"blocking zero-length move_joint: Python median {py:.1f} us, C++ median {cpp:.1f} us, "
              f"ratio {py / cpp:.3f} (target <= 1.2)")
        vv7.logout(handle)
        vv7.destory_context(handle)

        sent, delivered, in_order, elapsed, cpu_percent = event_fan_in(sim)
        print(f"32 contexts, {sent} events in {elapsed:.1f} s ({sent / elapsed:.0f} events/s): "
              f"{delivered} delivered, {'in order' if in_order else 'OUT OF ORDER'} per context; "
              f"event thread {cpu_percent:.1f}% of one core (target <= 10%)")

        package_over_module(sim)
        waiting_cpu(sim)
    finally:
        vv7.uninitialize()
        sim.close()


if __name__ == "__main__":
    main()
