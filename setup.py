"""Builds and installs the Python module `verivovarov7`, its type stubs, the
package `vv7` with its command `vv7`, and the simulator command `robot-sim`.

    python3 -m venv --system-site-packages venv
    venv/bin/pip install --no-build-isolation .

The module and the simulator are compiled by the project's own CMake build
(targets `verivovarov7` and `robot-sim`, in build/pip unless VV7_PIP_BUILD_DIR
names another directory), against the interpreter running this script. Nothing
is downloaded. The build reports its progress on the terminal (pip hides a
build's own output unless run with -v).
"""

import os
import re
import shutil
import subprocess
import sys

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

ROOT = os.path.dirname(os.path.abspath(__file__))
PYTHON_SOURCES = os.path.join(ROOT, "src", "python")
STUB = os.path.join(PYTHON_SOURCES, "verivovarov7.pyi")
TYPED_MARKER = os.path.join(PYTHON_SOURCES, "py.typed")
PROGRESS = re.compile(r"^\[\s*(\d+)%\]")


def project_version():
    """The version of the project (CMakeLists.txt), which the module reports as __version__."""
    with open(os.path.join(ROOT, "CMakeLists.txt"), encoding="utf-8") as cmake_file:
        return re.search(r"project\(verivovarov7 VERSION (\d+\.\d+\.\d+)", cmake_file.read()).group(1)


class Progress:
    """Build progress on the terminal when there is one (pip captures stdout), else stderr."""

    def __init__(self):
        try:
            self._out = open("/dev/tty", "w")
        except OSError:
            self._out = sys.stderr
        self._last = -1

    def say(self, text):
        self._out.write(f"\rverivovarov7: {text}\n")  # \r: over the spinner pip draws
        self._out.flush()

    def line(self, text):
        match = PROGRESS.match(text)
        if match and int(match.group(1)) // 10 != self._last // 10:
            self._last = int(match.group(1))
            self.say(f"building {self._last}%")
        elif "error" in text.lower() or "warning:" in text:
            self.say(text.rstrip())


def run(command, progress):
    """Runs a build step, streaming its progress; its whole output ends up in pip's log."""
    process = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    for text in process.stdout:
        sys.stdout.write(text)
        progress.line(text)
    if process.wait() != 0:
        raise subprocess.CalledProcessError(process.returncode, command)


class CMakeModuleBuild(build_ext):
    def build_extension(self, ext):
        progress = Progress()
        build_dir = os.environ.get("VV7_PIP_BUILD_DIR") or os.path.join(ROOT, "build", "pip")
        configure = ["cmake", "-S", ROOT, "-B", build_dir, "-DCMAKE_BUILD_TYPE=Release",
                     "-DVV7_BUILD_TESTS=OFF", "-DVV7_BUILD_BENCH=OFF", "-DVV7_PYTHON_STATIC=ON",
                     f"-DPython3_EXECUTABLE={sys.executable}"]
        if shutil.which("ccache"):
            configure += ["-DCMAKE_CXX_COMPILER_LAUNCHER=ccache", "-DCMAKE_C_COMPILER_LAUNCHER=ccache"]
        progress.say(f"configuring in {build_dir}")
        run(configure, progress)
        jobs = os.environ.get("VV7_PIP_JOBS") or str(os.cpu_count() or 2)
        progress.say(f"compiling the module and the simulator with {jobs} jobs (a few minutes the first time)")
        run(["cmake", "--build", build_dir, "--target", "verivovarov7", "robot-sim", "-j", jobs], progress)

        module_path = self.get_ext_fullpath(ext.name)
        out_dir = os.path.dirname(module_path)
        os.makedirs(out_dir, exist_ok=True)
        shutil.copyfile(os.path.join(build_dir, os.path.basename(module_path)), module_path)
        # Stubs beside the module for editors; a stub package marked typed for type checkers.
        shutil.copyfile(STUB, os.path.join(out_dir, "verivovarov7.pyi"))
        stub_package = os.path.join(out_dir, "verivovarov7-stubs")
        os.makedirs(stub_package, exist_ok=True)
        shutil.copyfile(STUB, os.path.join(stub_package, "__init__.pyi"))
        shutil.copyfile(TYPED_MARKER, os.path.join(stub_package, "py.typed"))
        # The package's generated error table and the simulator it starts as `robot-sim`.
        package_dir = os.path.join(out_dir, "vv7")
        os.makedirs(os.path.join(package_dir, "_bin"), exist_ok=True)
        shutil.copyfile(os.path.join(build_dir, "vv7", "_errors.py"), os.path.join(package_dir, "_errors.py"))
        simulator = os.path.join(package_dir, "_bin", "robot-sim")
        shutil.copyfile(os.path.join(build_dir, "sim", "robot-sim"), simulator)
        os.chmod(simulator, 0o755)
        progress.say("built")


setup(
    name="verivovarov7",
    version=project_version(),
    description="Client library for a six-axis industrial robot arm",
    python_requires=">=3.9",
    ext_modules=[Extension("verivovarov7", sources=[])],
    packages=["vv7"],
    package_dir={"vv7": os.path.join("src", "python", "vv7")},
    package_data={"vv7": ["py.typed"]},
    entry_points={"console_scripts": ["robot-sim = vv7.sim:main", "vv7 = vv7.cli:main"]},
    cmdclass={"build_ext": CMakeModuleBuild},
    # setuptools' own staging stays out of the CMake build trees under build/.
    options={"build": {"build_base": os.path.join("build", "pip", "setuptools")},
             "bdist_wheel": {"bdist_dir": os.path.join("build", "pip", "bdist")}},
    zip_safe=False,
)
