"""Builds and installs the Python module `verivovarov7` with its type stubs.

    python3 -m venv --system-site-packages venv
    venv/bin/pip install --no-build-isolation .

The module is compiled by the project's own CMake build (target `verivovarov7`,
in build/pip unless VV7_PIP_BUILD_DIR names another directory), against the
interpreter running this script. Nothing is downloaded.
"""

import os
import shutil
import subprocess
import sys

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

ROOT = os.path.dirname(os.path.abspath(__file__))
STUB = os.path.join(ROOT, "src", "python", "verivovarov7.pyi")
TYPED_MARKER = os.path.join(ROOT, "src", "python", "py.typed")


class CMakeModuleBuild(build_ext):
    def build_extension(self, ext):
        build_dir = os.environ.get("VV7_PIP_BUILD_DIR") or os.path.join(ROOT, "build", "pip")
        configure = ["cmake", "-S", ROOT, "-B", build_dir, "-DCMAKE_BUILD_TYPE=Release",
                     "-DVV7_BUILD_TESTS=OFF", "-DVV7_BUILD_BENCH=OFF", "-DVV7_PYTHON_STATIC=ON",
                     f"-DPython3_EXECUTABLE={sys.executable}"]
        if shutil.which("ccache"):
            configure += ["-DCMAKE_CXX_COMPILER_LAUNCHER=ccache", "-DCMAKE_C_COMPILER_LAUNCHER=ccache"]
        subprocess.check_call(configure)
        subprocess.check_call(["cmake", "--build", build_dir, "--target", "verivovarov7",
                               "-j", str(os.cpu_count() or 2)])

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


setup(
    name="verivovarov7",
    version="0.1.0",
    description="Client library for a six-axis industrial robot arm",
    python_requires=">=3.9",
    ext_modules=[Extension("verivovarov7", sources=[])],
    cmdclass={"build_ext": CMakeModuleBuild},
    # setuptools' own staging stays out of the CMake build trees under build/.
    options={"build": {"build_base": os.path.join("build", "pip", "setuptools")},
             "bdist_wheel": {"bdist_dir": os.path.join("build", "pip", "bdist")}},
    zip_safe=False,
)
