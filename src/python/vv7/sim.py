"""`robot-sim`: the simulated robot controller installed with the package."""

import os
import sys
from typing import List, Optional

PROGRAM = os.path.join(os.path.dirname(os.path.abspath(__file__)), "_bin", "robot-sim")


def main(argv: Optional[List[str]] = None) -> None:
    """Runs the simulator with the given arguments (default: this program's)."""
    arguments = sys.argv[1:] if argv is None else argv
    if not os.path.exists(PROGRAM):
        sys.exit(f"robot-sim: {PROGRAM} is missing; reinstall the package")
    os.execv(PROGRAM, [PROGRAM, *arguments])


if __name__ == "__main__":
    main()
