// The collector under objects with a dispose method, as whole processes: a game the builder makes
// drops 200 structs a frame and makes a script effect (whose host has a dispose method) each frame,
// kept in an instance variable until the next frame replaces it, played for 600 frames by the real
// runner (the offscreen driver, the collector and its freeing thread on, as a user runs it),
// against the same game storing a number where the effect was. Run the Release build. The two
// alternate, kRounds times each; each figure is the median of its rounds.
// Counters: resident_mb and plain_resident_mb (the process's peak resident size, which a heap that
// grows reaches at its last frame), their ratio, and collected and plain_collected (the objects
// that gc_get_stats said the collections freed, summed over the frames).
#include "Process_Play.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kRounds = 3;

// make pushes the value kept in self.fx each frame; frame 600 prints the objects collected.
void BuildGame(const std::string& make, const std::filesystem::path& path)
{
    tools::GameDataBuilder game;
    game.AddAssembly(R"(
.code cleanup
    exit.i
.script on_cleanup cleanup
.code effect_ctor
    push.i 100000
    conv.i.v
    call.i @@NullObject@@, 0
    call.i method, 2
    pop.v.v self.cleanup
    exit.i
.script _effect_bench effect_ctor constructor
.code init
    pushi.e 0
    pop.v.i global.frames
    pushi.e 0
    pop.v.i global.collected
.globalinit init
.code step
    push.v global.frames
    pushi.e 1
    add.i.v
    pop.v.v global.frames
    pushi.e 0
    pop.v.i global.i
garbage:
    push.v global.frames
    push.s "x"
    conv.s.v
    call.i @@NewObject@@, 2
    popz.v
    push.v global.i
    pushi.e 1
    add.i.v
    pop.v.v global.i
    push.v global.i
    push.i 200
    set.i.v <
    bt garbage
)" + make + R"(
    pop.v.v self.fx
    call.i gc_get_stats, 0
    pushi.e -9
    push.v popped.objects_collected
    push.v global.collected
    add.v.v
    pop.v.v global.collected
    push.v global.frames
    push.i 600
    set.i.v ==
    bf done
    push.v global.collected
    call.i show_debug_message, 1
    popz.v
    pushi.e 0
    conv.i.v
    call.i game_end, 1
    popz.v
done:
)");
    game.Header().gameSpeed = 1000.0f;
    bench::WriteOneInstanceGame(game, 3, "step", path);
}

void DisposeGames(benchmark::State& state)
{
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("bench_gc_dispose_" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    BuildGame("    push.s \"_effect_bench\"\n    conv.s.v\n    call.i fx_create, 1", folder / "effects.win");
    BuildGame("    pushi.e 0\n    conv.i.v", folder / "plain.win");
    const std::vector<std::string> commands[2] = {{RUNNER_EXE_PATH, "-game", (folder / "effects.win").string()},
                                                  {RUNNER_EXE_PATH, "-game", (folder / "plain.win").string()}};
    std::vector<double> resident[2], collected[2];
    std::string fault;
    for (auto _ : state) {
        for (int round = 0; fault.empty() && round < kRounds; ++round) {
            for (int c = 0; c < 2 && fault.empty(); ++c) {
                bench::Played played;
                if (!bench::Play(folder, commands[c], played)) {
                    fault = "the runner printed no result";
                    break;
                }
                resident[c].push_back(played.peakResidentMb);
                collected[c].push_back(played.numbers.back());
            }
        }
    }
    std::filesystem::remove_all(folder);
    if (!fault.empty()) {
        state.SkipWithError(fault.c_str());
        return;
    }
    state.counters["resident_mb"] = bench::Median(resident[0]);
    state.counters["plain_resident_mb"] = bench::Median(resident[1]);
    state.counters["ratio"] = bench::Median(resident[0]) / bench::Median(resident[1]);
    state.counters["collected"] = bench::Median(collected[0]);
    state.counters["plain_collected"] = bench::Median(collected[1]);
}

} // namespace

BENCHMARK(DisposeGames)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

BENCHMARK_MAIN();
