#!/usr/bin/env python3
"""Checks that the engine's folders also link only downwards.

The include check sees what a file names; this one sees what its objects need. Every symbol
that a folder's objects leave undefined must be defined in that folder or in one below it (in
the layer order of ARCHITECTURE.md) or come from outside the engine; a symbol that only a higher
folder defines is a call up the layers that skipped the hook tables. Reads the object libraries
of a build folder (CMakeFiles/runner_<folder>.dir) with nm, prints each upward reference as
`folder -> higher folder: symbol (object)`, and exits 1 when there is any.

usage: check_links.py BUILD_DIR [--architecture FILE]
"""
import argparse
import os
import re
import subprocess
import sys

ROW = re.compile(r"^\|\s*`([a-z_]+)`\s*\|")
DEFINED = set("TtDdBbRrVvWwGgSsiu")
# The global allocation functions are the language's own, which core's memory manager replaces
# for the whole process; every folder may call them.
REPLACEABLE = re.compile(r"^_Z(nw|na|dl|da)")


def layer_order(path):
    with open(path, encoding="utf-8") as table:
        return [m.group(1) for m in map(ROW.match, table) if m]


def object_files(build, folder):
    root = os.path.join(build, "CMakeFiles", "runner_%s.dir" % folder)
    for directory, _, names in os.walk(root):
        for name in sorted(names):
            if name.endswith(".o"):
                yield os.path.join(directory, name)


def symbols(objects):
    """(defined, {undefined symbol: first object that needs it})"""
    defined, undefined = set(), {}
    if not objects:
        return defined, undefined
    out = subprocess.run(["nm", "-P", "-A"] + objects, check=True, capture_output=True, text=True).stdout
    for line in out.splitlines():
        # "<object>: <symbol> <type> [<value> <size>]"
        where, _, rest = line.rpartition(": ")
        fields = rest.split()
        if len(fields) < 2:
            continue
        name, kind = fields[0], fields[1]
        if kind == "U":
            undefined.setdefault(name, where)
        elif kind in DEFINED:
            defined.add(name)
    return defined, undefined


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--architecture", default=os.path.join(here, "..", "ARCHITECTURE.md"))
    args = parser.parse_args()

    order = layer_order(args.architecture)
    tables = {}
    for folder in order:
        objects = list(object_files(args.build, folder))
        if objects:
            tables[folder] = symbols(objects)
    if not tables:
        print("no object libraries under %s" % args.build)
        return 1

    problems = 0
    below = set()
    for folder in order:
        if folder not in tables:
            continue
        below |= tables[folder][0]
        for name, where in sorted(tables[folder][1].items()):
            if name in below or REPLACEABLE.match(name):
                continue
            owners = [f for f in order if f in tables and name in tables[f][0]]
            if owners:
                problems += 1
                print("%s -> %s: %s (%s)" % (folder, ",".join(owners), name, os.path.basename(where)))
    print("%d folders linked, %d upward references" % (len(tables), problems))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
