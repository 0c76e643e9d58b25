// 100,000 vertices (position, colour, texture coordinate) built by the vertex-writer built-ins
// and sent with vertex_submit, against a hand-written loop that writes the same vertices straight
// into the open batch with AllocVerts. Both run without a device: the cost measured is the
// builder's own, and the batch is reset between iterations.
#include "gfx/Function_Vertex.h"
#include "gfx/Function_Vertex_Format.h"
#include "gfx/Vertex_Buffer.h"
#include "gfx/Vertex_Builder.h"
#include "gfx/Vertex_Format.h"
#include "vm/Code_Function.h"
#include "vm/RValue.h"

#include <benchmark/benchmark.h>

#include <cstring>

namespace {

// Times four ways of putting the same vertices into the batch, so that their rates can be
// compared. Two go through the registered built-ins, once per writer mode, and two write into
// memory obtained from AllocVerts, either inline or through routine pointers. Each benchmark first
// calls Prepare, which builds the shared format and buffer once and then selects the writers and
// looks up their routines. X and Y give every variant the same values, and each iteration ends in
// FlushVerts, so the next one does not add to the batch it left.
constexpr int kVertices = 100000;

struct Setup
{
    int32_t format;
    int32_t buffer;
    TRoutine begin, end, position, colour, texcoord, submit;
};

// Goes from name to index to routine, so the benchmark calls the pointer the function table holds
// at that moment. The name must be registered already, which is why Prepare registers before it
// calls this.
TRoutine RoutineOf(const char* name)
{
    int32_t id = -1;
    Function_Find(name, &id);
    const char* registered = nullptr;
    TRoutine routine = nullptr;
    int32_t count = 0;
    Function_GetByIndex(id, &registered, &routine, &count);
    return routine;
}

// Returns one static object that every benchmark shares, so a later call changes the routines seen
// through an earlier reference.
Setup& Prepare(bool release)
{
    static Setup setup{};
    static bool made = false;
    if (!made) {
        made = true;
        VertexFormat_Register();
        VertexBuilder_Register();
        VertexFormat_Begin();
        VertexFormat_Add(VERTEX_TYPE_FLOAT2, VERTEX_USAGE_POSITION);
        VertexFormat_Add(VERTEX_TYPE_COLOUR, VERTEX_USAGE_COLOUR);
        VertexFormat_Add(VERTEX_TYPE_FLOAT2, VERTEX_USAGE_TEXCOORD);
        setup.format = VertexFormat_End();
        setup.buffer = VertexBuffer_Create(32768);
    }
    // Must come before the lookups below, and they are repeated on every call, so that the
    // pointers match the mode just chosen and not that of an earlier benchmark.
    VertexBuilder_SelectWriters(release);
    setup.begin = RoutineOf("vertex_begin");
    setup.end = RoutineOf("vertex_end");
    setup.position = RoutineOf("vertex_position");
    setup.colour = RoutineOf("vertex_colour");
    setup.texcoord = RoutineOf("vertex_texcoord");
    setup.submit = RoutineOf("vertex_submit");
    return setup;
}

float X(int i)
{
    // The low byte of the index, with Y taking the next one: vertex 1000 gives X = 232 and Y = 3,
    // as 3 * 256 + 232 = 1000.
    return static_cast<float>(i & 255);
}

float Y(int i)
{
    return static_cast<float>((i >> 8) & 255);
}

void BuildAndSubmit(benchmark::State& state, bool release)
{
    Setup& s = Prepare(release);
    RValue args[3];
    RValue result;
    RValue_SetUndefined(&result);
    for (auto _ : state) {
        RValue_SetReal(&args[0], s.buffer);
        // Set again in each iteration because the vertex loop reuses args[1] and args[2]; args[0]
        // keeps the buffer throughout.
        RValue_SetReal(&args[1], s.format);
        s.begin(result, nullptr, nullptr, 2, args);
        for (int i = 0; i < kVertices; ++i) {
            RValue_SetReal(&args[1], X(i));
            RValue_SetReal(&args[2], Y(i));
            s.position(result, nullptr, nullptr, 3, args);
            RValue_SetReal(&args[1], 0xFFFFFF);
            RValue_SetReal(&args[2], 1.0);
            s.colour(result, nullptr, nullptr, 3, args);
            RValue_SetReal(&args[1], X(i) / 256.0);
            RValue_SetReal(&args[2], Y(i) / 256.0);
            s.texcoord(result, nullptr, nullptr, 3, args);
        }
        s.end(result, nullptr, nullptr, 1, args);
        RValue_SetReal(&args[1], PRIM_TRIANGLELIST);
        RValue_SetReal(&args[2], -1);
        s.submit(result, nullptr, nullptr, 3, args);
        FlushVerts();
        benchmark::DoNotOptimize(g_VertexBatch.buffer);
    }
    state.SetItemsProcessed(state.iterations() * kVertices);
    // Leaves the validating writers selected whichever mode was timed.
    VertexBuilder_SelectWriters(false);
}

void BM_ReleaseWritersAndSubmit(benchmark::State& state)
{
    BuildAndSubmit(state, true);
}
BENCHMARK(BM_ReleaseWritersAndSubmit)->Unit(benchmark::kMillisecond);

void BM_ValidatingWritersAndSubmit(benchmark::State& state)
{
    BuildAndSubmit(state, false);
}
BENCHMARK(BM_ValidatingWritersAndSubmit)->Unit(benchmark::kMillisecond);

void BM_HandWrittenAllocVerts(benchmark::State& state)
{
    const Setup& s = Prepare(false);
    // Whole triangles per batch, as vertex_submit cuts them.
    const int chunk = 589824 / 20 / 3 * 3;
    for (auto _ : state) {
        for (int first = 0; first < kVertices; first += chunk) {
            const int n = kVertices - first < chunk ? kVertices - first : chunk;
            auto* out = static_cast<uint8_t*>(AllocVerts(PRIM_TRIANGLELIST, nullptr, s.format, n));
            for (int i = first; i < first + n; ++i, out += 20) {
                // v[2] is a filler that is never copied: position comes from v[0] and v[1],
                // texture coordinate from v[3] and v[4].
                const float v[5] = {X(i), Y(i), 0, X(i) / 256.0f, Y(i) / 256.0f};
                const uint32_t colour = 0xFFFFFFFF;
                std::memcpy(out, v, 8);
                std::memcpy(out + 8, &colour, 4);
                std::memcpy(out + 12, v + 3, 8);
            }
        }
        FlushVerts();
        benchmark::DoNotOptimize(g_VertexBatch.buffer);
    }
    state.SetItemsProcessed(state.iterations() * kVertices);
}
BENCHMARK(BM_HandWrittenAllocVerts)->Unit(benchmark::kMillisecond);

// The least a per-element built-in costs: the same calls through routine pointers with the same
// argument values, each storing its real arguments at a running pointer into the open batch.
uint8_t* g_Cursor = nullptr;

// Serves both position and texture coordinate, as both are two floats. The caller must have
// pointed g_Cursor at 8 or more writable bytes.
void StoreTwo(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    const float v[2] = {static_cast<float>(args[1].val), static_cast<float>(args[2].val)};
    std::memcpy(g_Cursor, v, 8);
    g_Cursor += 8;
}

void StoreColourWord(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    // Alpha is truncated into the top byte: 1.0 with 0xFFFFFF gives 0xFFFFFFFF, the inline loop's
    // constant, while 0.5 would give 127.
    const uint32_t word =
        static_cast<uint32_t>(args[2].val * 255.0) << 24 | (static_cast<uint32_t>(args[1].val) & 0xFFFFFF);
    std::memcpy(g_Cursor, &word, 4);
    g_Cursor += 4;
}

void BM_HandWrittenCallsIntoAllocVerts(benchmark::State& state)
{
    const Setup& s = Prepare(false);
    // Volatile makes the compiler reload each pointer and call through it, so the stores cannot be
    // inlined into the loop.
    TRoutine volatile position = StoreTwo, colour = StoreColourWord, texcoord = StoreTwo;
    const int chunk = 589824 / 20 / 3 * 3;
    RValue args[3];
    RValue result;
    RValue_SetUndefined(&result);
    RValue_SetReal(&args[0], s.buffer);
    for (auto _ : state) {
        for (int first = 0; first < kVertices; first += chunk) {
            const int n = kVertices - first < chunk ? kVertices - first : chunk;
            // The three calls per vertex advance the cursor by 8 + 4 + 8 = 20 bytes, so n vertices
            // end exactly where the request does.
            g_Cursor = static_cast<uint8_t*>(AllocVerts(PRIM_TRIANGLELIST, nullptr, s.format, n));
            for (int i = first; i < first + n; ++i) {
                RValue_SetReal(&args[1], X(i));
                RValue_SetReal(&args[2], Y(i));
                position(result, nullptr, nullptr, 3, args);
                RValue_SetReal(&args[1], 0xFFFFFF);
                RValue_SetReal(&args[2], 1.0);
                colour(result, nullptr, nullptr, 3, args);
                RValue_SetReal(&args[1], X(i) / 256.0);
                RValue_SetReal(&args[2], Y(i) / 256.0);
                texcoord(result, nullptr, nullptr, 3, args);
            }
        }
        FlushVerts();
        benchmark::DoNotOptimize(g_VertexBatch.buffer);
    }
    state.SetItemsProcessed(state.iterations() * kVertices);
}
BENCHMARK(BM_HandWrittenCallsIntoAllocVerts)->Unit(benchmark::kMillisecond);

} // namespace

// Defines main, so it has to stand outside the unnamed namespace.
BENCHMARK_MAIN();
