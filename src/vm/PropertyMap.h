#pragma once
// Open-addressing hash map with Robin-Hood displacement and backward-shift removal. Keyed by
// variable id it is every object's property map; keyed by object address it is the object
// container's member set and the collector's remembered sets.

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>

class ZqObjectBase;
struct RValue;

// Moves on whenever a property map loses or replaces a value (and whenever an object is made, so
// a new object at a freed one's address is never taken for it): a member cell remembered along
// with the count it had then is still that member's cell while the count is unchanged.
extern std::atomic<uint64_t> g_PropertyCellEpoch;
inline void PropertyCell_Invalidate() { g_PropertyCellEpoch.fetch_add(1, std::memory_order_relaxed); }

// Hash 0 marks an empty entry, so a key whose formula gives 0 is moved to 1; otherwise it
// could be inserted but never found again.
inline uint32_t PropertyMap_HashKey(int32_t key)
{
    uint32_t h = (1u - static_cast<uint32_t>(key) * 0x61C8864Fu) & 0x7FFFFFFFu;
    return h != 0 ? h : 1u;
}
inline uint32_t PropertyMap_HashObject(ZqObjectBase* p)
{
    uint32_t h = static_cast<uint32_t>((reinterpret_cast<uintptr_t>(p) >> 6) * 7 + 1) & 0x7FFFFFFFu;
    return h != 0 ? h : 1u;
}

// Invalidates: a map whose values may be remembered by address (property cells) announces each
// value it drops or replaces.
template <typename K, typename V, uint32_t (*HashFn)(K), bool Invalidates = false>
struct RobinHoodMap {
    struct Element {
        V value;
        K key;
        uint32_t hash;  // 0: empty
    };
    using ReplaceFn = void (*)(K key, V value);

    int32_t m_capacity = 0;
    int32_t m_count = 0;
    int32_t m_mask = 0;
    int32_t m_growThreshold = 0;
    Element* m_elements = nullptr;
    ReplaceFn m_onReplace = nullptr;

    explicit RobinHoodMap(int32_t capacity = 8) { Allocate(capacity); }
    ~RobinHoodMap() { std::free(m_elements); }
    RobinHoodMap(const RobinHoodMap&) = delete;
    RobinHoodMap& operator=(const RobinHoodMap&) = delete;

    int32_t ProbeDistance(int32_t index, uint32_t hash) const
    {
        return (m_capacity + index - static_cast<int32_t>(hash & static_cast<uint32_t>(m_mask))) & m_mask;
    }

    Element* FindElement(K key) const
    {
        uint32_t hash = HashFn(key);
        int32_t index = static_cast<int32_t>(hash & static_cast<uint32_t>(m_mask));
        for (int32_t dist = 0;; ++dist) {
            Element& e = m_elements[index];
            if (e.hash == 0 || dist > ProbeDistance(index, e.hash))
                return nullptr;
            if (e.hash == hash && e.key == key)
                return &e;
            index = (index + 1) & m_mask;
        }
    }

    V* Find(K key) const
    {
        Element* e = FindElement(key);
        return e ? &e->value : nullptr;
    }

    void Insert(K key, V value)
    {
        if (m_count > m_growThreshold)
            Grow();
        ++m_count;
        if (Place(Element{value, key, HashFn(key)}))
            --m_count;
    }

    bool Remove(K key)
    {
        Element* found = FindElement(key);
        if (!found)
            return false;
        if constexpr (Invalidates)
            PropertyCell_Invalidate();
        if (m_onReplace)
            m_onReplace(found->key, found->value);
        int32_t index = static_cast<int32_t>(found - m_elements);
        for (;;) {
            int32_t next = (index + 1) & m_mask;
            Element& n = m_elements[next];
            if (n.hash == 0 || ProbeDistance(next, n.hash) == 0)
                break;
            m_elements[index] = n;
            index = next;
        }
        std::memset(&m_elements[index], 0, sizeof(Element));
        --m_count;
        return true;
    }

