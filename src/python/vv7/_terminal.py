"""Terminal helpers of the `vv7` command: single keys without Enter, and output
that keeps the library's own writes to standard output out of the way."""

import contextlib
import os
import select
import sys
import termios
import tty
from typing import Iterator, Optional, TextIO


def interactive() -> bool:
    """True when keys can be read from standard input (a terminal)."""
    try:
        return sys.stdin.isatty()
    except (AttributeError, ValueError):
        return False


@contextlib.contextmanager
def single_keys() -> Iterator[None]:
    """Keys reach read_key() as they are pressed (no Enter, no echo); Ctrl-C still
    raises KeyboardInterrupt. The terminal's settings come back on exit."""
    descriptor = sys.stdin.fileno()
    saved = termios.tcgetattr(descriptor)
    try:
        tty.setcbreak(descriptor)
        yield
    finally:
        termios.tcsetattr(descriptor, termios.TCSADRAIN, saved)


def read_key(timeout: float) -> Optional[str]:
    """The next key pressed within `timeout` seconds, or None. Call within single_keys()."""
    ready, _, _ = select.select([sys.stdin], [], [], max(timeout, 0.0))
    if not ready:
        return None
    data = os.read(sys.stdin.fileno(), 32)
    # A held key arrives as repeats; several may be waiting: one is enough.
    return data[:1].decode(errors="replace") if data else None


def keep_library_output_off_stdout(visible: bool) -> None:
    """The library writes a few debug lines of its own straight to file descriptor 1;
    they would break the command's output (--json). Python's standard output moves to
    a copy of the descriptor and descriptor 1 to /dev/null (or to standard error
    when `visible`)."""
    sys.stdout.flush()
    copy = os.dup(1)
    if visible:
        os.dup2(2, 1)
    else:
        sink = os.open(os.devnull, os.O_WRONLY)
        os.dup2(sink, 1)
        os.close(sink)
    stream: TextIO = open(copy, "w", buffering=1, encoding=sys.stdout.encoding or "utf-8",
                          errors="replace", closefd=True)
    sys.stdout = stream
