#pragma once
// The fuzz entry over the sprite chunk reader, shared by the libFuzzer harness and the corpus
// replay test (tests/sprite/Sprite_Fuzz_Replay_test.cpp). The first byte's low bit says whether
// the data is version-2; the rest is an image: a game data file whose SPRT chunk is read (its
// other chunks only hold what the entries point at), or else a bare payload from byte 8. Damaged
// input must fail, never crash or read outside it.
#include "core/Game_Data_Reader.h"
#include "sprite/Sprite_Class.h"
#include "sprite/Sprite_Main.h"
#include "vm/RuntimeError.h"

#include <cstdint>
#include <cstring>
#include <vector>

inline int SpriteFuzz_OneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    g_IsVersion2Data = (data[0] & 1) != 0;
    std::vector<uint8_t> image(data + 1, data + size);
    if (image.size() < 8)
        return 0;
    ChunkReader chunk;
    chunk.base = image.data();
    chunk.fileSize = image.size();
    std::memcpy(chunk.tag, "SPRT", 5);
    chunk.start = 8;
    chunk.size = image.size() - 8;
    if (std::memcmp(image.data(), "FORM", 4) == 0)
        for (size_t at = 8; at + 8 <= image.size();) {
            uint32_t length = 0;
            std::memcpy(&length, image.data() + at + 4, 4);
            if (length > image.size() - at - 8)
                break;
            if (std::memcmp(image.data() + at, "SPRT", 4) == 0) {
                chunk.start = at + 8;
                chunk.size = length;
                break;
            }
            at += 8 + size_t(length);
        }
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
