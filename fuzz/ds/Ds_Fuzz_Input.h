#pragma once
// The ds text readers' fuzz entry, shared by the libFuzzer harness and the corpus replay test.
// The first byte picks the container kind (low three bits) and the legacy flag (bit 3); the rest
// is the text. Whatever a reader takes must write out and read back again.
#include "core/Memory_Manager.h"
#include "data/Support_Data_Structures.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

template <class T> inline void DsFuzz_ReadWriteRead(T& container, const char* text, bool legacy)
{
    if (!container.ReadText(text, legacy))
        return;
    char* written = container.WriteText();
    T again;
    if (!again.ReadText(written, false))
        std::abort();
    MM_FREE(written);
}

inline int DsFuzz_OneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    const bool legacy = (data[0] & 8) != 0;
    switch (data[0] & 7) {
    case 0: {
        CDS_Stack stack;
        DsFuzz_ReadWriteRead(stack, text.c_str(), legacy);
        break;
    }
    case 1: {
        CDS_Queue queue;
        DsFuzz_ReadWriteRead(queue, text.c_str(), legacy);
        break;
    }
    case 2: {
        CDS_List list;
        DsFuzz_ReadWriteRead(list, text.c_str(), legacy);
        break;
    }
    case 3: {
        CDS_Map map;
        DsFuzz_ReadWriteRead(map, text.c_str(), legacy);
        break;
    }
    case 4: {
        CDS_Priority priority;
        DsFuzz_ReadWriteRead(priority, text.c_str(), legacy);
        break;
    }
    default: {
        CDS_Grid grid(0, 0);
        if (!grid.ReadText(text.c_str(), legacy))
            break;
        char* written = grid.WriteText();
        CDS_Grid again(0, 0);
        if (!again.ReadText(written, false))
            std::abort();
        MM_FREE(written);
        break;
    }
    }
    return 0;
}
