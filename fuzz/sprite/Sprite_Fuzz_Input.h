#pragma once
// The fuzz entry over the sprite chunk reader, shared by the libFuzzer harness and the corpus
// replay test (tests/sprite/Sprite_Fuzz_Replay_test.cpp). The first byte's low bit says whether
// the data is version-2; the rest is an image whose SPRT chunk is read (Fuzz_Chunk.h). Damaged
// input must fail, never crash or read outside it. The collector stays off, so the harness deletes
// what it made.
#include "../Fuzz_Chunk.h"
#include "../Fuzz_Objects.h"
#include "../Fuzz_Sequence_Parts.h"
#include "sequence/Sequence_Base.h"
#include "sequence/Sequence_Class.h"
#include "sprite/Sprite_Class.h"
#include "sprite/Sprite_Main.h"
#include "vm/GC_Object.h"
#include "vm/RuntimeError.h"

#include <cstdint>
#include <vector>

// Lets go of every sequence the input made: the sprites' own, and one whose record was refused
// while it was read, which no sprite holds.
inline void SpriteFuzz_FreeSequences(const std::vector<ZqObjectBase*>& before)
{
    for (int32_t i = 0; i < Sprite_TableSize(); ++i)
        if (CSprite* sprite = Sprite_Data(i))
            sprite->sequence = nullptr;
    std::vector<ZqObjectBase*> parts;
    for (ZqObjectBase* sequence : FuzzObjectsMadeSince(before, OBJECT_KIND_SEQUENCE)) {
        FuzzTakeSequenceApart(static_cast<CSequence*>(sequence), parts);
        Sequence_DeleteObject(sequence);
    }
    FuzzDeleteParts(parts);
    Sequence_ForgetPrototypes();
}

inline int SpriteFuzz_OneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    g_IsVersion2Data = (data[0] & 1) != 0;
    std::vector<uint8_t> image(data + 1, data + size);
    if (image.size() < 8)
        return 0;
    const ChunkReader chunk = FuzzChunk(image, "SPRT");
    const bool collector = g_GCEnabled;
    g_GCEnabled = false;
    const std::vector<ZqObjectBase*> before = FuzzLiveObjects();
    try {
        if (Sprite_Load(chunk))
            for (int32_t i = 0; i < Sprite_TableSize(); ++i)
                if (CSprite* sprite = Sprite_Data(i))
                    sprite->ExpandFileMasks();
    } catch (const ZqTQLException&) {
    }
    g_GameDataLoadFailed = false;
    SpriteFuzz_FreeSequences(before);
    Sprite_Shutdown();
    FuzzFreeObjectsMadeSince(before);
    g_GCEnabled = collector;
    return 0;
}
