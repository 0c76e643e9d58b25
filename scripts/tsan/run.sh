#!/bin/sh
# Builds what the runner does on more than one thread with ThreadSanitizer, on the core and
# platform folders they stand on, and runs it; exits non-zero on a report or a failed check:
# - the mixer, driven from three threads (the main thread, the output thread and the recording
#   thread), once on the null device and once on the sound-card device over the disk driver;
# - the worker pool's stress test and the particle solve spread over the pool's threads.
#   scripts/tsan/run.sh [object-folder]
set -e
root=$(cd "$(dirname "$0")/../.." && pwd)
out=${1:-/tmp/runner_tsan}
mkdir -p "$out"
jobs=$(nproc)

common="$(ls $root/src/core/*.cpp) \
  $(ls $root/src/platform/thread/*.cpp $root/src/platform/timer/*.cpp $root/src/platform/debug_output/*.cpp \
       $root/src/platform/audio_device/*.cpp $root/src/platform/environment/*.cpp $root/src/platform/folders/*.cpp \
       $root/src/platform/window/*.cpp $root/src/platform/process/*.cpp $root/src/platform/system/*.cpp \
       $root/src/platform/crash/*.cpp $root/src/platform/library/*.cpp $root/src/platform/gpu/*.cpp)"
mixer="$root/scripts/tsan/mixer_threads.cpp \
  $(ls $root/src/audio/AL_*.cpp $root/src/audio/Mixer_*.cpp $root/src/audio/Speaker_Panning.cpp $root/src/audio/Audio_Tick_Time.cpp | grep -v Mixer_Debug_Overlay)"
threads="$root/tests/core/Worker_Pool_test.cpp $root/tests/physics/Particle_System_test.cpp $(ls $root/src/physics/*.cpp)"

object_of() { echo "$out/$(echo "$1" | sed "s|$root/||; s|/|_|g").o"; }
# An object is made again when its source or any header of the tree is newer.
newest_header=$(find "$root/src" -name '*.h' -newer "$out/.built" 2>/dev/null | head -n 1)
for s in $common $mixer $threads; do
  o=$(object_of "$s")
  if [ -n "$newest_header" ] || [ ! -f "$out/.built" ] || [ ! "$o" -nt "$s" ]; then
    echo "g++ -std=c++20 -O1 -g -fsanitize=thread -I$root/src -I$root/tests $(pkg-config --cflags sdl2) -c $s -o $o"
  fi
done | xargs -P "$jobs" -I{} sh -c "{}"
touch "$out/.built"
objects() { for s in "$@"; do object_of "$s"; done; }
libs="$(pkg-config --libs sdl2 libcrypto zlib json-c) -lGL -luuid -lpthread -ldl"
g++ -fsanitize=thread -o "$out/mixer_threads" $(objects $common $mixer) $libs
g++ -fsanitize=thread -o "$out/threads_test" $(objects $common $threads) -lbox2d -lgmock -lgtest -lgtest_main $libs

export TSAN_OPTIONS="halt_on_error=1 exitcode=66"
SDL_AUDIODRIVER=dummy timeout 600 "$out/mixer_threads"
SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=/dev/null SDL_DISKAUDIOFILEIN=/dev/zero timeout 600 "$out/mixer_threads"
timeout 1200 "$out/threads_test" --gtest_filter='WorkerPool.*:ParticleSystem.ResultsDoNotDependOnTheNumberOfThreads'
