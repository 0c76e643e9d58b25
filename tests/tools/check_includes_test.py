#!/usr/bin/env python3
"""The include check passes on the engine's tree and fails on planted trees that break the order."""
import os
import re
import subprocess
import sys
import unittest

# Seconds a check may take before it is killed and the case fails: many times what a slow machine
# takes, so that only a hang reaches it.
DEADLINE = 300

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.normpath(os.path.join(HERE, "..", ".."))
CHECK = os.path.join(REPO, "tools", "check_includes.py")
FIXTURES = os.path.join(HERE, "include_check")


def run(*args):
    done = subprocess.run([sys.executable, CHECK, *args], capture_output=True, text=True, timeout=DEADLINE)
    return done.returncode, done.stdout


class CheckIncludesTest(unittest.TestCase):
    def test_the_engine_tree_keeps_the_order(self):
        code, out = run(os.path.join(REPO, "src"))
        self.assertEqual(code, 0, out)
        self.assertIn("folder graph", out)
        self.assertIn(" 0 problems", out)
        # Nothing is owed any more: no include runs upwards, so the graph has no cycle either.
        self.assertNotIn("pending includes", out)
        self.assertNotIn("cycle", out)

    def test_the_build_links_the_folders_in_the_same_order(self):
        with open(os.path.join(REPO, "ARCHITECTURE.md"), encoding="utf-8") as table:
            rows = re.findall(r"^\|\s*`([a-z_]+)`\s*\|", table.read(), re.M)
        with open(os.path.join(REPO, "CMakeLists.txt"), encoding="utf-8") as build:
            folders = re.search(r"set\(ENGINE_FOLDERS ([a-z_ ]+)\)", build.read()).group(1).split()
        self.assertEqual(rows, folders)

    def test_an_upward_include_fails_and_names_the_file(self):
        code, out = run(os.path.join(FIXTURES, "upward", "src"),
                        "--architecture", os.path.join(FIXTURES, "ARCHITECTURE.md"), "--pending", "")
        self.assertEqual(code, 1, out)
        self.assertIn("low/Low_Upward.h:2 includes high/, which low may not include", out)
        self.assertIn("include cycle between folders: high -> low", out)

    def test_a_listed_pending_include_is_accepted_and_counted(self):
        pending = os.path.join(FIXTURES, "upward_pending.txt")
        code, out = run(os.path.join(FIXTURES, "upward", "src"),
                        "--architecture", os.path.join(FIXTURES, "ARCHITECTURE.md"), "--pending", pending)
        self.assertEqual(code, 0, out)
        self.assertIn("pending includes still to untie: 1,", out)

    def test_an_order_that_allows_a_cycle_fails(self):
        code, out = run(os.path.join(FIXTURES, "cycle", "src"),
                        "--architecture", os.path.join(FIXTURES, "cycle", "ARCHITECTURE.md"), "--pending", "")
        self.assertEqual(code, 1, out)
        self.assertIn("the allowed order itself has a cycle: high -> low", out)
        self.assertIn("include cycle between folders: high -> low", out)


if __name__ == "__main__":
    unittest.main()
