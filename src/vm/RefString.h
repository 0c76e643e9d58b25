#pragma once
// Reference-counted text shared between copies of a string value.

#include <atomic>
#include <cstdint>

struct RefString {
    char* m_pString;  // zero-terminated UTF-8, owned; null for a string made from a null text
    // Atomic: references are taken without the string lock and dropped on any thread that
    // holds strings (freeing thread, extensions), so plain increments would race.
    std::atomic<int32_t> m_refCount;
    int32_t m_length;  // bytes, without the terminator
};
static_assert(sizeof(std::atomic<int32_t>) == 4, "RefString keeps its 32-bit count");

// A new record with count 1 and its own copy of text.
RefString* RefString_New(const char* text);
// A new record with count 1 holding the text of a followed by the text of b (either may be null).
RefString* RefString_Join(const RefString* a, const RefString* b);
void RefString_AddRef(RefString* s);
// Drops one reference; the last one frees the text and the record.
void RefString_Release(RefString* s);

// The process-wide string lock ("MemoryManagerMutex"), kept for callers that group string work.
void RefString_Lock();
void RefString_Unlock();
