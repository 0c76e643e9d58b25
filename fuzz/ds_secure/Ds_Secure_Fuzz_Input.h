#pragma once
// The fuzz entry over ds_map_secure_load_buffer, shared by the libFuzzer harness and the corpus
// replay test (tests/data/Ds_Secure_Fuzz_Replay_test.cpp). The machine identifier is fixed, so
// seeds saved under it pass the header and reach the Base64 and JSON readers. The input is the
// buffer's bytes; the first byte's low bit says whether the read starts one byte in, to cover a
// cursor that is not at the start.
#include "data/Buffer_Table.h"
#include "data/Function_DS_Routines.h"
#include "data/Support_Data_Structures.h"
#include "data/System_Services.h"
#include "vm/Builtin_Args.h"
#include "vm/RValue.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

constexpr const char* kDsSecureFuzzMachine = "fuzz-machine-0001";

inline int DsSecureFuzz_OneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    MachineGuid_Override(kDsSecureFuzzMachine);
    std::vector<uint8_t> bytes(data + 1, data + size);
    if ((data[0] & 1) != 0)
        bytes.insert(bytes.begin(), 0x20);
    const int32_t handle = Buffer_Create(static_cast<int32_t>(bytes.size()) + 1, eBuffer_Grow, 1);
    if (handle < 0)
        std::abort();
    Buffer_WriteRawByIndex(handle, bytes.data(), static_cast<int32_t>(bytes.size()));
    Buffer_Get(handle)->m_Cursor = (data[0] & 1) != 0 ? 1 : 0;
    RValue args[1];
    RValue_SetReal(&args[0], handle);
    RValue result;
    RValue_SetUndefined(&result);
    F_DsMapSecureLoadBuffer(result, nullptr, nullptr, 1, args);
    RValue_Free(&result);
    Buffer_Delete(handle);
    DS_FreeAll();
    MachineGuid_Override(nullptr);
    return 0;
}
