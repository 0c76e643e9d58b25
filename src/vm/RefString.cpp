#include "vm/RefString.h"

#include "vm/RValue.h"

#include <cstring>
#include <mutex>

namespace {
std::mutex& StringLock()
{
    static std::mutex lock;
    return lock;
}
}  // namespace

RefString* RefString_New(const char* text)
{
    RefString* s = new RefString;
    s->m_pString = StringDup(text);
    s->m_refCount.store(1, std::memory_order_relaxed);
    s->m_length = text ? static_cast<int32_t>(std::strlen(text)) : 0;
    return s;
}

void RefString_AddRef(RefString* s)
{
    s->m_refCount.fetch_add(1, std::memory_order_relaxed);
}

void RefString_Release(RefString* s)
{
    if (s->m_refCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    StringFree(s->m_pString);
    s->m_pString = nullptr;
    s->m_length = 0;
    delete s;
}

void RefString_Lock() { StringLock().lock(); }
void RefString_Unlock() { StringLock().unlock(); }
