#pragma once
// Reference-counted text shared between copies of a string value.

#include <cstddef>
#include <cstdint>

// The count is a plain integer: script values, and so the references they hold, belong to the
// main thread. The one other thread that meets them, the collector's freeing thread, hands every
// string value of a dead object back to the main thread (RValue_ReleaseIsMainThreadOnly) instead
// of releasing it, and the main thread applies those releases only after waiting for the thread's
// pass. Code that makes strings on another thread (a request thread filling a result map) makes
// records of its own and passes them over under a lock, whose ordering covers the count; it never
// copies or releases a record that main-thread values also hold. A locked count costs a fifth of
// the time of string building, and would make none of those hand-overs any safer.
struct RefString {
    char* m_pString;  // zero-terminated UTF-8, owned; null for a string made from a null text
    int32_t m_refCount;
    int32_t m_length;  // bytes, without the terminator
};
static_assert(sizeof(RefString) == 16 && offsetof(RefString, m_refCount) == 8 && offsetof(RefString, m_length) == 12,
              "RefString layout is shared with native extensions");

// A new record with count 1 and its own copy of text.
RefString* RefString_New(const char* text);
// The same for length bytes of text, which need no terminator (and should hold no zero byte).
RefString* RefString_NewBytes(const char* text, size_t length);
// A new record with count 1 holding the text of a followed by the text of b (either may be null).
RefString* RefString_Join(const RefString* a, const RefString* b);
// Appends length bytes of text to s, a record only its caller holds (count 1) whose text lies in
// its own block; text may be s's own. Returns the record, which may have moved.
RefString* RefString_Append(RefString* s, const char* text, size_t length);
// Whether RefString_Append may grow s: nothing else holds it and its text lies in its block.
inline bool RefString_CanAppend(const RefString* s)
{
    return s && s->m_refCount == 1 && s->m_pString == reinterpret_cast<const char*>(s + 1);
}
// Whether s's text is known to be plain ASCII with no zero byte, so that its characters are its
// bytes: a text joined or appended from such parts is. Unknown is not the same as not.
bool RefString_IsAscii(const RefString* s);
// A record of the one-character text of an ASCII code (below 128), shared by every value that
// holds it: the caller gets one reference. Built-ins that give single characters give these, so
// a loop over characters makes no string blocks; a shared record never has a count of 1, so
// nothing appends to it in place.
RefString* RefString_Char(unsigned char code);
// Frees a record whose last reference is gone (text and record are one block).
void RefString_Free(RefString* s);
inline void RefString_AddRef(RefString* s) { ++s->m_refCount; }
// Drops one reference; the last one frees the text and the record.
inline void RefString_Release(RefString* s)
{
    if (--s->m_refCount == 0)
        RefString_Free(s);
}
// Lets go of n of the references held on s at once.
inline void RefString_ReleaseMany(RefString* s, int32_t n)
{
    if ((s->m_refCount -= n) == 0)
        RefString_Free(s);
}

// The process-wide string lock ("MemoryManagerMutex"), kept for callers that group string work.
void RefString_Lock();
void RefString_Unlock();
