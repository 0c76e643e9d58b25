// 20,000 runtime errors caught by a script, raised in a function whose code block is small or holds
// 40,000 more instructions: what an error costs should not grow with the blocks it leaves.
#include "Bench_Support.h"

#include "vm/VM_Exec.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

// main catches the error of array_get past the end of global.arr, raised in raiser, 20,000 times;
// its catch block starts at byte 0x48. raiser branches over its extra instructions.
std::string Game(int extra)
{
    std::string raiser = ".code raiser\n    b raise\n";
    for (int i = 0; i < extra / 2; ++i)
        raiser += "    pushi.e 1\n    popz.i\n";
    raiser += "raise:\n    pushi.e 5\n    conv.i.v\n    push.v global.arr\n    call.i array_get, 2\n    ret.v\n"
              ".script raiser raiser\n";
    return raiser + R"(
.code init
    pushi.e 2
    conv.i.v
    call.i array_create, 1
    pop.v.v global.arr
.globalinit init
.code main
    pushi.e 0
    pop.v.i local.i
again:
    push.i 0x48
    conv.i.v
    pushi.e -1
    conv.i.v
    call.i @@try_hook@@, 2
    popz.v
    call.i raiser, 0
    popz.v
    call.i @@try_unhook@@, 0
    popz.v
    b done
    popz.v
    call.i @@finish_catch@@, 0
    popz.v
done:
    push.v local.i
    pushi.e 1
    add.i.v
    pop.v.v local.i
    push.v local.i
    push.i 20000
    set.i.v <
    bt again
.script bench_main main
)";
}

std::vector<uint8_t> s_image;

void CaughtErrors(benchmark::State& state)
{
    const int extra = int(state.range(0));
    if (!g_pGCObjectContainer)
        g_pGCObjectContainer = new GCObjectContainer(0, int32_t(VALUE_UNSET));
    CCode* code = new CCode(Bench_LoadMainScript(Game(extra), s_image)->m_index, 0);
    GC_Collect();
    Bench_RunCodeAsFrames(state, code);
    delete code;
    state.SetLabel(extra == 0 ? "small block" : "large block");
}

} // namespace

BENCHMARK(CaughtErrors)->Arg(0)->Arg(40000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
