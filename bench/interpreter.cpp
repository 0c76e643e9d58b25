// Assembled bytecode run by the interpreter against the same algorithms in Lua 5.4. The Lua rows
// run "lua5.4" as a program (when it is installed) and time themselves with os.clock, so process
// start-up is not counted; without it they are skipped.
#include "Bench_Support.h"

#include "core/Memory_Manager.h"
#include "vm/GCObjectContainer.h"
#include "vm/GC_Main.h"
#include "vm/VM_Exec.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// One workload in two forms. The Lua text is spliced between "run()" and "end", so its return has
// to be the last statement.
struct Row {
    const char* name;
    const char* assembly; // code entry "main" is the measured one
    const char* lua;      // the body of function run() in Lua
};

// A row's position is the argument both benchmarks receive, so a new entry is picked up by both
// registrations below. The loops in the bytecode test their condition at the bottom, so their
// bodies run at least once; fib recurses instead and leaves 6765 for 20.
const Row kRows[] = {
    {"fib",
     R"(
.code fib args=1
    push.v args.argument0
    pushi.e 2
    set.i.v <
    bf recurse
    push.v args.argument0
    ret.v
recurse:
    push.v args.argument0
    pushi.e 1
    sub.i.v
    call.i fib, 1
    push.v args.argument0
    pushi.e 2
    sub.i.v
    call.i fib, 1
    add.v.v
    ret.v
.script fib fib
.code main
    pushi.e 20
    conv.i.v
    call.i fib, 1
    pop.v.v global.r
)",
     "local function fib(n) if n < 2 then return n end return fib(n - 1) + fib(n - 2) end return fib(20)"},
    {"nested_loops",
     R"(
.code main
    pushi.e 0
    pop.v.i local.total
    pushi.e 0
    pop.v.i local.i
outer:
    pushi.e 0
    pop.v.i local.j
inner:
    push.v local.total
    push.v local.i
    push.v local.j
    mul.v.v
    pushi.e 7
    mod.i.v
    add.v.v
    pop.v.v local.total
    push.v local.j
    pushi.e 1
    add.i.v
    pop.v.v local.j
    push.v local.j
    pushi.e 200
    set.i.v <
    bt inner
    push.v local.i
    pushi.e 1
    add.i.v
    pop.v.v local.i
    push.v local.i
    pushi.e 200
    set.i.v <
    bt outer
    push.v local.total
    pop.v.v global.r
)",
     "local t = 0 for i = 0, 199 do for j = 0, 199 do t = t + (i * j) % 7 end end return t"},
    {"string_building",
     R"(
.code main
    push.s ""
    conv.s.v
    pop.v.v local.text
    pushi.e 0
    pop.v.i local.i
again:
    push.v local.text
    push.s "x"
    add.s.v
    pop.v.v local.text
    push.v local.i
    pushi.e 1
    add.i.v
    pop.v.v local.i
    push.v local.i
    pushi.e 2000
    set.i.v <
    bt again
    push.v local.text
    pop.v.v global.r
)",
     "local s = '' for i = 1, 2000 do s = s .. 'x' end return #s"},
    {"array_fill_sum",
     R"(
.code main
    call.i @@NewTQLArray@@, 0
    pop.v.v local.items
    pushi.e 0
    pop.v.i local.i
fill:
    push.v local.i
    push.v local.i
    conv.v.i
    pop.v.v local.items[]
    push.v local.i
    pushi.e 1
    add.i.v
    pop.v.v local.i
    push.v local.i
    pushi.e 10000
    set.i.v <
    bt fill
    pushi.e 0
    pop.v.i local.total
    pushi.e 0
    pop.v.i local.i
sum:
    push.v local.total
    push.v local.i
    conv.v.i
    push.v local.items[]
    add.v.v
    pop.v.v local.total
    push.v local.i
    pushi.e 1
    add.i.v
    pop.v.v local.i
    push.v local.i
    pushi.e 10000
    set.i.v <
    bt sum
    push.v local.total
    pop.v.v global.r
)",
     "local a = {} for i = 0, 9999 do a[i + 1] = i end local t = 0 for i = 1, 10000 do t = t + a[i] end return t"},
    {"struct_fields",
     R"(
.code main
    pushi.e 0
    conv.i.v
    push.s "count"
    conv.s.v
    call.i @@NewObject@@, 2
    pop.v.v local.obj
    pushi.e 0
    pop.v.i local.i
again:
    push.v local.obj
    pushi.e -9
    push.v popped.count
    pushi.e 1
    add.i.v
    push.v local.obj
    pushi.e -9
    pop.v.v popped.count
    push.v local.i
    pushi.e 1
    add.i.v
    pop.v.v local.i
    push.v local.i
    pushi.e 10000
    set.i.v <
    bt again
    push.v local.obj
    pop.v.v global.r
)",
     "local o = {count = 0} for i = 1, 10000 do o.count = o.count + 1 end return o.count"},
};