    // The next used entry at or after *pos in entry order, advancing *pos past it; null at the end.
    Element* Next(int32_t* pos) const
    {
        while (*pos < m_capacity) {
            Element* e = &m_elements[(*pos)++];
            if (e->hash != 0)
                return e;
        }
        return nullptr;
    }

    // Exchanges the two maps' storage, leaving every entry where it is.
    void Swap(RobinHoodMap& other)
    {
        std::swap(m_capacity, other.m_capacity);
        std::swap(m_count, other.m_count);
        std::swap(m_mask, other.m_mask);
        std::swap(m_growThreshold, other.m_growThreshold);
        std::swap(m_elements, other.m_elements);
        std::swap(m_onReplace, other.m_onReplace);
    }

    // Drops every entry (through the replace callback) and keeps the capacity.
    void Clear()
    {
        if constexpr (Invalidates)
            PropertyCell_Invalidate();
        // Without a callback the entries are not read at all: a large set's array is only written.
        if (m_onReplace) {
            for (int32_t i = 0; i < m_capacity; ++i) {
                if (m_elements[i].hash != 0)
                    m_onReplace(m_elements[i].key, m_elements[i].value);
            }
        }
        std::memset(m_elements, 0, sizeof(Element) * static_cast<size_t>(m_capacity));
        m_count = 0;
    }

    // Rebuilds at capacity (a power of two not below what the entries need).
    void Rehash(int32_t capacity)
    {
        Element* old = m_elements;
        int32_t oldCapacity = m_capacity;
        int32_t count = m_count;
        Allocate(capacity);
        for (int32_t i = 0; i < oldCapacity; ++i) {
            if (old[i].hash != 0)
                Place(old[i]);
        }
        m_count = count;
        std::free(old);
    }

    // Empty storage for capacity entries whose memory is left as it comes: the caller clears
    // every entry (a piece at a time, so that a large table costs no single long pause) before
    // the table is used.
    void ReallocateUncleared(int32_t capacity)
    {
        std::free(m_elements);
        SetStorage(static_cast<Element*>(std::malloc(sizeof(Element) * static_cast<size_t>(capacity))), capacity);
    }

private:
    void Allocate(int32_t capacity)
    {
        SetStorage(static_cast<Element*>(std::calloc(static_cast<size_t>(capacity), sizeof(Element))), capacity);
    }

    void SetStorage(Element* elements, int32_t capacity)
    {
        m_capacity = capacity;
        m_mask = capacity - 1;
        m_growThreshold = static_cast<int32_t>(static_cast<double>(capacity) * 0.6);
        m_elements = elements;
        m_count = 0;
    }

    // Robin-Hood placement: a resident nearer its home than the carried entry gives up its
    // place and is carried on. True when an entry with the same key was overwritten instead.
    bool Place(Element carried)
    {
        int32_t index = static_cast<int32_t>(carried.hash & static_cast<uint32_t>(m_mask));
        for (int32_t dist = 0;; ++dist) {
            Element& e = m_elements[index];
            if (e.hash == 0) {
                e = carried;
                return false;
            }
            if (e.hash == carried.hash && e.key == carried.key) {
                if constexpr (Invalidates)
                    PropertyCell_Invalidate();
                if (m_onReplace)
                    m_onReplace(e.key, e.value);
                e.value = carried.value;
                return true;
            }
            int32_t residentDist = ProbeDistance(index, e.hash);
            if (residentDist < dist) {
                Element displaced = e;
                e = carried;
                carried = displaced;
                dist = residentDist;
            }
            index = (index + 1) & m_mask;
        }
    }

    void Grow() { Rehash(m_capacity * 2); }
};

// Variable id to separately allocated value cell (cells keep their address while the map grows).
using PropertyMap = RobinHoodMap<int32_t, RValue*, PropertyMap_HashKey, true>;
// Object address to object: container members and remembered sets.
using ObjectSet = RobinHoodMap<ZqObjectBase*, ZqObjectBase*, PropertyMap_HashObject>;
