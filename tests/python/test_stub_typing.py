"""The stub's joint type as a type checker sees it: tuples of six, lists and numpy
arrays pass; five-element tuples are refused."""

import importlib.util
import os
import tempfile

import pytest

from conftest import BUILD_DIR

api = pytest.importorskip("mypy.api")

CASES = '''
import verivovarov7 as m
{imports}
m.move_joint(0, (0.0, 0.0, 0.0, 0.0, 0.0, 0.0))
m.move_joint(0, [0.0] * 6, False)
m.forward_kin(0, (0, 0, 0, 0, 0, 0))
{numpy_case}
m.move_joint(0, (0.0, 0.0, 0.0, 0.0, 0.0))  # line 8: refused
m.inverse_kin(0, (0.0,) * 6, (0.0, 0.0), (1.0, 0.0, 0.0, 0.0))  # line 9: refused
def annotated(w: m.Waypoint) -> m.Joints:
    return w["joint"]
'''


def test_stub_accepts_six_floats_in_any_form_and_refuses_other_lengths(monkeypatch):
    monkeypatch.setenv("MYPYPATH", BUILD_DIR)  # the stub beside the built module
    numpy_present = importlib.util.find_spec("numpy") is not None
    source = CASES.format(imports="import numpy" if numpy_present else "",
                          numpy_case="m.move_joint(0, numpy.zeros(6))" if numpy_present else "pass")
    with tempfile.TemporaryDirectory() as scratch:
        path = os.path.join(scratch, "cases.py")
        with open(path, "w") as cases:
            cases.write(source)
        report, _, status = api.run(["--strict", "--no-incremental", "--cache-dir", os.devnull,
                                     "--python-executable", "/usr/bin/python3", path])
    errors = [line for line in report.splitlines() if ": error:" in line]
    assert [line.split(":")[1] for line in errors] == ["8", "9"], report
    assert status == 1
