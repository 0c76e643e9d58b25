#include "vm/RefString.h"

#include "core/Memory_Bucket.h"
#include "core/Memory_Manager.h"
#include "vm/RuntimeError.h"

#include <algorithm>
#include <bit>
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
// and a second block per string doubled the allocator's share of string building. Blocks come
// from the memory manager: short texts are cells of its pools, served by the thread's own cell
// cache without a lock, and texts of a quarter megabyte and more get pages of their own, kept
// when freed, so that a text of megabytes made again lands on pages the process has already
// faulted in. Blocks past the cells are rounded up to a step, and a cell-sized block is asked for
// at its cell's size: a block's room is then at least what its length alone says.
constexpr size_t kBlockStep = 64;
constexpr size_t kLargestCell = CMemoryPools::kLargestCell;

// Past the terminator a text's block holds one byte more, saying what is known of the text:
// texts are joined far more often than measured, and a text of megabytes built by joining
// short ones need not be read again to count its characters when every part was plain ASCII.
constexpr char kNotKnown = 0;
constexpr char kAscii = 1;
constexpr char kNotAscii = 2;
constexpr char kKnownMask = 3;
// In the same byte: the record is in its thread's table of shared texts (see SharedTexts).
constexpr char kShared = 4;
// Parts of unknown make up to this long are read to learn whether they are plain ASCII; longer
// ones leave the whole unknown rather than be read twice.
constexpr size_t kLongestRead = 64;

size_t BlockBytes(size_t length, bool hasText)
{
    const size_t bytes = sizeof(RefString) + (hasText ? length + 2 : 0);
    if (bytes <= kLargestCell)
        return std::bit_ceil(bytes);
    return (bytes + kBlockStep - 1) & ~(kBlockStep - 1);
}

// Blocks of dropped strings past the cell sizes, kept by each thread for its next string of about
// the same size. Text built up a piece at a time frees a block and asks for one a little longer
// at every step, and the heap serves blocks past the cells slowly. A few per size, a few tens of
// kilobytes in all, given back to the memory manager when the thread ends; a block freed on
// another thread is kept there. The sanitizer build keeps none, so that every string block stands
// alone there.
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
                MM_FREE(p);
            }
        }
        // Strings dropped by later destructors of the thread go straight back to the manager.
        m_Closed = true;
    }

    void* Take(size_t bytes)
    {
        if (IsKept(bytes)) {
            void*& head = m_pHeads[IndexOf(bytes)];
            if (void* p = head) {
                head = *static_cast<void**>(p);
                --m_Counts[IndexOf(bytes)];
                m_Bytes -= bytes;
                return p;
            }
        }
        return MM_ALLOC(bytes, false);
    }

    void Give(void* p, size_t bytes)
    {
        if (kKeepNone || m_Closed || !IsKept(bytes) || m_Counts[IndexOf(bytes)] >= kPerSize || m_Bytes + bytes > kMostBytes) {
            MM_FREE(p);
            return;
        }
        const size_t index = IndexOf(bytes);
        *static_cast<void**>(p) = m_pHeads[index];
        m_pHeads[index] = p;
        ++m_Counts[index];
        m_Bytes += bytes;
    }

private:
    static constexpr size_t kLargest = 4096;
    static constexpr size_t kSizes = (kLargest - kLargestCell) / kBlockStep;
    static constexpr uint8_t kPerSize = 4;
    static constexpr size_t kMostBytes = 64 * 1024;
#ifdef RUNNER_MM_LARGE_ONLY
    static constexpr bool kKeepNone = true;
#else
    static constexpr bool kKeepNone = false;
#endif

    static bool IsKept(size_t bytes) { return bytes > kLargestCell && bytes <= kLargest; }
    static size_t IndexOf(size_t bytes) { return (bytes - kLargestCell) / kBlockStep - 1; }

    void* m_pHeads[kSizes] = {};
    uint8_t m_Counts[kSizes] = {};
    size_t m_Bytes = 0;
    bool m_Closed = false;
};

thread_local KeptBlocks t_KeptBlocks;

char* KnownOf(const RefString* s) { return s->m_pString + s->m_length + 1; }
char Known(const RefString* s) { return static_cast<char>(*KnownOf(s) & kKnownMask); }

// Short texts made by joining are shared while they live: a join whose text an earlier join left
// in a live record takes a reference to that record instead of a new block. Scripts join the same
// short texts over and over (a label and a number, pieces of a name, a text doubled), and a
// block per join made each of them memory the system had to provide afresh, since records are
// let go only when their last holder is (arrays only by the collector, after the frame). The
// table holds no reference: a record leaves it when it is freed, or when its only holder appends
// to it in place. Strings belong to one thread at a time (their counts are plain), so each
// thread has a table of its own. Texts are hashed from a copy padded with zeros to whole words.
constexpr size_t kLongestShared = 40;
constexpr size_t kSharedWords = (kLongestShared + 7) / 8;

