// Script programs as whole processes: a game the builder makes, whose one instance runs the
// program in its Create event and ends the game, played by the real runner (the offscreen driver,
// the collector on, as a user runs it), against lua5.4 running the same algorithm. Run the
// Release build. Runner and Lua alternate, kRounds times each; each side's start-up (an empty
// game, an empty script, run the same way) is measured alike and taken off. Each figure is the
// median of its rounds, in elapsed seconds (the programs wait on nothing). Both sides print
// their result, which must agree.
// Counters: runner_s, lua_s (start-up taken off), their ratio (the target is at most 1), the same
// in processor time (runner_cpu_s, lua_cpu_s, cpu_ratio), runner_startup_s, lua_startup_s. Without lua5.4 the rows are skipped.
#include "Process_Play.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr const char* kLua = "/usr/bin/lua5.4";
constexpr int kRounds = 5;

struct Program
{
    const char* name;
    std::string assembly; // code entry "main", which prints its result; the game ends after it
    const char* lua;      // prints the same result
};

// for (local.i = 0; local.i < limit; local.i++) body, as the compiler writes it; limit is the
// push of the bound (an int32), test its comparison.
std::string For(const std::string& i, const std::string& label, const std::string& limit, const std::string& body,
                const std::string& test = "<")
{
    return "    pushi.e 0\n    pop.v.i local." + i + "\n" + label + ":\n    pushl.v local." + i + "\n    " + limit +
           "\n    set.i.v " + test + "\n    bf " + label + "_end\n" + body + "    push.v local." + i +
           "\n    push.e 1\n    add.i.v\n    pop.v.v local." + i + "\n    b " + label + "\n" + label + "_end:\n";
}

// target[array_length(target)] = the value just pushed.
std::string Append(const std::string& target)
{
    return "    pushi.e -7\n    pushl.v local." + target + "\n    call.i array_length, 1\n    conv.v.i\n    pop.v.v popped(-7)." +
           target + "[]\n";
}

// Pushes source[the index the code computes as a variable].
std::string Element(const std::string& source, const std::string& index, const std::string& convert = "    conv.v.i\n")
{
    return "    pushi.e -7\n" + index + convert + "    push.v popped(-7)." + source + "[]\n";
}

// 2,000,000 short texts appended to an array; joined pairwise, level by level, until one is left
// (an odd last one passes to the next level as it is); then 100,000 appends of one character to
// another text. The result: the lengths of the two texts.
Program TextJoins()
{
    const std::string level =
        "    call.i @@NewTQLArray@@, 0\n    pop.v.v local.b\n"
        "    pushi.e 0\n    pop.v.i local.i\n"
        "pair:\n    pushl.v local.i\n    pushi.e 1\n    add.i.v\n    pushl.v local.n\n    set.v.v <\n    bf pair_end\n" +
        Element("a", "    pushl.v local.i\n") + Element("a", "    pushl.v local.i\n    pushi.e 1\n    add.i.v\n") +
        "    add.v.v\n" + Append("b") +
        "    pushl.v local.i\n    pushi.e 2\n    add.i.v\n    pop.v.v local.i\n    b pair\npair_end:\n"
        "    pushl.v local.n\n    pushi.e 2\n    mod.i.v\n    pushi.e 1\n    set.i.v ==\n    bf even\n" +
        Element("a", "    pushl.v local.n\n    pushi.e 1\n    sub.i.v\n") + Append("b") +
        "even:\n    pushl.v local.b\n    pop.v.v local.a\n"
        "    pushl.v local.a\n    call.i array_length, 1\n    pop.v.v local.n\n";
    std::string code = ".code main\n    call.i @@NewTQLArray@@, 0\n    pop.v.v local.a\n" +
                       For("i", "fill", "push.i 2000000", "    push.s \"ab\"\n    conv.s.v\n" + Append("a")) +
                       "    pushl.v local.a\n    call.i array_length, 1\n    pop.v.v local.n\n"
                       "levels:\n    pushl.v local.n\n    pushi.e 1\n    set.i.v >\n    bf levels_end\n" +
                       level + "    b levels\nlevels_end:\n"
                       "    push.s \"\"\n    conv.s.v\n    pop.v.v local.u\n" +
                       For("i", "grow", "push.i 100000",
                           "    push.v local.u\n    push.s \"x\"\n    add.s.v\n    pop.v.v local.u\n") +
                       Element("a", "    pushi.e 0\n", "") + "    call.i string_length, 1\n"
                       "    pushl.v local.u\n    call.i string_length, 1\n    add.v.v\n"
                       "    call.i show_debug_message, 1\n    popz.v\n";
    return {"text_joins", code,
            "local a = {}\n"
            "for i = 1, 2000000 do a[#a + 1] = 'ab' end\n"
            "local n = #a\n"
            "while n > 1 do\n"
            "  local b = {}\n"
            "  for i = 1, n - 1, 2 do b[#b + 1] = a[i] .. a[i + 1] end\n"
            "  if n % 2 == 1 then b[#b + 1] = a[n] end\n"
            "  a = b\n"
            "  n = #a\n"
            "end\n"
            "local u = ''\n"
            "for i = 1, 100000 do u = u .. 'x' end\n"
            "print(#a[1] + #u)\n"};
}

