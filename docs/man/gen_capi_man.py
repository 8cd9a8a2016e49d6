#!/usr/bin/python3
"""Writes the manual page verivovarov7(3) from the C interface's header.

The header is the one description of the C interface: its opening comment
becomes the page's description, each "// ---- Title ----" line a subsection,
and each function declaration is shown with the comment lines just above it
(a comment followed by a blank line introduces the declarations after it).
Declarations inside `#ifdef __cplusplus` are marked as C++ only.

Usage: gen_capi_man.py HEADER VERSION OUTPUT
"""

import os
import re
import sys

SECTION = re.compile(r"^// -+ (.+?) -+$")
PART = re.compile(r"^// =+ (.+?) =+$")


def roff(text):
    """Text as a roff line: backslashes and leading dots or quotes made literal."""
    text = text.replace("\\", "\\e").replace("-", "\\-")
    return "\\&" + text if text[:1] in (".", "'") else text


def plain(declaration):
    """A declaration as a C programmer writes it: no export or record macros."""
    text = re.sub(r"\bVV7_REC\((\w+)\)", r"\1", declaration)
    text = re.sub(r"\bVV7_API\s+", "", text)
    text = re.sub(r"\s*VV7_PRINTF\([^)]*\)", "", text)
    return re.sub(r"\s+", " ", text).replace("( ", "(").strip()


def opening_comment(lines):
    """The header's first block comment, without its comment marks."""
    text = []
    for line in lines:
        stripped = line.strip()
        if not text and not stripped.startswith("/*"):
            continue
        text.append(re.sub(r"^(/\*+|\*/|\*)\s?", "", stripped).replace("*/", "").rstrip())
        if stripped.endswith("*/"):
            break
    return text


def parse(lines):
    """(kind, payload) items in header order: sections and functions with their comments."""
    items = []
    comment = []
    cplusplus_depth = 0
    depth = 0  # preprocessor nesting, to know when the __cplusplus block ends
    declaration = None
    in_body = False
    for line in lines:
        stripped = line.strip()
        if stripped.startswith('extern "C"'):
            in_body = True
            continue
        if not in_body:
            continue
        if stripped.startswith("#if"):
            depth += 1
            if stripped == "#ifdef __cplusplus":
                cplusplus_depth = depth
            continue
        if stripped.startswith("#endif"):
            if depth == cplusplus_depth:
                cplusplus_depth = 0
            depth -= 1
            continue
        if declaration is not None:
            declaration += " " + stripped
            if stripped.endswith(";"):
                items.append(("function", (plain(declaration), comment, bool(cplusplus_depth))))
                declaration, comment = None, []
            continue
        part = PART.match(stripped)
        section = SECTION.match(stripped)
        if part or section:
            items.append(("part" if part else "section", (part or section).group(1)))
            comment = []
        elif stripped.startswith("//"):
            comment.append(stripped[2:].removeprefix(" ").rstrip())
        elif stripped.startswith("VV7_API"):
            if stripped.endswith(";"):
                items.append(("function", (plain(stripped), comment, bool(cplusplus_depth))))
                comment = []
            else:
                declaration = stripped
        elif not stripped and comment:
            items.append(("note", comment))
            comment = []
    return items


def page(header_path, version):
    with open(header_path, encoding="utf-8") as header:
        lines = header.read().splitlines()
    out = [
        '.TH VERIVOVAROV7 3 "" "verivovarov7 %s" "Library Functions Manual"' % version,
        ".SH NAME",
        "verivovarov7 \\- C interface of the client library for a six\\-axis robot arm",
        ".SH SYNOPSIS",
        ".nf",
        ".B #include <verivovarov7/verivovarov7.h>",
        ".PP",
        "Link with \\fI\\-lverivovarov7\\fR, or with the output of",
        "\\fBpkg\\-config \\-\\-libs verivovarov7\\fR",
        "(\\fBpkg\\-config \\-\\-static \\-\\-libs verivovarov7\\fR for the static library).",
        ".fi",
        ".SH DESCRIPTION",
    ]
    indented = False  # lines indented in the comment are shown as they stand
    for text in opening_comment(lines):
        if text.startswith("  ") != indented:
            indented = not indented
            out.append(".nf" if indented else ".fi")
        out.append(".PP" if not text else roff(text))
    if indented:
        out.append(".fi")
    out += [
        ".PP",
        "The library's version is VV7_VERSION_STRING (with VV7_VERSION_MAJOR, VV7_VERSION_MINOR",
        "and VV7_VERSION_PATCH) at compile time and \\fBrs_get_library_version\\fR() at run time.",
        ".SH FUNCTIONS",
    ]
    for kind, payload in parse(lines):
        if kind == "part":
            out += [".SH " + roff(payload.upper())]
        elif kind == "section":
            out += [".SS " + roff(payload)]
        elif kind == "note":
            out += [".PP"] + [roff(text.strip()) for text in payload]
        else:
            declaration, comment, cplusplus = payload
            out += [".TP", ".B " + roff(declaration)]
            text = []
            for line in comment:
                # A list item ("  name: ...") starts a line of its own; deeper lines continue it.
                if line.startswith("  ") and not line.startswith("   "):
                    text.append(".br")
                text.append(roff(line.strip()))
            if cplusplus:
                text.append("(C++ only.)")
            out += text or ["\\&"]
    out += [
        ".SH SEE ALSO",
        ".BR robot\\-sim (1)",
        ".PP",
        "The C++ interface, the class ServiceInterface, is described in",
        ".IR /usr/include/verivovarov7/ServiceInterface.h ;",
        "examples in",
        ".IR /usr/share/doc/libverivovarov7\\-dev/examples .",
        "",
    ]
    return "\n".join(out)


def main(header_path, version, output_path):
    text = page(header_path, version)
    os.makedirs(os.path.dirname(output_path) or ".", exist_ok=True)
    with open(output_path, "w", encoding="utf-8") as output:
        output.write(text)


if __name__ == "__main__":
    if len(sys.argv) != 4:
        sys.exit(__doc__.strip().splitlines()[-1])
    main(*sys.argv[1:])