struct PaddedText {
    uint64_t words[kSharedWords] = {};
    char* Bytes() { return reinterpret_cast<char*>(words); }
};

uint64_t HashOf(const PaddedText& text, size_t length)
{
    uint64_t h = 0x9e3779b97f4a7c15u ^ length;
    for (size_t i = 0; i < (length + 7) / 8; ++i)
        h = (h ^ text.words[i]) * 0xff51afd7ed558ccdu;
    return h ^ (h >> 32);
}

class SharedTexts {
public:
    constexpr SharedTexts() = default;
    SharedTexts(const SharedTexts&) = delete;
    SharedTexts& operator=(const SharedTexts&) = delete;
    ~SharedTexts()
    {
        // Records freed by later destructors of the thread find the table closed.
        std::free(m_pSlots);
        m_pSlots = nullptr;
        m_Capacity = 0;
        m_Used = 0;
        m_Live = 0;
        m_Closed = true;
    }

    RefString* Find(const PaddedText& text, size_t length, uint64_t hash) const
    {
        if (m_Live == 0)
            return nullptr;
        for (size_t i = hash & (m_Capacity - 1);; i = (i + 1) & (m_Capacity - 1)) {
            RefString* s = m_pSlots[i];
            if (s == nullptr)
                return nullptr;
            if (s != Tombstone() && size_t(s->m_length) == length && std::memcmp(s->m_pString, text.words, length) == 0)
                return s;
        }
    }

    // False when the table cannot take it (closed, or no room to grow into).
    bool Add(RefString* s, uint64_t hash)
    {
        if (m_Closed || ((m_Used + 1) * 4 > m_Capacity * 3 && !Rebuild()))
            return false;
        size_t i = hash & (m_Capacity - 1);
        while (m_pSlots[i] != nullptr && m_pSlots[i] != Tombstone())
            i = (i + 1) & (m_Capacity - 1);
        m_Used += m_pSlots[i] == nullptr ? 1 : 0;
        m_pSlots[i] = s;
        ++m_Live;
        return true;
    }

    void Remove(const RefString* s)
    {
        if (m_Live == 0)
            return;
        const size_t length = size_t(s->m_length);
        PaddedText text;
        std::memcpy(text.words, s->m_pString, length);
        for (size_t i = HashOf(text, length) & (m_Capacity - 1);; i = (i + 1) & (m_Capacity - 1)) {
            if (m_pSlots[i] == nullptr)
                return;
            if (m_pSlots[i] == s) {
                m_pSlots[i] = Tombstone();
                --m_Live;
                return;
            }
        }
    }

private:
    static RefString* Tombstone() { return reinterpret_cast<RefString*>(uintptr_t{1}); }

    // Twice the room the live records need, without the tombstones.
    bool Rebuild()
    {
        size_t capacity = 16;
        while (capacity < (m_Live + 1) * 4)
            capacity *= 2;
        auto** slots = static_cast<RefString**>(std::calloc(capacity, sizeof(RefString*)));
        if (slots == nullptr)
            return false;
        for (size_t k = 0; k < m_Capacity; ++k) {
            RefString* s = m_pSlots[k];
            if (s == nullptr || s == Tombstone())
                continue;
            PaddedText text;
            std::memcpy(text.words, s->m_pString, size_t(s->m_length));
            size_t i = HashOf(text, size_t(s->m_length)) & (capacity - 1);
            while (slots[i] != nullptr)
                i = (i + 1) & (capacity - 1);
            slots[i] = s;
        }
        std::free(m_pSlots);
        m_pSlots = slots;
        m_Capacity = capacity;
        m_Used = m_Live;
        return true;
    }

    RefString** m_pSlots = nullptr;
    size_t m_Capacity = 0;
    size_t m_Used = 0; // live records and tombstones
    size_t m_Live = 0;
    bool m_Closed = false;
};

thread_local SharedTexts t_SharedTexts;

// Takes s out of the shared texts when it is there: it is about to be freed or changed.
void Unshare(RefString* s)
{
    if (s->m_pString == reinterpret_cast<const char*>(s + 1) && size_t(s->m_length) <= kLongestShared &&
        (*KnownOf(s) & kShared)) {
        t_SharedTexts.Remove(s);
        *KnownOf(s) = Known(s);
    }
}

// Whether every byte of text is plain ASCII (and none is zero, which ends a text's characters).
inline bool IsAscii(const char* text, size_t length)
{
    if (length == 1)
        return static_cast<unsigned char>(text[0] - 1) < 0x7f;
    unsigned char least = 0xff, high = 0;
    for (size_t i = 0; i < length; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        least = std::min(least, c);
        high |= c;
    }
    return length == 0 || (least != 0 && high < 0x80);
}

