#include "vm/RefString.h"

#include "vm/RuntimeError.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <mutex>

namespace {
std::mutex& StringLock()
{
    static std::mutex lock;
    return lock;
}

// The record and its text share one block: strings are made and dropped as often as any value,
// and a second block per string doubled the allocator's share of string building. Blocks come
// from the C heap, rounded up to a step: texts are mostly longer than the memory manager's cells,
// and its header and statistics cost more than they give here.
constexpr size_t kBlockStep = 64;

size_t BlockBytes(size_t length, bool hasText)
{
    const size_t bytes = sizeof(RefString) + (hasText ? length + 1 : 0);
    return (bytes + kBlockStep - 1) & ~(kBlockStep - 1);
}

// Blocks of dropped strings, kept by each thread for its next string of about the same size.
// Text built up a piece at a time frees a block and asks for one a little longer at every step,
// and the C heap serves blocks past its own small sizes slowly. A few per size, a few tens of
// kilobytes in all, given back when the thread ends. The sanitizer build keeps none, so that
// every string block stands alone there.
class KeptBlocks {
public:
    constexpr KeptBlocks() = default;
    KeptBlocks(const KeptBlocks&) = delete;
    KeptBlocks& operator=(const KeptBlocks&) = delete;
    ~KeptBlocks()
    {
        for (void*& head : m_pHeads) {
            while (void* p = head) {
                head = *static_cast<void**>(p);
                std::free(p);
            }
        }
        // Strings dropped by later destructors of the thread go straight back to the heap.
        m_Closed = true;
    }

    void* Take(size_t bytes)
    {
        if (bytes <= kLargest) {
            void*& head = m_pHeads[bytes / kBlockStep - 1];
            if (void* p = head) {
                head = *static_cast<void**>(p);
                --m_Counts[bytes / kBlockStep - 1];
                m_Bytes -= bytes;
                return p;
            }
        }
        return std::malloc(bytes);
    }

    void Give(void* p, size_t bytes)
    {
        const size_t index = bytes / kBlockStep - 1;
        if (kKeepNone || m_Closed || bytes > kLargest || m_Counts[index] >= kPerSize || m_Bytes + bytes > kMostBytes) {
            std::free(p);
            return;
        }
        *static_cast<void**>(p) = m_pHeads[index];
        m_pHeads[index] = p;
        ++m_Counts[index];
        m_Bytes += bytes;
    }

private:
    static constexpr size_t kLargest = 4096;
    static constexpr size_t kSizes = kLargest / kBlockStep;
    static constexpr uint8_t kPerSize = 4;
    static constexpr size_t kMostBytes = 64 * 1024;
#ifdef RUNNER_MM_LARGE_ONLY
    static constexpr bool kKeepNone = true;
#else
    static constexpr bool kKeepNone = false;
#endif

    void* m_pHeads[kSizes] = {};
    uint8_t m_Counts[kSizes] = {};
    size_t m_Bytes = 0;
    bool m_Closed = false;
};

thread_local KeptBlocks t_KeptBlocks;

// A string made from a null text has none. The count is 1.
RefString* NewRecord(size_t length, bool hasText)
{
    RefString* s = length <= size_t(INT32_MAX) ? static_cast<RefString*>(t_KeptBlocks.Take(BlockBytes(length, hasText))) : nullptr;
    if (!s) {
        // A length the record cannot hold is as impossible as a block the heap cannot give.
        RuntimeError("Memory allocation failed: Attempting to allocate %llu bytes\n",
                     static_cast<unsigned long long>(sizeof(RefString) + length + 1));
        s = static_cast<RefString*>(t_KeptBlocks.Take(BlockBytes(0, false)));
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

RefString* RefString_NewBytes(const char* text, size_t length)
{
    RefString* s = NewRecord(length, true);
    if (s->m_pString) {
        if (length)
            std::memcpy(s->m_pString, text, length);
        s->m_pString[s->m_length] = '\0';
    }
    return s;
}

RefString* RefString_Char(unsigned char code)
{
    // Made once each and never freed: the table keeps a reference of its own.
    static RefString* s_chars[128] = {};
    RefString*& s = s_chars[code & 127];
    if (!s)
        s = RefString_NewBytes(reinterpret_cast<const char*>(&code), 1);
    RefString_AddRef(s);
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

// The block grows to at least twice its size: text built up a piece at a time (u += "x") is then
// copied a bounded number of times in all, where a new record per step copies it every time. The
// heap's own measure of the block is its room, whatever size it was asked for; a grown block
// kept for reuse serves a request of its length's size.
RefString* RefString_Append(RefString* s, const char* text, size_t length)
{
    const size_t old = size_t(s->m_length);
    const size_t total = old + length;
    if (total > size_t(INT32_MAX)) {
        RuntimeError("Memory allocation failed: Attempting to allocate %llu bytes\n",
                     static_cast<unsigned long long>(sizeof(RefString) + total + 1));
        return s;
    }
    const size_t need = sizeof(RefString) + total + 1;
    const size_t room = malloc_usable_size(s);
    if (need > room) {
        const bool own = text == s->m_pString;
        const size_t want = (std::max(need, 2 * room) + kBlockStep - 1) & ~(kBlockStep - 1);
        auto* grown = static_cast<RefString*>(std::realloc(s, want));
        if (!grown) {
            RuntimeError("Memory allocation failed: Attempting to allocate %llu bytes\n",
                         static_cast<unsigned long long>(want));
            return s;
        }
        s = grown;
        s->m_pString = reinterpret_cast<char*>(s + 1);
        if (own)
            text = s->m_pString;
    }
    if (length)
        std::memcpy(s->m_pString + old, text, length);
    s->m_length = int32_t(total);
    s->m_pString[total] = '\0';
    return s;
}

void RefString_Free(RefString* s)
{
    const size_t bytes = BlockBytes(size_t(s->m_length), s->m_pString != nullptr);
    s->m_pString = nullptr;
    s->m_length = 0;
    t_KeptBlocks.Give(s, bytes);
}

void RefString_Lock() { StringLock().lock(); }
void RefString_Unlock() { StringLock().unlock(); }