// Static so that the buffer handed to the loader outlives LoadRow; each load passes the same
// vector again.
std::vector<uint8_t> s_image;
CCode* s_main[std::size(kRows)] = {};

void LoadRow(size_t row)
{
    // The appended directive gives the row's "main" entry the script name bench_main. It needs a
    // line of its own, which holds because each assembly text ends with a newline.
    s_main[row] = Bench_LoadMainScript(std::string(kRows[row].assembly) + ".script bench_main main\n", s_image);
}

// The library may enter this function several times for one row while it settles the iteration
// count, so the setup repeats on each entry. It stays out of the measurement because the state is
// first iterated inside Bench_RunCodeAsFrames.
void Interpreter(benchmark::State& state)
{
    const size_t row = size_t(state.range(0));
    // The runner allows the memory manager's pools at start-up; the run is measured as it plays.
    MemoryManager::Init();
    // The container is global and kept between rows, so only the first entry creates it.
    if (!g_pGCObjectContainer)
        g_pGCObjectContainer = new GCObjectContainer(0, int32_t(VALUE_UNSET));
    LoadRow(row);
    // Built from the index of the entry just loaded, so LoadRow must come first. This function
    // owns the object and deletes it after the run.
    CCode* code = new CCode(s_main[row]->m_index, 0);
    // Each row starts from a collected heap, as each Lua row starts in a process of its own: no
    // row pays for the garbage the rows before it left.
    GC_Collect();
    Bench_RunCodeAsFrames(state, code);
    delete code;
    state.SetLabel(kRows[row].name);
}

// Runs the Lua row: the script repeats run() and prints the seconds per run that os.clock gives.
void Lua(benchmark::State& state)
{
    const size_t row = size_t(state.range(0));
    if (access("/usr/bin/lua5.4", X_OK) != 0) {
        state.SkipWithError("lua5.4 is not installed");
        return;
    }
    // The script takes its repeat count from the command line and prints the mean: 200 runs in 0.5
    // s give 0.002500000.
    const std::string script = std::string("local function run() ") + kRows[row].lua +
                               " end\nlocal n = tonumber(arg[1])\nlocal t0 = os.clock()\n"
                               "for k = 1, n do run() end\nio.write(string.format('%.9f', (os.clock() - t0) / n))\n";
    // A writable array, because mkstemp replaces the X's in place; execl and unlink then use the
    // resulting name.
    char path[] = "/tmp/bench_interpreter_XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0 || write(fd, script.data(), script.size()) != ssize_t(script.size())) {
        state.SkipWithError("no temporary file for the Lua script");
        return;
    }
    close(fd);
    for (auto _ : state) {
        int out[2];
        if (pipe(out) != 0) {
            state.SkipWithError("pipe failed");
            return;
        }
        const pid_t pid = fork();
        if (pid == 0) {
            dup2(out[1], 1);
            close(out[0]);
            execl("/usr/bin/lua5.4", "lua5.4", path, "200", static_cast<char*>(nullptr));
            // Reached only if execl fails. _exit skips the exit handlers and stdio buffers copied
            // from the parent, which then reads an empty pipe and reports the missing timing.
            _exit(127);
        }
        // The parent drops its own write end before reading; otherwise a child that printed
        // nothing would leave read waiting for an end of file that never comes.
        close(out[1]);
        // Zero-filled and read one byte short, so atof finds a terminator.
        char buffer[64] = {};
        const ssize_t got = read(out[0], buffer, sizeof buffer - 1);
        close(out[0]);
        int status = 0;
        // Reaps the child so that no zombie stays behind. Failure is judged by the empty output,
        // not by this status.
        waitpid(pid, &status, 0);
        if (got <= 0) {
            state.SkipWithError("lua5.4 gave no timing");
            // Leaves the loop rather than the function, so the script file is still removed.
            break;
        }
        // The printed value is already seconds per run, so an output of 0.000250000 is reported as
        // 250 microseconds, whatever the process start cost.
        state.SetIterationTime(std::atof(buffer));
    }
    unlink(path);
    state.SetLabel(kRows[row].name);
}

} // namespace

// DenseRange includes its upper bound, hence the minus one: five rows give arguments 0 to 4.
BENCHMARK(Interpreter)->DenseRange(0, int(std::size(kRows)) - 1)->Unit(benchmark::kMicrosecond);
// Manual time makes the value from SetIterationTime the measured one. The fixed count limits each
// row to three processes of 200 runs.
BENCHMARK(Lua)->DenseRange(0, int(std::size(kRows)) - 1)->UseManualTime()->Iterations(3)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
