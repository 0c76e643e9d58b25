#pragma once
// The fuzz entry over the sprite chunk reader, shared by the libFuzzer harness and the corpus
// replay test (tests/sprite/Sprite_Fuzz_Replay_test.cpp). The first byte's low bit says whether
// the data is version-2; the rest is an image whose SPRT chunk is read (Fuzz_Chunk.h). Damaged
// input must fail, never crash or read outside it.
#include "../Fuzz_Chunk.h"
#include "sprite/Sprite_Class.h"
#include "sprite/Sprite_Main.h"
#include "vm/RuntimeError.h"

#include <cstdint>
#include <vector>

inline int SpriteFuzz_OneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    g_IsVersion2Data = (data[0] & 1) != 0;
    std::vector<uint8_t> image(data + 1, data + size);
    if (image.size() < 8)
        return 0;
    const ChunkReader chunk = FuzzChunk(image, "SPRT");
    try {
        if (Sprite_Load(chunk))
            for (int32_t i = 0; i < Sprite_TableSize(); ++i)
                if (CSprite* sprite = Sprite_Data(i))
                    sprite->ExpandFileMasks();
    } catch (const ZqTQLException&) {
    }
    g_GameDataLoadFailed = false;
    Sprite_Shutdown();
    return 0;
}