// The nested loops of the interpreter benchmark's rows at 3,000 x 3,000 turns each: a small mod,
// a large mod and the integer division by a large constant of the products of the counters.
Program NestedLoops()
{
    const auto nested = [](const std::string& name, const std::string& body) {
        return For("i", name + "_outer", "pushi.e 3000", For("j", name + "_inner", "pushi.e 3000", body));
    };
    const std::string sum = "    add.v.v\n    pop.v.v local.t\n";
    const std::string product = "    pushl.v local.t\n    pushl.v local.i\n    pushl.v local.j\n    mul.v.v\n";
    std::string code = ".code main\n    pushi.e 0\n    pop.v.i local.t\n" +
                       nested("small", product + "    pushi.e 7\n    mod.i.v\n" + sum) +
                       nested("mod", product + "    push.i 3001\n    mul.i.v\n    push.i 40009\n    mod.i.v\n" + sum) +
                       nested("div", product + "    push.i 3001\n    mul.i.v\n    push.i 40009\n    rem.i.v\n" + sum) +
                       "    pushl.v local.t\n    call.i string, 1\n    call.i show_debug_message, 1\n    popz.v\n";
    return {"nested_loops", code,
            "local t = 0\n"
            "for i = 0, 2999 do for j = 0, 2999 do t = t + (i * j) % 7 end end\n"
            "for i = 0, 2999 do for j = 0, 2999 do t = t + (i * j * 3001) % 40009 end end\n"
            "for i = 0, 2999 do for j = 0, 2999 do t = t + (i * j * 3001) // 40009 end end\n"
            "print(t)\n"};
}

// 10,000 x 10,000 turns of t = (t + i * j) mod 1000003, every local started from an integer
// constant, each loop tested with <= against its last value.
Program IntegerLoops()
{
    const std::string body = "    pushl.v local.t\n    pushl.v local.i\n    pushl.v local.j\n    mul.v.v\n    add.v.v\n"
                             "    push.i 1000003\n    mod.i.v\n    pop.v.v local.t\n";
    std::string code = ".code main\n    pushi.e 0\n    pop.v.i local.t\n" +
                       For("i", "outer", "push.i 9999", For("j", "inner", "push.i 9999", body, "<="), "<=") +
                       "    pushl.v local.t\n    call.i string, 1\n    call.i show_debug_message, 1\n    popz.v\n";
    return {"integer_loops", code,
            "local t = 0\n"
            "for i = 0, 9999 do for j = 0, 9999 do t = (t + i * j) % 1000003 end end\n"
            "print(t)\n"};
}

