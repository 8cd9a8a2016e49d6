"""`python3 -m vv7.sim` finds the robot-sim program: the first real program on
PATH, skipping scripts (pip's `robot-sim` command is vv7.sim itself), then the
copy bundled with the package."""

import os
import shutil
import subprocess
import sys

import pytest

from conftest import BUILD_DIR

import vv7.sim


def make_program(directory, kind):
    """robot-sim in `directory`: a compiled program, a script, or a file that cannot run."""
    os.makedirs(directory, exist_ok=True)
    path = os.path.join(directory, "robot-sim")
    if kind == "program":
        shutil.copyfile("/bin/true", path)
        os.chmod(path, 0o755)
    elif kind == "script":
        with open(path, "w") as script:
            script.write("#!/usr/bin/python3\nimport vv7.sim\nvv7.sim.main()\n")
        os.chmod(path, 0o755)
    else:
        shutil.copyfile("/bin/true", path)
        os.chmod(path, 0o644)
    return path


@pytest.mark.parametrize("path_entries, bundled, expected", [
    ([("a", "program")], None, "a"),
    ([("a", "script"), ("b", "program")], None, "b"),
    ([("a", "not executable"), ("b", "program")], "program", "b"),
    ([("a", "program"), ("b", "program")], "program", "a"),
    ([("a", "script")], "program", "bundled"),
    ([], "program", "bundled"),
    ([("a", "script")], "script", None),
    ([], None, None),
])
def test_find_program_prefers_installed_programs_over_scripts_and_the_bundled_copy(
        tmp_path, monkeypatch, path_entries, bundled, expected):
    for name, kind in path_entries:
        make_program(str(tmp_path / name), kind)
    bundled_path = str(tmp_path / "bundled" / "robot-sim")
    if bundled:
        make_program(str(tmp_path / "bundled"), bundled)
    monkeypatch.setattr(vv7.sim, "BUNDLED", bundled_path)
    search_path = os.pathsep.join(str(tmp_path / name) for name, _ in path_entries)
    found = vv7.sim.find_program(search_path)
    if expected is None:
        assert found is None
    elif expected == "bundled":
        assert found == bundled_path
    else:
        assert found == str(tmp_path / expected / "robot-sim")


def test_module_runs_the_program_found_on_path(tmp_path):
    simulator_dir = tmp_path / "bin"
    simulator_dir.mkdir()
    os.symlink(os.path.join(BUILD_DIR, "sim", "robot-sim"), simulator_dir / "robot-sim")
    environment = dict(os.environ, PATH=f"{simulator_dir}{os.pathsep}{os.environ.get('PATH', '')}")
    result = subprocess.run([sys.executable, "-m", "vv7.sim", "--help"], env=environment,
                            capture_output=True, text=True, timeout=60)
    assert result.returncode == 0, result.stderr
    assert result.stdout.startswith("usage: robot-sim")


def test_module_says_what_is_missing_when_there_is_no_program(tmp_path):
    environment = dict(os.environ, PATH=str(tmp_path))
    result = subprocess.run([sys.executable, "-m", "vv7.sim"], env=environment,
                            capture_output=True, text=True, timeout=60)
    assert result.returncode != 0
    assert "no robot-sim program on PATH" in result.stderr
