// The interpreter on code written the way the language's compiler writes it, against the same
// algorithms in Lua 5.4, measured in one run. Each row is a game (an object type, a room with one
// instance of it, and the row's code entries) loaded in-process and run as the game runs an
// event: the row's code entry "main" through Code_Execute, with the instance as self, and a
// collector step after it as after every frame. Its forms are the compiler's: locals read with
// pushl.v, counters stepped with push.e, arrays and struct members reached through a scope
// taken from the stack, loops tested at the top and closed with b, scripts left by ret.v and
// exit.i.
//
// Both sides count processor time (the machine may be shared): the runner's per run from
// CLOCK_THREAD_CPUTIME_ID around the benchmark's loop, Lua's from os.clock over a second of runs in a
// "lua5.4" process of its own, whose start-up is not counted. Counters: runner_us, lua_us and
// their ratio (the target is at most 1 on every row). Without lua5.4 the rows are skipped.
// Each row also checks that both sides compute the same result.
#include "GameDataBuilder.h"
#include "ObjectsChunk.h"
#include "RoomsChunk.h"

#include "core/Memory_Manager.h"
#include "game/Instance.h"
#include "game/Instance_Commands.h"
#include "game/Runner_Form.h"
#include "game/Room.h"
#include "vm/Code_Entry.h"
#include "vm/Code_Function.h"
#include "vm/Code_Variable.h"
#include "vm/GCObjectContainer.h"
#include "vm/GC_Main.h"
#include "vm/GC_Object.h"
#include "vm/Script_Main.h"
#include "vm/Value_Convert.h"
#include "vm/Variable_Builtin.h"
#include "vm/Variable_Scope.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

struct Row {
    const char* name;
    const char* assembly; // code entry "main" leaves its result in global.r
    const char* lua;      // the body of function run(), which returns the result; `self` is a table
};

