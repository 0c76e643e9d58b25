#!/bin/sh
# Builds the texture data libFuzzer binary with clang. CI does not build it (CI builds with g++
# and replays the seed corpus through test_fuzz_textures instead).
#
#   tests/fuzz_textures/build_fuzzer.sh [build folder]        (default build/fuzz)
#   build/fuzz/texture_data_fuzz -max_total_time=600 -max_len=65536 fuzz-work tests/fuzz_textures/corpus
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
    "$root/tests/fuzz_textures/Texture_Data_Fuzz.cpp" "$build/librunner_engine.a" \
    $(pkg-config --libs sdl2 json-c libpng zlib uuid) -lbz2 -ljpeg -lgif -lGL -ldl -lpthread \
    -o "$build/texture_data_fuzz"
echo "built $build/texture_data_fuzz"
