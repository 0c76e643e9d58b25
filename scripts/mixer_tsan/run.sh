#!/bin/sh
# Builds the mixer, its devices and the core they stand on with ThreadSanitizer, and runs the
# program that drives them from three threads (the main thread, the output thread and the
# recording thread). Exits non-zero on a report.
set -e
root=$(cd "$(dirname "$0")/../.." && pwd)
out=${1:-/tmp/mixer_tsan}
mkdir -p "$out"
sources="$root/scripts/mixer_tsan/mixer_threads.cpp $(ls $root/src/core/*.cpp) \
  $(ls $root/src/platform/thread/*.cpp $root/src/platform/timer/*.cpp $root/src/platform/debug_output/*.cpp \
       $root/src/platform/audio_device/*.cpp $root/src/platform/environment/*.cpp $root/src/platform/folders/*.cpp \
       $root/src/platform/window/*.cpp $root/src/platform/process/*.cpp $root/src/platform/system/*.cpp \
       $root/src/platform/crash/*.cpp $root/src/platform/library/*.cpp $root/src/platform/gpu/*.cpp) \
  $(ls $root/src/audio/AL_*.cpp $root/src/audio/Mixer_*.cpp $root/src/audio/Speaker_Panning.cpp $root/src/audio/Audio_Tick_Time.cpp | grep -v Mixer_Debug_Overlay)"
object_of() { echo "$out/$(echo "$1" | sed "s|$root/||; s|/|_|g").o"; }
for s in $sources; do
  o=$(object_of "$s")
  [ "$o" -nt "$s" ] || echo "g++ -std=c++20 -O1 -g -fsanitize=thread -I$root/src $(pkg-config --cflags sdl2) -c $s -o $o"
done | xargs -P 4 -I{} sh -c "{}"
objects=$(for s in $sources; do object_of "$s"; done)
g++ -fsanitize=thread -o "$out/mixer_threads" $objects $(pkg-config --libs sdl2 libcrypto zlib) -lGL -luuid -lpthread -ldl
# Once on the null device (the dummy driver), once on the sound-card device over the disk driver.
export TSAN_OPTIONS="halt_on_error=1 exitcode=66"
SDL_AUDIODRIVER=dummy "$out/mixer_threads"
SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=/dev/null SDL_DISKAUDIOFILEIN=/dev/zero "$out/mixer_threads"
