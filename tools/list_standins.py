#!/usr/bin/env python3
"""Lists every stand-in of the engine: each `STAND-IN:` comment with what it stands in for.

A marker above top-level definitions covers the functions and variables that follow it, up to
the first blank line after a definition or the next comment; a marker inside a body covers the
function that holds it. Prints one line per stand-in (file:line, the names, the marker's first
line) and the count at the end.

usage: list_standins.py [SOURCE_ROOT] [--count]
"""
import argparse
import os
import re
import sys

MARKER = "STAND-IN:"
SOURCE_SUFFIXES = (".cpp", ".h", ".c")
NAME_BEFORE_PAREN = re.compile(r"([A-Za-z_][A-Za-z_0-9:~]*)\s*\($")
NAME_OF_VARIABLE = re.compile(r"([A-Za-z_][A-Za-z_0-9]*)\s*(?:\[[^\]]*\])?\s*(?:=|;|\{)")


def strip_line(line):
    """The code of a line without its // comment and string contents (for brace counting)."""
    line = re.sub(r'"(\\.|[^"\\])*"', '""', line)
    line = re.sub(r"'(\\.|[^'\\])*'", "''", line)
    cut = line.find("//")
    return line if cut < 0 else line[:cut]


def declared_name(statement):
    """The function or variable a top-level statement defines, or None."""
    text = statement.strip()
    if not text or text.startswith(("#", "namespace", "}", "using ", "template", "static_assert")):
        return None
    if text.startswith(("struct ", "class ")) and "(" not in text.split("{")[0]:
        match = re.match(r"(?:struct|class)\s+([A-Za-z_0-9]+)", text)
        return match.group(1) if match else None
    paren = text.find("(")
    brace = text.find("{")
    equals = text.find("=")
    if paren >= 0 and (equals < 0 or paren < equals) and (brace < 0 or paren < brace):
        match = NAME_BEFORE_PAREN.search(text[:paren + 1])
        if match and match.group(1) not in ("if", "for", "while", "switch", "return", "sizeof"):
            return match.group(1)
        return None
    match = NAME_OF_VARIABLE.search(text)
    return match.group(1) if match else None


def scan(path, shown):
    entries = []
    lines = open(path, encoding="utf-8", errors="replace").read().split("\n")
    depth = 0
    enclosing = None        # the top-level definition whose body we are in
    statement = ""          # the top-level statement being read
    open_marker = None      # (line, text, names) of a top-level marker collecting names
    for number, raw in enumerate(lines, 1):
        stripped = raw.strip()
        if MARKER in raw:
            text = raw[raw.index(MARKER) + len(MARKER):].strip()
            if open_marker is not None:
                entries.append(open_marker)
                open_marker = None
            if depth > 0 and enclosing is not None:
                entries.append((number, text, [enclosing]))
            else:
                open_marker = (number, text, [])
            continue
        if depth == 0 and open_marker is not None:
            if stripped == "" and open_marker[2] and not statement:
                entries.append(open_marker)
                open_marker = None
            elif stripped.startswith("//") and open_marker[2] and not statement:
                entries.append(open_marker)
                open_marker = None
        code = strip_line(raw)
        if depth == 0 and code.strip() and not code.strip().startswith("#"):
            statement += " " + code.strip()
            name = declared_name(statement)
            if name is not None and ("{" in code or ";" in code or "(" in statement):
                enclosing = name
        for ch in code:
            if ch == "{":
                depth += 1
            elif ch == "}":
                depth -= 1
        if depth == 0 and statement and (code.rstrip().endswith((";", "}")) or "}" in code):
            name = declared_name(statement)
            if name is not None and open_marker is not None and name not in open_marker[2]:
                open_marker[2].append(name)
            statement = ""
    if open_marker is not None:
        entries.append(open_marker)
    return [(shown, line, names, text) for line, text, names in entries]


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser()
    parser.add_argument("root", nargs="?", default=os.path.join(here, "..", "src"))
    parser.add_argument("--count", action="store_true", help="print only the count")
    args = parser.parse_args()
    entries = []
    for directory, _, names in sorted(os.walk(args.root)):
        for name in sorted(names):
            if name.endswith(SOURCE_SUFFIXES):
                path = os.path.join(directory, name)
                entries += scan(path, os.path.relpath(path, args.root))
    if not args.count:
        for shown, line, names, text in entries:
            print("%s:%d  %s  -- %s" % (shown, line, ", ".join(names) or "?", text))
    functions = sum(max(1, len(names)) for _, _, names, _ in entries)
    print("%d stand-ins (%d markers)" % (functions, len(entries)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
