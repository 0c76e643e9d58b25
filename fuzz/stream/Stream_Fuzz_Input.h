#pragma once
// The binary stream reader's fuzz entry, shared by the libFuzzer harness and the corpus replay
// test: the bytes are read as a stream of every value type, as hex text, and as a framed zlib
// block. Nothing may read outside the bytes or allocate what they merely claim.
#include "core/Memory_Manager.h"
#include "data/Support_Stream.h"

#include <cstddef>
#include <cstdint>
#include <string>

inline int StreamFuzz_OneInput(const uint8_t* data, size_t size)
{
    auto borrowed = [&](CStream& stream) {
        stream.m_borrowed = true;
        stream.m_data = const_cast<uint8_t*>(data);
        stream.m_size = size;
        stream.m_position = 0;
    };

    CStream values(0);
    borrowed(values);
    for (size_t step = 0; values.m_position < static_cast<int64_t>(size) && step < 4096; ++step) {
        switch (values.ReadInt32() & 7) {
        case 0: values.ReadInt64(); break;
        case 1: values.ReadDouble(); break;
        case 2: MM_FREE(values.ReadString()); break;
        case 3: {
            uint8_t bytes[64];
            values.ReadBytes(bytes, sizeof bytes);
            break;
        }
        case 4: values.Seek(values.ReadInt32() & 0xff, 1); break;
        default: break;
        }
    }

    CStream hex(0);
    hex.FromHex(std::string(reinterpret_cast<const char*>(data), size).c_str());
    hex.m_position = hex.GetSize();
    char* text = nullptr;
    hex.ToHex(&text);
    MM_FREE(text);

    CStream framed(0);
    borrowed(framed);
    delete ZDecompressStream(&framed);
    return 0;
}
