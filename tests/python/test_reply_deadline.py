"""The reply deadline a Python program sets through its environment, read once
by the library when the program makes its first connection."""

import os
import subprocess
import sys

from conftest import BUILD_DIR

# Logs in, asks for the robot state once and prints what came back.
CHILD = """
import sys
import verivovarov7 as vv7
handle = vv7.create_context()
assert vv7.login(handle, "127.0.0.1", int(sys.argv[1])) == 0
print(vv7.get_robot_state(handle))
"""


def robot_state_in_child(sim, response_timeout_ms):
    environment = dict(os.environ, PYTHONPATH=BUILD_DIR, VV7_RESPONSE_TIMEOUT_MS=response_timeout_ms)
    child = subprocess.run([sys.executable, "-c", CHILD, str(sim.port)], env=environment, capture_output=True,
                           text=True, timeout=30)
    assert child.returncode == 0, child.stderr
    return child.stdout.strip()


def test_the_environment_sets_how_long_a_reply_is_awaited(sim):
    # Each answer comes 1.8 s late: later than the 1.5 s awaited unless set otherwise.
    sim.command("delay 26 1800 2")
    assert robot_state_in_child(sim, "300") == "None"
    assert robot_state_in_child(sim, "10000") != "None"
