// Saving and loading a rollback state of 500 managed instances with 20 variables each (numbers,
// a text and an array among them), as a session does every frame. Target: under 1 ms each
// (median).
#include "game/Object_Type.h"
#include "game/Room.h"
#include "game/Runner_Form.h"
#include "rollback/Rollback_Listener.h"
#include "vm/GC_Main.h"
#include "vm/Code_Function.h"
#include "vm/Code_Variable.h"
#include "vm/RefDynamicArrayOfRValue.h"
#include "vm/Variable_Builtin.h"
#include "vm/Variable_Scope.h"
#include "vm/ZqObjectBase.h"

#include "GameDataBuilder.h"
#include "GameDataJson.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

constexpr int kInstances = 500;
constexpr int kVariables = 20;

// One saved state: the instance bytes and the ids, each with its length. There is no destructor
// and copies share the pointers, so exactly one copy must call Free, as the callers below do.
struct Saved
{
    uint8_t* bytes = nullptr;
    uint8_t* ids = nullptr;
    int length = 0;
    int idLength = 0;

    void Free()
    {
        Rollback::Listener()->FreeState(bytes);
        Rollback::Listener()->FreeState(ids);
        bytes = ids = nullptr;
    }
};

// A loaded game whose running room holds the managed instances.
class ManagedRoom
{
public:
    // Returns false when the chunks do not load; m_room is then still null, and the destructor
    // copes because deleting null does nothing.
    bool Start()
    {
        tools::GameDataBuilder game;
        tools::LoadGameDescription(game, R"({
            "objects": [{"name": "unit", "managed": true}],
            "rooms": [{"name": "r", "width": 1000, "height": 1000}],
            "header": {"room_order": [0]}})");
        // Held in a member, so the bytes outlive this call and last until the destructor's
        // shutdown calls are done.
        m_image = game.Build();
        Function_Clear();
        InitBuiltinVariables();
        GlobalVarFlags_Init();
        if (!LoadChunkHeaders(m_image.data(), m_image.size()) || !ProcessChunks(m_image.data(), m_image.size()))
            return false;
        m_room = new CRoom();
        m_room->CopyFrom(Room_Data(0), false, true);
        g_pCurrentRoom = m_room;
        for (int i = 0; i < kInstances; ++i) {
            // Object 0 is the managed "unit" of the description above. Instance 40, for example,
            // lands at (40, 3), since 40 % 37 is 3.
            CInstance* inst = m_room->CreateInstanceAt(float(i), float(i % 37), 0);
            ZqObjectBase* obj = AsObject(inst);
            // Eighteen numbers, v0 to v17; label and path below bring the total to kVariables.
            // Instance 3 holds 3 * 0.5 + 2 = 3.5 in v2.
            for (int v = 0; v < kVariables - 2; ++v)
                RValue_SetReal(obj->GetOrCreateVarByName(("v" + std::to_string(v)).c_str()), i * 0.5 + v);
            RValue_SetString(obj->GetOrCreateVarByName("label"), "unit");
            RefDynamicArrayOfRValue* array = CreateArrayRef();
            array->Resize(4);
            RValue* cell = obj->GetOrCreateVarByName("path");
            // The cell is filled by hand and nothing releases an earlier value, which holds
            // because the instance is new and path has not been set before.
            cell->pArray = array;
            cell->flags = 0;
            cell->kind = VALUE_ARRAY;
        }
        return true;
    }

    // The global is cleared first so that it does not point at a deleted room while the rest is
    // torn down.
    ~ManagedRoom()
    {
        g_pCurrentRoom = nullptr;
        delete m_room;
        Room_Shutdown();
        FreeEventObjectLists();
        FreeObjectTypes();
    }

private:
    std::vector<uint8_t> m_image;
    CRoom* m_room = nullptr;
};

Saved SaveOnce()
{
    Saved saved;
    Rollback::Listener()->SaveState(&saved.bytes, &saved.length, &saved.ids, &saved.idLength);
    return saved;
}

void SaveState(benchmark::State& state)
{
    ManagedRoom room;
    if (!room.Start()) {
        state.SkipWithError("the game did not load");
        return;
    }
    for (auto _ : state) {
        Saved saved = SaveOnce();
        benchmark::DoNotOptimize(saved.bytes);
        // Freeing both buffers is part of the timed iteration.
        saved.Free();
    }
    // An extra save outside the timing, taken to report the size; the counter leaves out the id
    // buffer.
    Saved sample = SaveOnce();
    state.counters["bytes"] = sample.length;
    sample.Free();
}

void LoadState(benchmark::State& state)
{
    ManagedRoom room;
    if (!room.Start()) {
        state.SkipWithError("the game did not load");
        return;
    }
    // One state serves every iteration, so each load reads the same bytes.
    Saved saved = SaveOnce();
    for (auto _ : state) {
        const bool ok = Rollback::Listener()->LoadState(saved.bytes, saved.length, saved.ids, saved.idLength);
        benchmark::DoNotOptimize(ok);
        // The arrays a load replaces are the collector's, which a game runs every frame: without
        // it here they would pile up and the allocator would slow down as they do.
        state.PauseTiming();
        GC_Collect();
        state.ResumeTiming();
    }
    saved.Free();
}

} // namespace

// Each of the nine repetitions calls the function again and so builds its own room; only the
// aggregates are printed, among them the median that the target refers to.
BENCHMARK(SaveState)->Unit(benchmark::kMicrosecond)->Repetitions(9)->ReportAggregatesOnly(true);
BENCHMARK(LoadState)->Unit(benchmark::kMicrosecond)->Repetitions(9)->ReportAggregatesOnly(true);

BENCHMARK_MAIN();