void BuildGame(const std::string& assembly, const std::filesystem::path& path)
{
    tools::GameDataBuilder game;
    game.AddAssembly(assembly + ".code create\n    call.i bench_main, 0\n    popz.v\n    pushi.e 0\n    conv.i.v\n"
                                "    call.i game_end, 1\n    popz.v\n.script bench_main main\n");
    bench::WriteOneInstanceGame(game, 0, "create", path);
}

// Elapsed and processor seconds of one run and the last number it printed.
bool Timed(const std::filesystem::path& folder, const std::vector<std::string>& args, double& seconds, double& cpu,
           double& result)
{
    bench::Played played;
    const auto start = std::chrono::steady_clock::now();
    const bool printed = bench::Play(folder, args, played);
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    cpu = played.cpuSeconds;
    result = printed ? played.numbers.back() : 0;
    return printed;
}

void ScriptProcess(benchmark::State& state, const Program& program)
{
    if (access(kLua, X_OK) != 0) {
        state.SkipWithError("lua5.4 is not installed");
        return;
    }
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("bench_script_process_" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    BuildGame(program.assembly, folder / "program.win");
    // The start-up: the same game printing 0 at once.
    BuildGame(".code main\n    pushi.e 0\n    conv.i.v\n    call.i show_debug_message, 1\n    popz.v\n", folder / "empty.win");
    std::ofstream(folder / "program.lua") << program.lua;
    std::ofstream(folder / "empty.lua") << "print(0)\n";
    const std::vector<std::string> commands[4] = {{RUNNER_EXE_PATH, "-game", (folder / "program.win").string()},
                                                  {kLua, "program.lua"},
                                                  {RUNNER_EXE_PATH, "-game", (folder / "empty.win").string()},
                                                  {kLua, "empty.lua"}};
    std::vector<double> seconds[4], cpu[4];
    double results[2] = {};
    std::string fault;
    for (auto _ : state) {
        for (int round = 0; fault.empty() && round <= kRounds; ++round) {
            for (int c = 0; c < 4 && fault.empty(); ++c) {
                double s = 0, p = 0, r = 0;
                if (!Timed(folder, commands[c], s, p, r))
                    fault = c % 2 == 0 ? "the runner printed no result" : "lua5.4 printed no result";
                else if (round > 0) { // the first round warms the caches and is not counted
                    seconds[c].push_back(s);
                    cpu[c].push_back(p);
                }
                if (c < 2)
                    results[c] = r;
            }
        }
    }
    std::filesystem::remove_all(folder);
    if (fault.empty() && results[0] != results[1])
        fault = "the runner computes " + std::to_string(results[0]) + ", Lua " + std::to_string(results[1]);
    if (!fault.empty()) {
        state.SkipWithError(fault.c_str());
        return;
    }
    const double runner = bench::Median(seconds[0]) - bench::Median(seconds[2]);
    const double lua = bench::Median(seconds[1]) - bench::Median(seconds[3]);
    state.counters["runner_s"] = runner;
    state.counters["lua_s"] = lua;
    state.counters["ratio"] = runner / lua;
    const double runnerCpu = bench::Median(cpu[0]) - bench::Median(cpu[2]);
    const double luaCpu = bench::Median(cpu[1]) - bench::Median(cpu[3]);
    state.counters["runner_cpu_s"] = runnerCpu;
    state.counters["lua_cpu_s"] = luaCpu;
    state.counters["cpu_ratio"] = runnerCpu / luaCpu;
    state.counters["runner_startup_s"] = bench::Median(seconds[2]);
    state.counters["lua_startup_s"] = bench::Median(seconds[3]);
}

const bool s_registered = [] {
    for (const Program& program : {TextJoins(), NestedLoops(), IntegerLoops()})
        benchmark::RegisterBenchmark(program.name, [program](benchmark::State& state) { ScriptProcess(state, program); })
            ->Iterations(1)
            ->Unit(benchmark::kSecond)
            ->UseRealTime();
    return true;
}();

} // namespace

BENCHMARK_MAIN();
