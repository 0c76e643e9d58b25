#include "vm/RefString.h"

#include "vm/RValue.h"

#include <cstdlib>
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
    s->m_refCount = 1;
    s->m_length = text ? static_cast<int32_t>(std::strlen(text)) : 0;
    return s;
}

RefString* RefString_Join(const RefString* a, const RefString* b)
{
    // One block sized from the known lengths: joining in a loop is the common way scripts build
    // text, and measuring or copying the parts twice doubles its cost.
    const size_t left = a && a->m_pString ? size_t(a->m_length) : 0;
    const size_t right = b && b->m_pString ? size_t(b->m_length) : 0;
    char* text = static_cast<char*>(std::malloc(left + right + 1));
    if (left)
        std::memcpy(text, a->m_pString, left);
    if (right)
        std::memcpy(text + left, b->m_pString, right);
    text[left + right] = '\0';
    RefString* s = new RefString;
    s->m_pString = text;
    s->m_refCount = 1;
    s->m_length = static_cast<int32_t>(left + right);
    return s;
}

void RefString_AddRef(RefString* s)
{
    ++s->m_refCount;
}

void RefString_Release(RefString* s)
{
    if (--s->m_refCount != 0)
        return;
    StringFree(s->m_pString);
    s->m_pString = nullptr;
    s->m_length = 0;
    delete s;
}

void RefString_Lock() { StringLock().lock(); }
void RefString_Unlock() { StringLock().unlock(); }
