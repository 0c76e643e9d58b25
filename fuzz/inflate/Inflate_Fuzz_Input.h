#pragma once
// The fuzz entry over buffer_decompress, shared by the libFuzzer harness and the corpus replay
// test (tests/data/Inflate_Fuzz_Replay_test.cpp). The input after its first byte is a buffer's
// used part; the buffer is inflated. With the first byte's low bit set, the bytes are first
// compressed, and inflating them must give them back exactly.
#include "core/Memory_Manager.h"
#include "data/Buffer_Table.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

inline int InflateFuzz_OneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const int32_t count = static_cast<int32_t>(size - 1);
    const int32_t handle = Buffer_Create(count + 1, eBuffer_Grow, 1);
    if (handle < 0)
        std::abort();
    IBuffer* buffer = Buffer_Get(handle);
    buffer->WriteRaw(eBuffer_U8, data + 1, count);
    const bool roundTrip = (data[0] & 1) != 0 && count > 0;
    if (roundTrip) {
        int32_t packedCount = 0;
        uint8_t* packed = buffer->Compress(0, count, &packedCount);
        if (packed == nullptr)
            std::abort();
        Buffer_Delete(handle);
        const int32_t again = Buffer_CreateFromData(packed, packedCount, true, eBuffer_Grow, 1);
        buffer = Buffer_Get(again);
        int32_t outCount = 0;
        uint8_t* out = buffer->Decompress(&outCount);
        if (out == nullptr || outCount != count || std::memcmp(out, data + 1, size_t(count)) != 0)
            std::abort();
        MM_FREE(out);
        Buffer_Delete(again);
        return 0;
    }
    int32_t outCount = 0;
    uint8_t* out = buffer->Decompress(&outCount);
    if (out != nullptr && outCount < 0)
        std::abort();
    MM_FREE(out);
    Buffer_Delete(handle);
    return 0;
}
