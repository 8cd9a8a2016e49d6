"""Generates the vv7 package's error texts from the library's own tables.

Reads the result codes and their descriptions from the library's sources (the
description table of the error service, the RobotErrorCode enumeration and the
C interface's RS_ERR_* codes with their comments) and writes a Python module.

    gen_error_table.py ERROR_SERVICE_CPP OUTPUT_PY
"""

import os
import re
import sys


def read(path):
    with open(path, encoding="utf-8") as source:
        return source.read()


def main(service_path, output_path):
    root = os.path.normpath(os.path.join(os.path.dirname(service_path), "..", ".."))
    include = os.path.join(root, "include", "verivovarov7")
    codes = {name: int(value) for name, value in
             re.findall(r"\b(Rc\w+)\s*=\s*(\d+)", read(os.path.join(include, "RobotErrorCode.h")))}
    texts = {codes[name]: text for name, text in
             re.findall(r'\{\s*(Rc\w+)\s*,\s*"((?:[^"\\]|\\.)*)"\s*\}', read(service_path))}
    if len(texts) < 30:
        raise SystemExit(f"{service_path}: found only {len(texts)} descriptions")
    interface = {}
    # Each code's comment, in either comment style, says what it means.
    for name, value, line_comment, block_comment in re.findall(
            r"\b(RS_ERR_\w+)\s*=\s*(\d+),?\s*(?://\s*(.*)|/\*\s*(.*?)\s*\*/)",
            read(os.path.join(include, "verivovarov7.h"))):
        comment = (line_comment or block_comment).strip()
        interface[int(value)] = (name, comment[:1].upper() + comment[1:] + ".")
    if len(interface) < 4:
        raise SystemExit(f"{include}/verivovarov7.h: found only {len(interface)} interface codes")
    lines = ['"""Result-code descriptions, generated from the library\'s tables; do not edit."""', "",
             "from typing import Dict, Tuple", "",
             "# The library's error descriptions, by result code.",
             "DESCRIPTIONS: Dict[int, str] = {"]
    lines += [f"    {code}: {text!r}," for code, text in sorted(texts.items())]
    lines += ["}", "", "# The C interface's own result codes: name and meaning.",
              "INTERFACE_CODES: Dict[int, Tuple[str, str]] = {"]
    lines += [f"    {code}: {entry!r}," for code, entry in sorted(interface.items())]
    lines += ["}", ""]
    os.makedirs(os.path.dirname(output_path), exist_ok=True)
    with open(output_path, "w", encoding="utf-8") as output:
        output.write("\n".join(lines))


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
