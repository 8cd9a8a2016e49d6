"""Repeated calls leave memory and reference counts where they were."""

import gc
import os
import sys
import tracemalloc

from conftest import HOME_JOINTS, vv7

CALLS = 100_000
# AddressSanitizer holds freed memory in quarantine, so resident size grows by design there.
UNDER_ADDRESS_SANITIZER = "libasan" in os.environ.get("LD_PRELOAD", "")


def resident_kib():
    with open("/proc/self/status") as status:
        for line in status:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    raise AssertionError("no VmRSS")


def measure(call):
    """Growth of traced Python memory, live objects and resident size over the
    second half of CALLS calls, so that one-off allocations of the first half
    (interpreter arenas, caches, free lists) do not count."""
    tracemalloc.start()
    for _ in range(CALLS // 2):
        call()
    gc.collect()
    objects_before = len(gc.get_objects())
    traced_before = tracemalloc.get_traced_memory()[0]
    rss_before = resident_kib()
    for _ in range(CALLS // 2):
        call()
    gc.collect()
    traced_growth = tracemalloc.get_traced_memory()[0] - traced_before
    tracemalloc.stop()
    return traced_growth, len(gc.get_objects()) - objects_before, resident_kib() - rss_before


def test_forward_kin_and_current_waypoint_keep_memory_flat(robot):
    joints = tuple(HOME_JOINTS)
    joints_refs = sys.getrefcount(joints)
    for call in (lambda: vv7.forward_kin(robot, joints), lambda: vv7.get_current_waypoint(robot)):
        assert type(call()) is dict
        traced, objects, rss = measure(call)
        assert traced < 64 * 1024, f"Python memory grew by {traced} bytes"
        assert objects < 100, f"{objects} more live objects"
        assert UNDER_ADDRESS_SANITIZER or rss < 4 * 1024, f"resident size grew by {rss} KiB"
    assert sys.getrefcount(joints) == joints_refs
