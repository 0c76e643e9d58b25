#!/usr/bin/env python3
"""The link check passes on the engine's objects and fails on planted objects that call upwards.

usage: check_links_test.py BUILD_DIR
"""
import os
import subprocess
import sys
import tempfile
import unittest

# Seconds a check may take before it is killed and the case fails: many times what a slow machine
# takes, so that only a hang reaches it.
DEADLINE = 300

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.normpath(os.path.join(HERE, "..", ".."))
CHECK = os.path.join(REPO, "tools", "check_links.py")
BUILD = None


def run(build):
    done = subprocess.run([sys.executable, CHECK, build], capture_output=True, text=True, timeout=DEADLINE)
    return done.returncode, done.stdout


def plant(build, folder, name, source):
    directory = os.path.join(build, "CMakeFiles", "runner_%s.dir" % folder)
    os.makedirs(directory, exist_ok=True)
    path = os.path.join(directory, name + ".cpp")
    with open(path, "w", encoding="utf-8") as out:
        out.write(source)
    subprocess.run(["c++", "-c", path, "-o", path + ".o"], check=True, timeout=DEADLINE)


class CheckLinksTest(unittest.TestCase):
    def test_the_engine_links_downwards_only(self):
        code, out = run(BUILD)
        self.assertEqual(code, 0, out)
        self.assertIn(" 0 upward references", out)

    def test_a_call_up_the_layers_fails_and_names_it(self):
        with tempfile.TemporaryDirectory() as build:
            # A call down (game to core's Helper) is fine; core calling game's RoomCount is not.
            plant(build, "core", "Low", "int RoomCount();\nint Helper() { return 1; }\n"
                                        "int Low() { return RoomCount() + Helper(); }\n")
            plant(build, "game", "High", "int RoomCount() { return 3; }\nint Helper();\nint High() { return Helper(); }\n")
            code, out = run(build)
            self.assertEqual(code, 1, out)
            self.assertIn("core -> game: _Z9RoomCountv (Low.cpp.o)", out)
            self.assertIn("1 upward references", out)


if __name__ == "__main__":
    BUILD = sys.argv.pop(1)
    unittest.main()