// Whether s is plain ASCII, reading a short text of unknown make once and noting what it found.
// A text lying outside its record's block (none the runner makes) is taken as unknown.
bool PartIsAscii(const RefString* s)
{
    if (!s || !s->m_pString || s->m_length == 0)
        return true;
    if (s->m_pString != reinterpret_cast<const char*>(s + 1))
        return false;
    char* known = KnownOf(s);
    if (Known(s) == kNotKnown && size_t(s->m_length) <= kLongestRead)
        *known = static_cast<char>((*known & kShared) | (IsAscii(s->m_pString, size_t(s->m_length)) ? kAscii : kNotAscii));
    return Known(s) == kAscii;
}

// A string made from a null text has none. The count is 1; nothing is known of the text.
RefString* NewRecord(size_t length, bool hasText)
{
    RefString* s = length <= size_t(INT32_MAX) ? static_cast<RefString*>(t_KeptBlocks.Take(BlockBytes(length, hasText))) : nullptr;
    if (!s) {
        // A length the record cannot hold is as impossible as a block the manager cannot give.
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
    if (hasText)
        *KnownOf(s) = kNotKnown;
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

namespace {

// A join of at most kLongestShared bytes: the shared record of its text, or a new one shared.
RefString* JoinShort(const RefString* a, size_t left, const RefString* b, size_t right)
{
    PaddedText text;
    if (left)
        std::memcpy(text.Bytes(), a->m_pString, left);
    if (right)
        std::memcpy(text.Bytes() + left, b->m_pString, right);
    const size_t length = left + right;
    const uint64_t hash = HashOf(text, length);
    if (RefString* shared = t_SharedTexts.Find(text, length, hash)) {
        RefString_AddRef(shared);
        return shared;
    }
    RefString* s = NewRecord(length, true);
    if (!s->m_pString)
        return s;
    std::memcpy(s->m_pString, text.Bytes(), length);
    s->m_pString[length] = '\0';
    char known = PartIsAscii(a) && PartIsAscii(b) ? kAscii : kNotKnown;
    if (t_SharedTexts.Add(s, hash))
        known = static_cast<char>(known | kShared);
    *KnownOf(s) = known;
    return s;
}

} // namespace

RefString* RefString_Join(const RefString* a, const RefString* b)
{
    // Sized once from the known lengths: joining in a loop is the common way scripts build text,
    // and measuring or copying the parts twice doubles its cost.
    const size_t left = a && a->m_pString ? size_t(a->m_length) : 0;
    const size_t right = b && b->m_pString ? size_t(b->m_length) : 0;
    if (left + right <= kLongestShared && left + right > 0)
        return JoinShort(a, left, b, right);
    RefString* s = NewRecord(left + right, true);
    if (!s->m_pString)
        return s;
    if (left)
        std::memcpy(s->m_pString, a->m_pString, left);
    if (right)
        std::memcpy(s->m_pString + left, b->m_pString, right);
    s->m_pString[left + right] = '\0';
    if (PartIsAscii(a) && PartIsAscii(b))
        *KnownOf(s) = kAscii;
    return s;
}

// The block grows to at least twice its room: text built up a piece at a time (u += "x") is then
// copied a bounded number of times in all, where a new record per step copies it every time. The
// manager's measure of the block is its room, asked for only when the length alone does not show
// that the text fits; a grown block kept for reuse serves a request of its length's size.
RefString* RefString_Append(RefString* s, const char* text, size_t length)
{
    const size_t old = size_t(s->m_length);
    const size_t total = old + length;
    if (total > size_t(INT32_MAX)) {
        RuntimeError("Memory allocation failed: Attempting to allocate %llu bytes\n",
                     static_cast<unsigned long long>(sizeof(RefString) + total + 1));
        return s;
    }
    // Changed in place, it no longer holds the text it is shared under.
    Unshare(s);
    // Read before the text can move: text may be s's own. Known ASCII is the common case.
    const bool ascii = (Known(s) == kAscii || PartIsAscii(s)) && length <= kLongestRead && IsAscii(text, length);
    const size_t need = BlockBytes(total, true);
    if (need > BlockBytes(old, true)) {
        const size_t room = MemoryManager::BlockSize(s);
        if (need > room) {
            const bool own = text == s->m_pString;
            const size_t want = std::max(need, (2 * room + kBlockStep - 1) & ~(kBlockStep - 1));
            auto* grown = static_cast<RefString*>(MM_RESIZE(s, want));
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
    }
    if (length)
        std::memcpy(s->m_pString + old, text, length);
    s->m_length = int32_t(total);
    s->m_pString[total] = '\0';
    *KnownOf(s) = ascii ? kAscii : kNotKnown;
    return s;
}

bool RefString_IsAscii(const RefString* s)
{
    return s->m_pString == reinterpret_cast<const char*>(s + 1) && Known(s) == kAscii;
}

void RefString_Free(RefString* s)
{
    Unshare(s);
    const size_t bytes = BlockBytes(size_t(s->m_length), s->m_pString != nullptr);
    s->m_pString = nullptr;
    s->m_length = 0;
    t_KeptBlocks.Give(s, bytes);
}

void RefString_Lock() { StringLock().lock(); }
void RefString_Unlock() { StringLock().unlock(); }
