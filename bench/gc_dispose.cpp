// The collector under objects with a dispose method, as whole processes played by the real runner
// (the offscreen driver, the collector and its freeing thread on, as a user runs it). Run the
// Release build. Each benchmark plays two games that alternate, kRounds times each; each figure is
// the median of its rounds.
//
// DisposeGames: a game the builder makes drops 200 structs a frame and makes a script effect
// (whose host has a dispose method) each frame, kept in an instance variable until the next frame
// replaces it, for 600 frames, against the same game storing a number where the effect was.
// SlowDisposeGames: a game that drops 200 structs and 10 structs with a dispose method a frame,
// each method waiting until get_timer shows 200 microseconds gone (2 ms of methods a frame), for
// 3,000 frames, against the same game whose methods return at once.
// LongRun: a game that drops 200 structs a frame, makes a script effect each frame kept until the
// next frame replaces it, and replaces 20 entries a frame of a global array of 5,000 small structs,
// for 30,000 frames, against the same game for 3,000 frames: a long run must cost what a short one
// does (the young generation's range, and with it the slot table and the resident size, stay what
// the game keeps and makes a frame).
// WeakRefsAndInstances: the game of tests/fixtures/collector/weak_refs_and_instances.asm (200 structs
// a frame, each with a weak reference and a struct holding it, a struct with a dispose method that
// makes more, and 20 instances made and destroyed) for 30,000 frames against 3,000, once alone and
// once with its processor shared with a busy loop (both pinned to one core): a busy machine may
// make frames longer, never memory larger. One round each (the long runs take minutes); counters
// alone_3000_mb, alone_30000_mb, alone_ratio and busy_3000_mb, busy_30000_mb, busy_ratio.
// Counters: resident_mb and plain_resident_mb (the process's peak resident size, which a heap that
// grows reaches at its last frame), their ratio, and collected and plain_collected (the objects
// that gc_get_stats said the collections freed, summed over the frames).
#include "Process_Play.h"

#include "GameDataJson.h"

#include <benchmark/benchmark.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sched.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kRounds = 3;
constexpr int kSlowDisposeFrames = 3000;
constexpr int kLongRunFrames = 30000;

// Each frame drops 200 structs, runs make and stores what it pushed into self.fx; frame `frames`
// prints the objects collected. assembly goes before the game's own code (scripts first).
void BuildGame(const std::string& assembly, const std::string& make, int frames, const std::filesystem::path& path)
{
    tools::GameDataBuilder game;
    game.AddAssembly(assembly + R"(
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
    push.i )" + std::to_string(frames) + R"(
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

// Plays the two games in turn, kRounds times each, and sets the counters; a game that printed no
// result skips the benchmark.
void PlayPair(benchmark::State& state, const std::filesystem::path& folder, const char* games[2])
{
    const std::vector<std::string> commands[2] = {{RUNNER_EXE_PATH, "-game", (folder / games[0]).string()},
                                                  {RUNNER_EXE_PATH, "-game", (folder / games[1]).string()}};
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

std::filesystem::path GamesFolder(const char* name)
{
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / (std::string(name) + "_" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    return folder;
}

// A script effect "_effect_bench" whose host's dispose member calls "cleanup", which returns.
std::string EffectAssembly()
{
    return R"(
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
)";
}

void DisposeGames(benchmark::State& state)
{
    const std::filesystem::path folder = GamesFolder("bench_gc_dispose");
    const std::string effect = EffectAssembly();
    BuildGame(effect, "    push.s \"_effect_bench\"\n    conv.s.v\n    call.i fx_create, 1", 600, folder / "effects.win");
    BuildGame(effect, "    pushi.e 0\n    conv.i.v", 600, folder / "plain.win");
    const char* games[2] = {"effects.win", "plain.win"};
    PlayPair(state, folder, games);
}

// wait: the dispose method's body before it returns.
std::string SlowDisposeAssembly(const std::string& wait)
{
    return R"(
.code dispose
)" + wait + R"(
    exit.i
.script on_dispose dispose
)";
}

void SlowDisposeGames(benchmark::State& state)
{
    const std::filesystem::path folder = GamesFolder("bench_gc_slow_dispose");
    const std::string spin = R"(
    call.i get_timer, 0
    push.i 200
    add.i.v
    pop.v.v local.until
spin:
    call.i get_timer, 0
    pushl.v local.until
    set.v.v <
    bt spin)";
    // Ten structs whose "@@Dispose@@" is a method of script 0, dropped; then a number to keep.
    const std::string dying = R"(
    pushi.e 0
    pop.v.i global.j
dying:
    push.i 100000
    conv.i.v
    call.i @@NullObject@@, 0
    call.i method, 2
    push.s "@@Dispose@@"
    conv.s.v
    call.i @@NewObject@@, 2
    popz.v
    push.v global.j
    pushi.e 1
    add.i.v
    pop.v.v global.j
    push.v global.j
    pushi.e 10
    set.i.v <
    bt dying
    pushi.e 0
    conv.i.v)";
    BuildGame(SlowDisposeAssembly(spin), dying, kSlowDisposeFrames, folder / "slow.win");
    BuildGame(SlowDisposeAssembly(""), dying, kSlowDisposeFrames, folder / "quick.win");
    const char* games[2] = {"slow.win", "quick.win"};
    PlayPair(state, folder, games);
}

