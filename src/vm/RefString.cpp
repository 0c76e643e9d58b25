#include "vm/RefString.h"

#include "vm/RuntimeError.h"

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {
std::mutex& StringLock()
{
    static std::mutex lock;
    return lock;
}

// The record and its text share one block: strings are made and dropped as often as any value,
// and a second block per string doubled the allocator's share of string building. The block
// comes from the C heap: texts are mostly longer than the memory manager's cells, and its
// header and statistics cost more than they give here. A string made from a null text has none.
RefString* NewRecord(size_t length, bool hasText)
{
    const size_t bytes = sizeof(RefString) + (hasText ? length + 1 : 0);
    RefString* s = length <= size_t(INT32_MAX) ? static_cast<RefString*>(std::malloc(bytes)) : nullptr;
    if (!s) {
        // A length the record cannot hold is as impossible as a block the heap cannot give.
        RuntimeError("Memory allocation failed: Attempting to allocate %llu bytes\n", static_cast<unsigned long long>(bytes));
        s = static_cast<RefString*>(std::malloc(sizeof(RefString)));
        if (!s)
            std::abort();
        hasText = false;
        length = 0;
    }
    s->m_pString = hasText ? reinterpret_cast<char*>(s + 1) : nullptr;
    s->m_refCount = 1;
    s->m_length = static_cast<int32_t>(length);
    return s;
}
}  // namespace

RefString* RefString_New(const char* text)
{
    const size_t length = text ? std::strlen(text) : 0;
    RefString* s = NewRecord(length, text != nullptr);
    if (s->m_pString)
        std::memcpy(s->m_pString, text, length + 1);
    return s;
}

RefString* RefString_Join(const RefString* a, const RefString* b)
{
    // Sized once from the known lengths: joining in a loop is the common way scripts build text,
    // and measuring or copying the parts twice doubles its cost.
    const size_t left = a && a->m_pString ? size_t(a->m_length) : 0;
    const size_t right = b && b->m_pString ? size_t(b->m_length) : 0;
    RefString* s = NewRecord(left + right, true);
    if (!s->m_pString)
        return s;
    if (left)
        std::memcpy(s->m_pString, a->m_pString, left);
    if (right)
        std::memcpy(s->m_pString + left, b->m_pString, right);
    s->m_pString[left + right] = '\0';
    return s;
}

void RefString_Free(RefString* s)
{
    s->m_pString = nullptr;
    s->m_length = 0;
    std::free(s);
}

void RefString_Lock() { StringLock().lock(); }
void RefString_Unlock() { StringLock().unlock(); }
