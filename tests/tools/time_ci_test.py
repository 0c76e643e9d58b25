#!/usr/bin/env python3
"""The CI timing script reports the runs it is for: a failed build, a run whose cases all fail and
a mixed one each give ctest's exit status, the cases that ran, the failed cases and the log's tail."""
import os
import subprocess
import tempfile
import unittest

# Seconds the script may take on a log of a few lines before it is killed and the case fails:
# many times what a slow machine takes, so that only a hang reaches it.
DEADLINE = 120

HERE = os.path.dirname(os.path.abspath(__file__))
SCRIPT = os.path.normpath(os.path.join(HERE, "..", "..", "scripts", "time_ci.sh"))

FAILED_BUILD = """\
-- Build files have been written to: /ci/build/asan
[412/1530] Building CXX object CMakeFiles/runner_core.dir/src/core/Console.cpp.o
FAILED: CMakeFiles/runner_core.dir/src/core/Console.cpp.o
/ci/src/core/Console.cpp:12:5: error: 'Printff' was not declared in this scope
ninja: build stopped: subcommand failed.
"""

ONLY_FAILING = """\
1/2 Test #1: test_core ........................***Failed    2.31 sec
1: [ RUN      ] Console.PrintsLines
1: [  FAILED  ] Console.PrintsLines (1250 ms)
1: [ RUN      ] Console.KeepsOrder
1: [  FAILED  ] Console.KeepsOrder (40 ms)
1: [==========] 2 tests from 1 test suite ran. (1290 ms total)
2/2 Test #2: test_vm ..........................***Failed    0.52 sec
2: [ RUN      ] Interpreter.Adds
2: [  FAILED  ] Interpreter.Adds (3 ms)
2: [==========] 1 test from 1 test suite ran. (3 ms total)

0% tests passed, 2 tests failed out of 2

Total Test time (real) =   2.85 sec

The following tests FAILED:
\t  1 - test_core (Failed)
\t  2 - test_vm (Failed)
Errors while running CTest
"""

MIXED = """\
1/2 Test #1: test_core ........................***Failed    3.10 sec
1: [ RUN      ] Console.PrintsLines
1: [       OK ] Console.PrintsLines (2100 ms)
1: [ RUN      ] Console.KeepsOrder
1: [  FAILED  ] Console.KeepsOrder (40 ms)
1: [==========] 2 tests from 1 test suite ran. (2140 ms total)
2/2 Test #2: test_vm ..........................   Passed    0.90 sec
2: [ RUN      ] Interpreter.Adds
2: [       OK ] Interpreter.Adds (700 ms)
2: [ RUN      ] Interpreter.Calls
2: [       OK ] Interpreter.Calls (5 ms)
2: [==========] 2 tests from 1 test suite ran. (705 ms total)

50% tests passed, 1 tests failed out of 2

Total Test time (real) =   4.02 sec

The following tests FAILED:
\t  1 - test_core (Failed)
Errors while running CTest
"""


def report(log, status, slowest=2):
    with tempfile.NamedTemporaryFile("w", suffix=".log", delete=False) as out:
        out.write(log)
    try:
        done = subprocess.run(["bash", SCRIPT, "--log", out.name, str(status), str(slowest)],
                              capture_output=True, text=True, timeout=DEADLINE)
    finally:
        os.unlink(out.name)
    return done.returncode, done.stdout + done.stderr


class TimeCiReportTest(unittest.TestCase):
    def test_each_run_reports_its_status_cases_and_tail(self):
        # (name, log, ctest's status, cases run, failed-case lines, slowest-case lines)
        runs = [
            ("failed build", FAILED_BUILD, 1, 0, [], []),
            ("only failing cases", ONLY_FAILING, 8, 3,
             ["1: [  FAILED  ] Console.PrintsLines (1250 ms)", "1: [  FAILED  ] Console.KeepsOrder (40 ms)",
              "2: [  FAILED  ] Interpreter.Adds (3 ms)"], []),
            ("mixed", MIXED, 8, 4, ["1: [  FAILED  ] Console.KeepsOrder (40 ms)"],
             ["      2.1 s  Console.PrintsLines", "      0.7 s  Interpreter.Adds"]),
        ]
        for name, log, status, cases, failed, slowest in runs:
            with self.subTest(name):
                code, out = report(log, status)
                self.assertEqual(code, status, out)
                self.assertIn("exit status:   %d\n" % status, out)
                self.assertIn("cases run:     %d\n" % cases, out)
                listed = out.split("slowest cases:\n", 1)[-1].split("failed cases:\n", 1)
                self.assertEqual(len(listed), 2, out)
                self.assertEqual(listed[0].splitlines(), slowest)
                # The failed cases, then the log's last lines.
                self.assertEqual(listed[1].splitlines()[:len(failed)], failed)
                self.assertTrue(listed[1].endswith(log.splitlines()[-1] + "\n"), out)
                self.assertIn(log.splitlines()[-2], listed[1])


if __name__ == "__main__":
    unittest.main()
