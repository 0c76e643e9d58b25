#!/usr/bin/env python3
"""Checks that the src/ folders include each other only downwards.

The allowed edges come from the folder table of ARCHITECTURE.md (one row per folder, its last
column naming the folders it may include). Every `#include "<folder>/..."` under the source root
that names another folder must be allowed there. Folder edges listed in the pending file (one
`folder: folder` per line) are debts still to pay: includes along them are accepted and counted. Prints the folder graph the includes form, then each include that breaks the order
and each cycle outside the pending includes; exits 1 when there is any.

usage: check_includes.py [SOURCE_ROOT] [--architecture FILE] [--pending FILE]
"""
import argparse
import os
import re
import sys

ROW = re.compile(r"^\|\s*`([a-z_]+)`\s*\|.*\|([^|]*)\|\s*$")
INCLUDE = re.compile(r'^\s*#\s*include\s*"([a-z_]+)/[^"]+"', re.M)
SOURCE_SUFFIXES = (".cpp", ".h", ".hpp", ".c", ".inl")


def read_allowed(path):
    allowed = {}
    with open(path, encoding="utf-8") as table:
        for line in table:
            match = ROW.match(line)
            if match:
                allowed[match.group(1)] = set(re.findall(r"`?([a-z_]+)`?", match.group(2))) - {"nothing"}
    return allowed


def read_pending(path):
    pending = set()
    if path and os.path.exists(path):
        with open(path, encoding="utf-8") as listing:
            for line in listing:
                line = line.split("#", 1)[0].strip()
                if line:
                    source, _, target = line.partition(":")
                    pending.add((source.strip().split("/")[0], target.strip()))
    return pending


def read_includes(root, folders):
    """(folder, included folder) -> list of 'file:line' that make the edge."""
    edges = {}
    for folder in folders:
        for directory, _, names in os.walk(os.path.join(root, folder)):
            for name in sorted(names):
                if not name.endswith(SOURCE_SUFFIXES):
                    continue
                path = os.path.join(directory, name)
                text = open(path, encoding="utf-8", errors="replace").read()
                for match in INCLUDE.finditer(text):
                    target = match.group(1)
                    if target != folder and target in folders:
                        line = text.count("\n", 0, match.start()) + 1
                        where = "%s:%d" % (os.path.relpath(path, root), line)
                        source = os.path.relpath(path, root)
                        edges.setdefault((folder, target), []).append((source, where))
    return edges


def find_cycles(nodes, successors):
    """Strongly connected components of more than one node (Tarjan)."""
    index, low, stack, on_stack, cycles = {}, {}, [], set(), []
    counter = [0]

    def visit(node):
        index[node] = low[node] = counter[0]
        counter[0] += 1
        stack.append(node)
        on_stack.add(node)
        for other in sorted(successors.get(node, ())):
            if other not in index:
                visit(other)
                low[node] = min(low[node], low[other])
            elif other in on_stack:
                low[node] = min(low[node], index[other])
        if low[node] == index[node]:
            component = []
            while True:
                other = stack.pop()
                on_stack.discard(other)
                component.append(other)
                if other == node:
                    break
            if len(component) > 1:
                cycles.append(sorted(component))

    sys.setrecursionlimit(10000)
    for node in sorted(nodes):
        if node not in index:
            visit(node)
    return cycles


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser()
    parser.add_argument("root", nargs="?", default=os.path.join(here, "..", "src"))
    parser.add_argument("--architecture", default=os.path.join(here, "..", "ARCHITECTURE.md"))
    parser.add_argument("--pending", default=os.path.join(here, "pending_includes.txt"))
    parser.add_argument("--write-pending", action="store_true",
                        help="rewrite the pending file with every include that breaks the order now")
    args = parser.parse_args()

    allowed = read_allowed(args.architecture)
    folders = sorted(d for d in os.listdir(args.root) if os.path.isdir(os.path.join(args.root, d)))
    problems = []
    for folder in folders:
        if folder not in allowed:
            problems.append("%s: no row in %s" % (folder, os.path.basename(args.architecture)))
    for cycle in find_cycles(allowed, allowed):
        problems.append("the allowed order itself has a cycle: %s" % " -> ".join(cycle))

    pending = read_pending(args.pending)
    edges = read_includes(args.root, set(folders))
    graph = {}
    for (folder, target) in edges:
        graph.setdefault(folder, set()).add(target)
    print("folder graph (folder -> folders it includes):")
    for folder in folders:
        print("  %-9s -> %s" % (folder, " ".join(sorted(graph.get(folder, ()))) or "-"))

    if args.write_pending:
        lines = sorted("%s: %s" % (folder, target)
                       for (folder, target) in edges
                       if folder in allowed and target not in allowed[folder])
        with open(args.pending, "w", encoding="utf-8") as listing:
            listing.write("# Folder edges that break the layer order of ARCHITECTURE.md, still to untie.\n")
            listing.write("# Written by check_includes.py --write-pending; remove lines as they go.\n")
            listing.writelines(line + "\n" for line in sorted(set(lines)))
        pending = read_pending(args.pending)

    owed = set()
    strict = {}
    for (folder, target), places in sorted(edges.items()):
        if folder in allowed and target not in allowed[folder]:
            for source, where in places:
                if (folder, target) in pending:
                    owed.add((source, target))
                else:
                    problems.append("%s includes %s/, which %s may not include" % (where, target, folder))
            if (folder, target) not in pending:
                strict.setdefault(folder, set()).add(target)
        else:
            strict.setdefault(folder, set()).add(target)
    for cycle in find_cycles(folders, strict):
        problems.append("include cycle between folders: %s" % " -> ".join(cycle))
    if owed:
        print("pending includes still to untie: %d, along %d folder edges (%s)"
              % (len(owed), len(pending), os.path.basename(args.pending)))
        for cycle in find_cycles(folders, graph):
            print("  cycle through pending includes: %s" % " -> ".join(cycle))

    for problem in problems:
        print("error: " + problem)
    print("%d folders, %d folder edges, %d problems" % (len(folders), len(edges), len(problems)))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