// for (local.i = 0; local.i < limit; local.i++) body, as the compiler writes it; limit is the
// push of the bound (pushi.e, or push.i above 32767).
#define FOR(i, label, limit, body)                                                                                  \
    "pushi.e 0\n pop.v.i local." i "\n" label ":\n pushl.v local." i "\n " limit "\n set.i.v <\n bf " label      \
    "_end\n " body "push.v local." i "\n push.e 1\n add.i.v\n pop.v.v local." i "\n b " label "\n" label "_end:\n "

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
    exit.i
)",
     "local function fib(n) if n < 2 then return n end return fib(n - 1) + fib(n - 2) end return fib(20)"},
    {"nested_loops",
     R"(
.code main
    pushi.e 0
    pop.v.i local.t
    pushi.e 0
    pop.v.i local.i
outer:
    pushl.v local.i
    pushi.e 200
    set.i.v <
    bf outer_end
    pushi.e 0
    pop.v.i local.j
inner:
    pushl.v local.j
    pushi.e 200
    set.i.v <
    bf inner_end
    pushl.v local.t
    pushl.v local.i
    pushl.v local.j
    mul.v.v
    pushi.e 7
    mod.i.v
    add.v.v
    pop.v.v local.t
    push.v local.j
    push.e 1
    add.i.v
    pop.v.v local.j
    b inner
inner_end:
    push.v local.i
    push.e 1
    add.i.v
    pop.v.v local.i
    b outer
outer_end:
    pushl.v local.t
    pop.v.v global.r
    exit.i
)",
     "local t = 0 for i = 0, 199 do for j = 0, 199 do t = t + (i * j) % 7 end end return t"},
    {"string_building",
     R"(
.code main
    push.s ""
    conv.s.v
    pop.v.v local.s
    pushi.e 0
    pop.v.i local.i
again:
    pushl.v local.i
    pushi.e 2000
    set.i.v <
    bf done
    push.v local.s
    push.s "x"
    add.s.v
    pop.v.v local.s
    push.v local.i
    push.e 1
    add.i.v
    pop.v.v local.i
    b again
done:
    pushl.v local.s
    call.i string_length, 1
    pop.v.v global.r
    exit.i
)",
     "local s = '' for i = 1, 2000 do s = s .. 'x' end return #s"},
    {"array_fill_sum",
     R"(
.code main
    call.i @@NewTQLArray@@, 0
    pop.v.v local.a
    pushi.e 0
    pop.v.i local.i
fill:
    pushl.v local.i
    pushi.e 10000
    set.i.v <
    bf fill_end
    pushl.v local.i
    pushi.e -7
    pushl.v local.i
    conv.v.i
    pop.v.v popped(-7).a[]
    push.v local.i
    push.e 1
    add.i.v
    pop.v.v local.i
    b fill
fill_end:
    pushi.e 0
    pop.v.i local.t
    pushi.e 0
    pop.v.i local.i
sum:
    pushl.v local.i
    pushi.e 10000
    set.i.v <
    bf sum_end
    pushl.v local.t
    pushi.e -7
    pushl.v local.i
    conv.v.i
    push.v popped(-7).a[]
    add.v.v
    pop.v.v local.t
    push.v local.i
    push.e 1
    add.i.v
    pop.v.v local.i
    b sum
sum_end:
    pushl.v local.t
    pop.v.v global.r
    exit.i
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
    pop.v.v local.o
    pushi.e 0
    pop.v.i local.i
again:
    pushl.v local.i
    pushi.e 10000
    set.i.v <
    bf done
    pushl.v local.o
    pushi.e -9
    push.v popped.count
    push.e 1
    add.i.v
    pushl.v local.o
    pushi.e -9
    pop.v.v popped.count
    push.v local.i
    push.e 1
    add.i.v
    pop.v.v local.i
    b again
done:
    pushl.v local.o
    pushi.e -9
    push.v popped.count
    pop.v.v global.r
    exit.i
)",
     "local o = {count = 0} for i = 1, 10000 do o.count = o.count + 1 end return o.count"},
    {"instance_fields",
     R"(
.code main
    pushi.e 0
    pop.v.i self.x
    push.d 1.5
    pop.v.d self.hspeed
    pushi.e 0
    pop.v.i self.steps
    pushi.e 0
    pop.v.i local.i
again:
    pushl.v local.i
    pushi.e 10000
    set.i.v <
    bf done
    push.v self.x
    push.v self.hspeed
    add.v.v
    pop.v.v self.x
    push.v self.steps
    push.e 1
    add.i.v
    pop.v.v self.steps
    push.v local.i
    push.e 1
    add.i.v
    pop.v.v local.i
    b again
done:
    push.v self.x
    push.v self.steps
    add.v.v
    pop.v.v global.r
    exit.i
)",
     "self.x = 0 self.hspeed = 1.5 self.steps = 0 for i = 1, 10000 do self.x = self.x + self.hspeed "
     "self.steps = self.steps + 1 end return self.x + self.steps"},
    // Game sizes: a million iterations or elements in one run of the event.
    {"builtin_one_arg",
     ".code main\n pushi.e 0\n pop.v.i local.t\n " FOR("i", "again", "push.i 1000000",
         "pushl.v local.t\n pushl.v local.i\n push.i 500000\n sub.i.v\n call.i abs, 1\n add.v.v\n pop.v.v local.t\n ")
     "pushl.v local.t\n pop.v.v global.r\n exit.i\n",
     "local abs = math.abs local t = 0 for i = 0, 999999 do t = t + abs(i - 500000) end return t"},
    {"builtin_two_args",
     ".code main\n pushi.e 0\n pop.v.i local.t\n " FOR("i", "again", "push.i 1000000",
         "pushl.v local.t\n push.i 500000\n conv.i.v\n pushl.v local.i\n call.i min, 2\n add.v.v\n"
         " push.i 250000\n conv.i.v\n pushl.v local.i\n call.i max, 2\n add.v.v\n pop.v.v local.t\n ")
     "pushl.v local.t\n pop.v.v global.r\n exit.i\n",
     "local min, max = math.min, math.max local t = 0 for i = 0, 999999 do t = t + min(i, 500000) + max(i, 250000) "
     "end return t"},
    {"builtin_text",
     ".code main\n push.s \"\"\n conv.s.v\n pop.v.v local.s\n " FOR("i", "again", "push.i 1000000",
         "pushl.v local.i\n pushi.e 26\n mod.i.v\n pushi.e 65\n add.i.v\n call.i chr, 1\n pop.v.v local.s\n ")
     "pushl.v local.s\n call.i ord, 1\n pop.v.v global.r\n exit.i\n",
     "local char = string.char local s = '' for i = 0, 999999 do s = char(65 + i % 26) end return string.byte(s)"},
    {"array_append",
     ".code main\n call.i @@NewTQLArray@@, 0\n pop.v.v local.a\n " FOR("i", "again", "push.i 1000000",
         "push.s \"ab\"\n conv.s.v\n pushi.e -7\n pushl.v local.a\n call.i array_length, 1\n conv.v.i\n"
         " pop.v.v popped(-7).a[]\n ")
     "pushl.v local.a\n call.i array_length, 1\n pop.v.v global.r\n exit.i\n",
     "local a = {} for i = 1, 1000000 do a[#a + 1] = 'ab' end return #a"},
    {"text_join_pairwise",
     ".code main\n push.s \"ab\"\n conv.s.v\n pop.v.v local.s\n " FOR("i", "again", "pushi.e 20",
         "pushl.v local.s\n pushl.v local.s\n add.v.v\n pop.v.v local.s\n ")
     "pushl.v local.s\n call.i string_length, 1\n pop.v.v global.r\n exit.i\n",
     "local s = 'ab' for i = 1, 20 do s = s .. s end return #s"},
    {"text_append",
     ".code main\n push.s \"\"\n conv.s.v\n pop.v.v local.u\n " FOR("i", "again", "push.i 100000",
         "push.v local.u\n push.s \"x\"\n add.s.v\n pop.v.v local.u\n ")
     "pushl.v local.u\n call.i string_length, 1\n pop.v.v global.r\n exit.i\n",
     "local u = '' for i = 1, 100000 do u = u .. 'x' end return #u"},
    {"nested_loops_large_mod",
     ".code main\n pushi.e 0\n pop.v.i local.t\n " FOR("i", "outer", "pushi.e 1000", FOR("j", "inner", "pushi.e 1000",
         "pushl.v local.t\n pushl.v local.i\n pushl.v local.j\n mul.v.v\n push.i 3001\n mul.i.v\n"
         " push.i 40009\n mod.i.v\n add.v.v\n pop.v.v local.t\n "))
     "pushl.v local.t\n pop.v.v global.r\n exit.i\n",
     "local t = 0 for i = 0, 999 do for j = 0, 999 do t = t + (i * j * 3001) % 40009 end end return t"},
    // The language's integer division (rem) by a constant; its operands are not negative, where
    // Lua's floor division is the same.
    {"nested_loops_large_div",
     ".code main\n pushi.e 0\n pop.v.i local.t\n " FOR("i", "outer", "pushi.e 1000", FOR("j", "inner", "pushi.e 1000",
         "pushl.v local.t\n pushl.v local.i\n pushl.v local.j\n mul.v.v\n push.i 3001\n mul.i.v\n"
         " push.i 40009\n rem.i.v\n add.v.v\n pop.v.v local.t\n "))
     "pushl.v local.t\n pop.v.v global.r\n exit.i\n",
     "local t = 0 for i = 0, 999 do for j = 0, 999 do t = t + (i * j * 3001) // 40009 end end return t"},
};

