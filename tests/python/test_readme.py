"""The README's first vv7 session runs to its end against the simulator."""

import os
import subprocess
import sys

from conftest import BUILD_DIR

README = os.path.join(os.path.dirname(__file__), "..", "..", "README.md")


def first_session():
    """The indented code block of the README section "A first vv7 session"."""
    with open(README, encoding="utf-8") as readme:
        lines = readme.read().split("\n")
    start = lines.index("### A first vv7 session")
    block, inside = [], False
    for line in lines[start + 1:]:
        if line.startswith("    ") or (inside and line == ""):
            inside = True
            block.append(line[4:])
        elif inside:
            break
    assert block, "no code block in the section"
    return "\n".join(block)


def test_first_session_runs_to_the_end(sim):
    snippet = first_session()
    assert '"127.0.0.1", 8899' in snippet
    program = snippet.replace('"127.0.0.1", 8899', f'"127.0.0.1", {sim.port}')
    environment = dict(os.environ, PYTHONPATH=BUILD_DIR)
    done = subprocess.run([sys.executable, "-u", "-c", program], env=environment, capture_output=True,
                          text=True, timeout=120)
    assert done.returncode == 0, done.stderr
    assert "Traceback" not in done.stderr and "Logging error" not in done.stderr, done.stderr
    assert "not arrived:" in done.stdout and "True" in done.stdout.split("not arrived:")[1]  # stopped
