/*
 * Probes forward from a key's home slot, wrapping at the end of the table. Insert lets an entry
 * far from home take the slot of one nearer home, and Find relies on that order to give up early.
 * Remove shifts entries back, so no deleted markers are left to slow later probes.
 */
#include "core/NameHashMap.h"

#include <utility>

#include "core/Hash_String.h"

namespace {

// Starts at 8, so 100 gives 128 and zero or less gives 8; a power of two lets a mask do the
// wrapping.
int RoundUpToPowerOfTwo(int n)
{
    int capacity = 8;
    while (capacity < n)
        capacity *= 2;
    return capacity;
}

} // namespace

NameHashMap::NameHashMap(int capacity)
    : m_capacity(RoundUpToPowerOfTwo(capacity)),
      m_mask(uint32_t(m_capacity - 1)),
      m_threshold(int(m_capacity * 0.6)),
      m_entries(size_t(m_capacity), Entry{0, nullptr, 0})
{
}

uint32_t NameHashMap::HashOf(const char* key)
{
    uint32_t h = Hash_String(key) & 0x7fffffffu;
    // A name hashing to 0 would look like an empty slot and could never be found again.
    return h == 0 ? 1 : h;
}

void NameHashMap::Grow()
{
    std::vector<Entry> old = std::move(m_entries);
    m_capacity *= 2;
    m_mask = uint32_t(m_capacity - 1);
    m_threshold = int(m_capacity * 0.6);
    m_entries.assign(size_t(m_capacity), Entry{0, nullptr, 0});
    // Insert counts each entry again, so the count must restart at zero.
    m_count = 0;
    for (const Entry& e : old)
        if (e.hash != 0)
            Insert(e.key, e.value);
}

void NameHashMap::Insert(const char* key, int32_t value)
{
    // Tested before the key is known to be new, so an overwrite can grow the map too. At capacity
    // 128 the threshold is 76, and the insert that finds 77 entries doubles the table.
    if (m_count > m_threshold)
        Grow();
    ++m_count;

    Entry carried{value, key, HashOf(key)};
    int slot = int(carried.hash & m_mask);
    int distance = 0;
    // After a swap the carried entry is one already in the table, so it needs no further duplicate
    // check.
    bool carryingNewKey = true;
    for (;;) {
        Entry& here = m_entries[size_t(slot)];
        if (here.hash == 0) {
            here = carried;
            return;
        }
        int own = Distance(slot, here.hash);
        if (own < distance) {
            std::swap(here, carried);
            distance = own;
            carryingNewKey = false;
        } else if (carryingNewKey && own == distance && here.hash == carried.hash &&
                   String_Equal(here.key, carried.key)) {
            // The callback runs first, while the entry still has its old key and value.
            if (m_replace != nullptr)
                m_replace(here.key, here);
            here.value = carried.value;
            here.key = carried.key;
            --m_count;
            return;
        }
        slot = int((uint32_t(slot) + 1) & m_mask);
        ++distance;
    }
}

const NameHashMap::Entry* NameHashMap::Find(const char* key) const
{
    const uint32_t hash = HashOf(key);
    int slot = int(hash & m_mask);
    for (int distance = 0; distance < m_capacity; ++distance) {
        const Entry& here = m_entries[size_t(slot)];
        if (here.hash == 0)
            return nullptr;
        if (here.hash == hash && String_Equal(here.key, key))
            return &here;
        // Insert would have put the key here, ahead of an entry nearer its home, so the key is
        // absent.
        if (distance > Distance(slot, here.hash))
            return nullptr;
        slot = int((uint32_t(slot) + 1) & m_mask);
    }
    return nullptr;
}

int32_t NameHashMap::Lookup(const char* key, int32_t notFound) const
{
    const Entry* e = Find(key);
    return e != nullptr ? e->value : notFound;
}

bool NameHashMap::Remove(const char* key)
{
    const Entry* found = Find(key);
    if (found == nullptr)
        return false;
    int slot = int(found - m_entries.data());
    for (;;) {
        const int next = int((uint32_t(slot) + 1) & m_mask);
        Entry& after = m_entries[size_t(next)];
        // An entry in its home slot must not move back, or a probe for it would start past it.
        if (after.hash == 0 || Distance(next, after.hash) == 0)
            break;
        m_entries[size_t(slot)] = after;
        slot = next;
    }
    m_entries[size_t(slot)] = Entry{0, nullptr, 0};
    --m_count;
    return true;
}

void NameHashMap::Clear()
{
    m_entries.assign(size_t(m_capacity), Entry{0, nullptr, 0});
    m_count = 0;
}