void LongRun(benchmark::State& state)
{
    const std::filesystem::path folder = GamesFolder("bench_gc_long_run");
    // On the first frame global.kept becomes an array; each frame then stores 20 new structs into
    // it, one entry after another, and pushes a new effect.
    const std::string replacing = R"(
    push.v global.frames
    pushi.e 1
    set.i.v ==
    bf ready
    call.i @@NewTQLArray@@, 0
    pop.v.v global.kept
    pushi.e 0
    pop.v.i global.slot
ready:
    pushi.e 0
    pop.v.i global.j
replace:
    push.v global.frames
    push.s "v"
    conv.s.v
    call.i @@NewObject@@, 2
    push.v global.slot
    conv.v.i
    pop.v.v global.kept[]
    push.v global.slot
    pushi.e 1
    add.i.v
    pop.v.v global.slot
    push.v global.slot
    push.i 5000
    set.i.v <
    bt wrapped
    pushi.e 0
    pop.v.i global.slot
wrapped:
    push.v global.j
    pushi.e 1
    add.i.v
    pop.v.v global.j
    push.v global.j
    pushi.e 20
    set.i.v <
    bt replace
    push.s "_effect_bench"
    conv.s.v
    call.i fx_create, 1)";
    BuildGame(EffectAssembly(), replacing, kLongRunFrames, folder / "long.win");
    BuildGame(EffectAssembly(), replacing, kLongRunFrames / 10, folder / "short.win");
    const char* games[2] = {"long.win", "short.win"};
    PlayPair(state, folder, games);
}

// The game of tests/fixtures/collector/<name>.asm, every "FRAMES" standing for frames, and
// <name>.json beside it, written to path.
void BuildFixtureGame(const std::string& name, int frames, const std::filesystem::path& path)
{
    const std::filesystem::path folder = std::filesystem::path(RUNNER_FIXTURES_DIR) / "collector";
    auto text = [&folder](const std::string& file) {
        std::ifstream in(folder / file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    std::string assembly = text(name + ".asm");
    for (size_t at = assembly.find("FRAMES"); at != std::string::npos; at = assembly.find("FRAMES", at))
        assembly.replace(at, 6, std::to_string(frames));
    tools::GameDataBuilder game;
    game.AddAssembly(assembly);
    tools::LoadGameDescription(game, text(name + ".json"));
    game.WriteFile(path.string());
}

// The last processor this process may run on.
int LastProcessor()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    sched_getaffinity(0, sizeof set, &set);
    int last = 0;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &set))
            last = cpu;
    return last;
}

// A process that spins on processor cpu until killed.
pid_t StartBusyLoop(int cpu)
{
    const pid_t child = fork();
    if (child == 0) {
        cpu_set_t set;
        CPU_ZERO(&set);
        CPU_SET(cpu, &set);
        sched_setaffinity(0, sizeof set, &set);
        for (volatile uint64_t spin = 0;; spin = spin + 1) {
        }
    }
    return child;
}

void WeakRefsAndInstances(benchmark::State& state)
{
    const std::filesystem::path folder = GamesFolder("bench_gc_weak_refs");
    BuildFixtureGame("weak_refs_and_instances", 3000, folder / "short.win");
    BuildFixtureGame("weak_refs_and_instances", 30000, folder / "long.win");
    const std::string cpu = std::to_string(LastProcessor());
    std::string fault;
    double resident[2][2] = {};  // [alone, busy][3,000 frames, 30,000]
    for (auto _ : state) {
        for (int busy = 0; busy < 2 && fault.empty(); ++busy) {
            const pid_t loop = busy ? StartBusyLoop(std::stoi(cpu)) : -1;
            for (int run = 0; run < 2 && fault.empty(); ++run) {
                bench::Played played;
                const std::vector<std::string> command = {"/usr/bin/taskset", "-c", cpu, RUNNER_EXE_PATH, "-game",
                                                          (folder / (run == 0 ? "short.win" : "long.win")).string()};
                if (!bench::Play(folder, command, played, 3600))
                    fault = "the runner printed no result";
                resident[busy][run] = played.peakResidentMb;
            }
            if (loop > 0) {
                kill(loop, SIGKILL);
                waitpid(loop, nullptr, 0);
            }
        }
    }
    std::filesystem::remove_all(folder);
    if (!fault.empty()) {
        state.SkipWithError(fault.c_str());
        return;
    }
    const char* names[2] = {"alone", "busy"};
    for (int busy = 0; busy < 2; ++busy) {
        state.counters[std::string(names[busy]) + "_3000_mb"] = resident[busy][0];
        state.counters[std::string(names[busy]) + "_30000_mb"] = resident[busy][1];
        state.counters[std::string(names[busy]) + "_ratio"] = resident[busy][1] / resident[busy][0];
    }
}

} // namespace

BENCHMARK(DisposeGames)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(SlowDisposeGames)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(LongRun)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(WeakRefsAndInstances)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

BENCHMARK_MAIN();
