#!/usr/bin/python3
"""Rewrites debian/libverivovarov7-1.symbols from a built shared library.

The package build fails when the library's exported symbols differ from that
file (dpkg-gensymbols -c4). After adding an exported function (an rs_*
function, a ServiceInterface method), build the library and run

    scripts/update-symbols.py build/package/tree/libverivovarov7.so.1

then review the difference and commit it. Symbols already listed keep the
version they first appeared in; new ones get the project's version
(CMakeLists.txt), which should have been raised for the addition. Symbols
that are gone are dropped: that breaks the ABI and needs a new SONAME.
C++ symbols are written demangled, as (c++) patterns.
"""

import os
import re
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SYMBOLS = os.path.join(ROOT, "debian", "libverivovarov7-1.symbols")
HEADER = "libverivovarov7.so.1 libverivovarov7-1 #MINVER#"
# Symbol types nm reports for definitions (code, data, read-only data, weak, unique).
DEFINED_TYPES = set("TtDdBbRrVvWwiu")


def project_version():
    with open(os.path.join(ROOT, "CMakeLists.txt"), encoding="utf-8") as cmake_file:
        match = re.search(r"project\(verivovarov7 VERSION (\d+\.\d+\.\d+)", cmake_file.read())
    if not match:
        sys.exit("no project version in CMakeLists.txt")
    return match.group(1)


def exported(library):
    """Names of the symbols the library defines in its dynamic symbol table: C names as they are, C++ demangled."""
    listing = subprocess.run(["nm", "-D", "--defined-only", library], check=True, capture_output=True,
                             text=True).stdout
    names = [fields[2] for fields in (line.split() for line in listing.splitlines())
             if len(fields) == 3 and fields[1] in DEFINED_TYPES]
    mangled = [name for name in names if name.startswith("_Z")]
    demangled = subprocess.run(["c++filt"], input="\n".join(mangled), check=True, capture_output=True,
                               text=True).stdout.splitlines()
    entries = {name: f" {name}@Base" for name in names if not name.startswith("_Z")}
    entries.update({name: f' (c++)"{text}@Base"' for name, text in zip(mangled, demangled)})
    return sorted(entries.values(), key=lambda entry: entry.strip().removeprefix('(c++)"'))


def known_versions():
    """Entry -> version of the current symbols file."""
    versions = {}
    if os.path.exists(SYMBOLS):
        with open(SYMBOLS, encoding="utf-8") as symbols_file:
            for line in symbols_file:
                if line.startswith(" "):
                    entry, _, version = line.rstrip("\n").rpartition(" ")
                    versions[entry] = version
    return versions


def main(library):
    versions = known_versions()
    version = project_version()
    entries = exported(library)
    lines = [HEADER, "* Build-Depends-Package: libverivovarov7-dev"]
    lines += [f"{entry} {versions.get(entry, version)}" for entry in entries]
    with open(SYMBOLS, "w", encoding="utf-8") as symbols_file:
        symbols_file.write("\n".join(lines) + "\n")
    added = [entry for entry in entries if entry not in versions]
    gone = [entry for entry in versions if entry not in entries]
    print(f"{len(entries)} symbols; {len(added)} added, {len(gone)} gone")
    for entry in added:
        print(f"  + {entry.strip()}")
    for entry in gone:
        print(f"  - {entry.strip()}")


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit("usage: update-symbols.py LIBRARY")
    main(sys.argv[1])