#undef FOR

// Lua runs each row for at least this long (and at least three times).
constexpr double kLuaSeconds = 1.0;

double ThreadSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// Runs the Lua row in a process of its own: seconds per run and the result, or false.
bool RunLua(const Row& row, double& seconds, double& result)
{
    if (access("/usr/bin/lua5.4", X_OK) != 0)
        return false;
    const std::string script = std::string("local self = {}\nlocal function run() ") + row.lua +
                               " end\nlocal n = tonumber(arg[1])\nlocal r = run()\nlocal t0 = os.clock()\n"
                               "local k = 0\nrepeat run() k = k + 1 until k >= 3 and os.clock() - t0 >= n\n"
                               "io.write(string.format('%.9f %.17g', (os.clock() - t0) / k, r))\n";
    char path[] = "/tmp/bench_interpreter_compiled_XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0)
        return false;
    const bool written = write(fd, script.data(), script.size()) == ssize_t(script.size());
    close(fd);
    std::string out;
    if (written) {
        const std::string command = std::string("/usr/bin/lua5.4 ") + path + " " + std::to_string(kLuaSeconds);
        if (FILE* pipe = popen(command.c_str(), "r")) {
            char buffer[128];
            while (std::fgets(buffer, sizeof buffer, pipe))
                out += buffer;
            pclose(pipe);
        }
    }
    unlink(path);
    return std::sscanf(out.c_str(), "%lf %lf", &seconds, &result) == 2;
}

