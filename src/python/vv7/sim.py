"""`robot-sim`: the simulated robot controller, run as `python3 -m vv7.sim [options]`.

The program is looked up where it is installed: on PATH first (the system's
package puts it in /usr/bin), then the copy a pip installation keeps inside
this package. The command `robot-sim` that pip creates is this module itself,
a Python script, and is skipped so that it never starts itself.
"""

import os
import shutil
import sys
from typing import List, Optional

BUNDLED = os.path.join(os.path.dirname(os.path.abspath(__file__)), "_bin", "robot-sim")


def _is_program(path: str) -> bool:
    """An executable file that is not a script (the simulator is a compiled program)."""
    if not (os.path.isfile(path) and os.access(path, os.X_OK)):
        return False
    try:
        with open(path, "rb") as program:
            return program.read(2) != b"#!"
    except OSError:
        return False


def find_program(search_path: Optional[str] = None) -> Optional[str]:
    """The robot-sim program to run: the first on `search_path` (default PATH), else the bundled copy."""
    directories = (os.environ.get("PATH", os.defpath) if search_path is None else search_path).split(os.pathsep)
    for directory in directories:
        candidate = shutil.which("robot-sim", path=directory) if directory else None
        if candidate and _is_program(candidate):
            return candidate
    return BUNDLED if _is_program(BUNDLED) else None


def main(argv: Optional[List[str]] = None) -> None:
    """Runs the simulator with the given arguments (default: this program's)."""
    arguments = sys.argv[1:] if argv is None else argv
    program = find_program()
    if program is None:
        sys.exit(f"robot-sim: no robot-sim program on PATH nor at {BUNDLED}; install the simulator package")
    os.execv(program, [program, *arguments])


if __name__ == "__main__":
    main()
