#pragma once

#include <cstdint>
#include <vector>

// String-keyed open-addressing map with Robin-Hood displacement, the runtime's name table.
// The map never copies or frees its keys: callers keep the key texts alive as long as the map.
class NameHashMap {
public:
    struct Entry {
        int32_t value;
        const char* key;
        uint32_t hash; // 0 marks an empty entry
    };
    using ReplaceCallback = void (*)(const char* key, Entry& old);

    explicit NameHashMap(int capacity = 128);

    // Adds key -> value; a key already present is overwritten (after the replace callback).
    void Insert(const char* key, int32_t value);

    // The entry of an equal key, or null.
    const Entry* Find(const char* key) const;
    // The value of an equal key, or notFound.
    int32_t Lookup(const char* key, int32_t notFound = -1) const;
    // Removes the entry of an equal key, shifting the displaced entries after it back one place;
    // false when there is none.
    bool Remove(const char* key);
    // Forgets every entry, keeping the capacity.
    void Clear();

    void SetReplaceCallback(ReplaceCallback callback) { m_replace = callback; }
    int Capacity() const { return m_capacity; }
    int Count() const { return m_count; }

    // Visits every live entry in slot order.
    template <class Visit> void ForEach(Visit visit) const
    {
        for (const Entry& e : m_entries)
            if (e.hash != 0)
                visit(e);
    }

    // Hash_String of the key with the top bit cleared; never 0, which marks empty slots.
    static uint32_t HashOf(const char* key);

private:
    int Distance(int slot, uint32_t hash) const { return (m_capacity + slot - int(hash & m_mask)) & m_mask; }
    void Grow();

    int m_capacity;
    int m_count = 0;
    uint32_t m_mask;
    int m_threshold;
    std::vector<Entry> m_entries;
    ReplaceCallback m_replace = nullptr;
};
