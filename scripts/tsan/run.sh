#!/bin/sh
# Builds the runner with ThreadSanitizer (the tsan preset: build/tsan) and runs what it does on
# more than one thread; exits non-zero on a report or a failed check:
# - a lock report made inside the renderer's driver passes the suppressions, and is made without;
# - the mixer, driven from three threads (the main thread, the output thread and the recording
#   thread), once on the null device and once on the sound-card device over the disk driver;
# - the worker pool's stress test and the particle solve spread over the pool's threads;
# - the runner playing a game that makes and ends hundreds of instances a step, changing their
#   depth, object and activation, while the collector's freeing thread finishes the dead ones.
#   scripts/tsan/run.sh
set -e
root=$(cd "$(dirname "$0")/../.." && pwd)
cd "$root"
cmake --preset tsan >/dev/null
cmake --build --preset tsan -j "$(nproc)"
out=$root/build/tsan

# The suppressions name only the software renderer's library (see tsan.supp).
export TSAN_OPTIONS="halt_on_error=1 exitcode=66 suppressions=$root/scripts/tsan/tsan.supp"
# The suppressions let a lock report made inside the renderer's driver pass, and only there: the
# stand-in library under the driver's name is reported without them.
check=$out/scripts/tsan/tsan_suppression_check
timeout 60 "$check" >/dev/null
if TSAN_OPTIONS="halt_on_error=1 exitcode=66" timeout 60 "$check" >/dev/null 2>&1; then
  echo "a locked mutex destroyed in the stand-in driver was not reported without the suppressions" >&2
  exit 1
fi
SDL_AUDIODRIVER=dummy timeout 600 "$out/scripts/tsan/tsan_mixer_threads"
SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=/dev/null SDL_DISKAUDIOFILEIN=/dev/zero timeout 600 "$out/scripts/tsan/tsan_mixer_threads"
timeout 1200 "$out/scripts/tsan/tsan_threads_test" --gtest_filter='WorkerPool.*:ParticleSystem.ResultsDoNotDependOnTheNumberOfThreads'

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
(cd "$work" && XDG_DATA_HOME="$work" SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy \
  timeout 600 "$out/runner" -game "$out/scripts/tsan/instance_churn.win" >"$work/output.txt" 2>&1) || status=$?
if [ "$status" -ne 0 ] || ! grep -q "instance churn: 600 frames ran" "$work/output.txt"; then
  cat "$work/output.txt"
  echo "the instance churn game failed (exit code $status)" >&2
  exit 1
fi
echo "the instance churn game ran without a report"
