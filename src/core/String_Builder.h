#pragma once
// A growable text with printf-style appending. Its block comes from the C runtime's allocator,
// not the memory manager, so the memory manager's own reports can use it.
#include <cstddef>

struct StringBuilder
{
    char* text = nullptr; // always followed by a zero byte once anything was reserved
    size_t capacity = 0;
    size_t length = 0;
};

// Appends the formatted text; returns the whole text.
const char* StringBuilder_Printf(StringBuilder* builder, const char* format, ...)
    __attribute__((format(printf, 2, 3)));
// Makes room for n more bytes.
void StringBuilder_Reserve(StringBuilder* builder, size_t n);
// Frees the text; capacity and length become 0.
void StringBuilder_Free(StringBuilder* builder);