// Loads the row's game and makes its instance; the row's main entry, or null.
CCode* LoadRow(const Row& row, std::vector<uint8_t>& image, CInstance*& self)
{
    tools::GameDataBuilder game;
    game.AddAssembly(std::string(row.assembly) + ".script bench_main main\n");
    tools::ObjectDef object;
    object.name = "bench_object";
    game.AddChunk(std::make_unique<tools::ObjectsChunk>(std::vector<tools::ObjectDef>{object}));
    tools::RoomDef room;
    room.name = "bench_room";
    game.AddChunk(std::make_unique<tools::RoomsChunk>(std::vector<tools::RoomDef>{room}));
    game.Header().roomOrder = {0};
    image = game.Build();
    Function_Clear();
    InitBuiltinVariables();
    GlobalVarFlags_Init();
    if (!LoadChunkHeaders(image.data(), image.size()) || !ProcessChunks(image.data(), image.size()))
        return nullptr;
    Script_Prepare();
    auto* current = new CRoom();
    current->CopyFrom(Room_Data(0), false, true);
    g_pCurrentRoom = current;
    g_CurrentRoomIndex = 0;
    self = Command_CreateInstance(0, 0.0f, 0.0f, 0.0f, nullptr, nullptr);
    const int id = Script_Find("bench_main");
    if (!self || id < 0 || !Script_Data(id - 100000))
        return nullptr;
    return Script_Data(id - 100000)->m_pCode;
}

double GlobalNumber(const char* name)
{
    const RValue* cell = FindOwnCell(g_pGlobalObject, Variable_Lookup(name));
    return cell && (RValue_Kind(cell) == VALUE_REAL || RValue_Kind(cell) == VALUE_INT32) ? RValue_ToReal(cell) : NAN;
}

void Compiled(benchmark::State& state)
{
    const Row& row = kRows[state.range(0)];
    state.SetLabel(row.name);
    double luaSeconds = 0, luaResult = 0;
    if (!RunLua(row, luaSeconds, luaResult)) {
        state.SkipWithError("lua5.4 is not installed or gave no timing");
        return;
    }
    MemoryManager::Init();
    if (!g_pGCObjectContainer)
        g_pGCObjectContainer = new GCObjectContainer(0, int32_t(VALUE_UNSET));
    std::vector<uint8_t> image;
    CInstance* self = nullptr;
    CCode* main = LoadRow(row, image, self);
    if (!main) {
        state.SkipWithError("the row's game does not load");
        return;
    }
    RValue result;
    RValue_SetUndefined(&result);
    Code_Execute(self, self, main, &result);
    RValue_Free(&result);
    if (GlobalNumber("r") != luaResult) {
        state.SkipWithError(("the runner computes " + std::to_string(GlobalNumber("r")) + ", Lua " +
                             std::to_string(luaResult)).c_str());
        return;
    }
    GC_Collect();
    const double start = ThreadSeconds();
    for (auto _ : state) {
        RValue_SetUndefined(&result);
        Code_Execute(self, self, main, &result);
        RValue_Free(&result);
        GC_Step(-1);
    }
    const double perRun = (ThreadSeconds() - start) / double(state.iterations());
    state.counters["runner_us"] = perRun * 1e6;
    state.counters["lua_us"] = luaSeconds * 1e6;
    state.counters["ratio"] = perRun / luaSeconds;
}

} // namespace

BENCHMARK(Compiled)->DenseRange(0, int(std::size(kRows)) - 1)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
