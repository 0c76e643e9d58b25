#!/bin/sh
# Builds the game data loader's libFuzzer binary with clang. CI does not build it (CI builds with
# g++ and replays the seed corpus through test_fuzz instead).
#
#   tests/fuzz/build_fuzzer.sh [build folder]        (default build/fuzz)
#   build/fuzz/game_data_fuzz -max_total_time=600 -max_len=65536 fuzz-work tests/fuzz/corpus
#
# New inputs go into fuzz-work (make it first); a crash is written as crash-<hash> in the
# current folder and can be replayed with: build/fuzz/game_data_fuzz crash-<hash>
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-"$root/build/fuzz"}
flags="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer -g -O1"

cmake -S "$root" -B "$build" -G Ninja \
    -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 -DCMAKE_BUILD_TYPE=Debug \
    -DRUNNER_TESTS=OFF -DRUNNER_BENCH=OFF -DRUNNER_MM_LARGE_ONLY=ON \
    -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" >/dev/null
cmake --build "$build" --target runner_engine -j4

clang++-14 -std=c++20 $flags -fsanitize=fuzzer -DRUNNER_MM_LARGE_ONLY=1 -I"$root/src" \
    "$root/tests/fuzz/Game_Data_Fuzz.cpp" "$build/librunner_engine.a" \
    $(pkg-config --libs sdl2 json-c libpng zlib) -lGL -ldl -lpthread \
    -o "$build/game_data_fuzz"
echo "built $build/game_data_fuzz"
