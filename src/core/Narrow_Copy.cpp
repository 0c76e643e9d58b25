/*
 * Counts the units up to the terminator, then copies one byte for each and closes the text with a
 * zero. A failed allocation also gives null.
 */
#include "core/Narrow_Copy.h"

#include <cstddef>

#include "core/Memory_Manager.h"

char* NarrowCopy(const char16_t* text)
{
    if (text == nullptr)
        return nullptr;
    size_t length = 0;
    while (text[length] != 0)
        ++length;
    char* narrow = static_cast<char*>(MemoryManager::Alloc(length + 1, __FILE__, __LINE__, false));
    if (narrow == nullptr)
        return nullptr;
    for (size_t i = 0; i < length; ++i)
        narrow[i] = static_cast<char>(text[i] & 0xFFu);
    narrow[length] = '\0';
    return narrow;
}
