#pragma once
// The game data loader's fuzz entry, shared by the libFuzzer harness and the corpus replay test:
// any bytes go through both passes; a file that loads then has every code entry made and
// predecoded. A damaged file must end in a load error, never a crash or a read outside the image.
// Each input's game is ended after it, so that what it made is freed.
#include "core/Game_Data.h"
#include "game/Game_Header.h"
#include "game/Runner_Form.h"
#include "core/Console.h"
#include "room/Room_Views.h"
#include "sequence/Sequence_Table.h"
#include "vm/GC_Main.h"
#include "vm/Variable_Builtin.h"
#include "vm/Code_Entry.h"
#include "vm/Code_Function.h"
#include "vm/RuntimeError.h"
#include "vm/VMBuffer.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// The built-in registries as start-up makes them, before the header's reader registers every family.
inline void GameDataFuzz_FreshRegistries()
{
    Function_Clear();
    InitBuiltinVariables();
    RegisterCameraFunctions();
}

// Ends the game an input loaded as the runner ends a run: the tables the passes filled are emptied
// (both passes empty theirs before they read, so over no image they only empty them; a load leaves
// the sequences and curves to the end of the run), the global object and its container stop being
// roots, and a full collection frees every object the input made, loaded or refused: the global
// object, error values, and whatever the tables let go of. Nothing else runs a collection here.
inline void GameDataFuzz_EndGame()
{
    LoadChunkHeaders(nullptr, 0);
    ProcessChunks(nullptr, 0);
    Sequence_FreeAll();
    GC_Finish();
    GC_Collect();
}

// freshRegistries false: the registries stay as an earlier input left them and the header's reader
// registers nothing (a run registers once; doing it for every input was most of an input's time).
inline int GameDataFuzz_OneInput(const uint8_t* data, size_t size, bool freshRegistries = true)
{
    // The loader patches the image in place, so it reads a copy that lives through the load.
    std::vector<uint8_t> image(data, data + size);
    if (freshRegistries)
        GameDataFuzz_FreshRegistries();
    void (*const registerAll)() = g_pRegisterAllBuiltins;
    if (!freshRegistries)
        g_pRegisterAllBuiltins = nullptr;
    try {
        if (LoadChunkHeaders(image.data(), image.size()) && ProcessChunks(image.data(), image.size())) {
            for (uint32_t i = 0; i < g_CodeList.count; ++i) {
                CCode code(int32_t(i), 0);
                if (code.m_pCode != nullptr)
                    code.m_pCode->Predecode();
            }
        }
    } catch (const ZqTQLException&) {
        // A load error: the expected end of a damaged file.
    }
    g_pRegisterAllBuiltins = registerAll;
    GameDataFuzz_EndGame();
    return 0;
}
