#pragma once
// Set-up that several benchmarks share: the memory pools and the clock before anything else is
// made, the collector's global object as loading game data leaves it, a game assembled from text
// and read as the runner reads one, and a sprite of one frame of one colour on its own texture.
#include "GameDataBuilder.h"

#include "core/Memory_Manager.h"
#include "core/Timing.h"
#include "game/Runner_Form.h"
#include "gfx/Texture_Table.h"
#include "sprite/Sprite_Class.h"
#include "sprite/Sprite_Main.h"
#include "vm/Code_Entry.h"
#include "vm/Code_Function.h"
#include "vm/GCObjectContainer.h"
#include "vm/GC_Main.h"
#include "vm/GC_Object.h"
#include "vm/Object_Property.h"
#include "vm/Script_Main.h"
#include "vm/Variable_Builtin.h"
#include "vm/Variable_Scope.h"
#include "vm/VM_Exec.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

// Start-up allows the pools and starts the clock before anything else runs; a benchmark does the
// same, at its static initialisation.
inline const bool g_BenchPoolsReady = [] {
    MemoryManager::Init();
    Timing_Init();
    return true;
}();

// The global object and its prototype, made as a game's loading makes them, with the collector off.
inline void Bench_MakeGlobalObject()
{
    g_GCEnabled = false;
    GC_BeginGameDataLoad();
    g_pGlobalObject = AllocObject(0, static_cast<int32_t>(VALUE_UNSET), OBJECT_KIND_STRUCT, false);
    GlobalObject_AddContainer(g_pGlobalObject);
    Struct_GetObjectPrototype();
    GC_EndGameDataLoad();
}

// Builds a game file from assembly text, reads it as the runner reads a game (names, chunks,
// scripts) and gives the code of its script "bench_main". The code points into the file's bytes,
// kept in image: it must outlive every run of that code.
inline CCode* Bench_LoadMainScript(const std::string& assembly, std::vector<uint8_t>& image)
{
    tools::GameDataBuilder game;
    game.AddAssembly(assembly);
    image = game.Build();
    Function_Clear();
    InitBuiltinVariables();
    GlobalVarFlags_Init();
    if (!LoadChunkHeaders(image.data(), image.size()) || !ProcessChunks(image.data(), image.size()))
        std::abort();
    Script_Prepare();
    const int id = Script_Find("bench_main");
    if (id < 0 || !Script_Data(id - 100000) || !Script_Data(id - 100000)->m_pCode)
        std::abort();
    return Script_Data(id - 100000)->m_pCode;
}

// Runs the code once per iteration as global code runs, with a collector step after each run as
// a game runs one at the end of every frame.
inline void Bench_RunCodeAsFrames(benchmark::State& state, CCode* code)
{
    for (auto _ : state) {
        RValue result;
        RValue_SetUndefined(&result);
        VM::Exec(code, g_pGlobalObject, g_pGlobalObject, &result, nullptr, 0, nullptr);
        RValue_Free(&result);
        GC_Step(-1);
    }
}

// A new 16 x 16 sprite of one colour (0xAABBGGRR), origin (8, 8), on its own texture through a
// page entry as sprites from the game data have. Needs the graphics device.
inline CSprite* Bench_SolidSprite(uint32_t colour)
{
    auto* entry = new TexturePageEntry{};
    auto** frames = new TexturePageEntry*[1]{entry};
    std::vector<uint32_t> pixels(16 * 16, colour);
    const int texture = TextureCreateFromMemory(16, 16, pixels.data(), uint32_t(pixels.size() * 4));
    *entry = TexturePageEntry{0, 0, 16, 16, 0, 0, 16, 16, 16, 16, int16_t(texture)};
    CSprite* sprite = Sprite_Data(Sprite_AddEmpty());
    sprite->frames = frames;
    sprite->frameCount = 1;
    sprite->width = sprite->height = 16;
    sprite->xOrigin = sprite->yOrigin = 8;
    sprite->ComputeBoundingRadius();
    return sprite;
}
