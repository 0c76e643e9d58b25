// Member reads and writes of structs by variable id, as the interpreter performs them.

#include "vm/Code_Variable.h"
#include "vm/GC_Object.h"
#include "vm/Object_Property.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {
// Times three ways of reaching a struct's members: reading by id, assigning by id and storing
// under a fixed name. MakeStruct runs before each timed loop and resolves the ids there, so
// finding an id by name stays out of the two id benchmarks. Those two walk the ids as a ring.
struct StructWithMembers {
    ZqObjectBase* obj;
    std::vector<int32_t> ids;
};

// Member i holds the value i and its id sits at ids[i], so MakeStruct(8) gives member0 to member7.
// BM_StructPutValue writes "member3", so it needs at least four members to hit an existing one.
StructWithMembers MakeStruct(int members)
{
    RValue v;
    RValue_NewStruct(&v);
    Struct_InitPrototype(&v);
    StructWithMembers s{v.pObj, {}};
    for (int i = 0; i < members; ++i) {
        std::string name = "member" + std::to_string(i);
        SetVarReal(s.obj, name.c_str(), i, RVF_DEFAULT_MEMBER);
        s.ids.push_back(Variable_FindId(name.c_str()));
    }
    return s;
}

void BM_StructGet(benchmark::State& state)
{
    StructWithMembers s = MakeStruct(static_cast<int>(state.range(0)));
    size_t i = 0;
    for (auto _ : state) {
        RValue* v = s.obj->GetOrCreateVar(s.ids[i]);
        benchmark::DoNotOptimize(v->val);
        i = i + 1 == s.ids.size() ? 0 : i + 1;
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_StructSet(benchmark::State& state)
{
    StructWithMembers s = MakeStruct(static_cast<int>(state.range(0)));
    RValue value;
    RValue_SetReal(&value, 1.5);
    size_t i = 0;
    for (auto _ : state) {
        // The push and pop surround every write, so their cost is part of the measured time.
        PushContextStack(s.obj);
        RValue_Assign(s.obj->GetVarForWrite(s.ids[i]), &value);
        PopContextStack(1);
        i = i + 1 == s.ids.size() ? 0 : i + 1;
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_StructPutValue(benchmark::State& state)
{
    StructWithMembers s = MakeStruct(static_cast<int>(state.range(0)));
    RValue value;
    RValue_SetReal(&value, 2.5);
    for (auto _ : state)
        PutValue(s.obj, &value, "member3", false);
    state.SetItemsProcessed(state.iterations());
}
}  // namespace

BENCHMARK(BM_StructGet)->Arg(8)->Arg(64);
BENCHMARK(BM_StructSet)->Arg(8)->Arg(64);
BENCHMARK(BM_StructPutValue)->Arg(8)->Arg(64);

BENCHMARK_MAIN();
