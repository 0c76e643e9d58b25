#pragma once
// Marking an object waits on a chain of loads: its header, its property map, the map's entries,
// then the value cells they point to; queueing an object reads its header. Taken one object after
// another, each link is a cache miss in turn. While the mark queue drains, the objects that
// marking finds wait here before they are queued: as more objects are marked, each waiting object
// moves one link further along its chain by a prefetch, every STAGE marks, so that when it is
// queued and then marked the loads it needs are in the cache, and the misses of many objects
// overlap instead of following one another.
//
// Whatever waits here is not yet on the mark queue: the collector empties the pipeline before a
// step ends.

#include "vm/GC_Object.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

// Property-map entries looked ahead at: a small struct's map (up to ten members in sixteen
// entries, four cache lines) is fetched whole; the rest of a larger map is batched by marking.
constexpr int32_t GC_MAP_ENTRIES_AHEAD = 16;

// Asks for the cache lines of the first GC_MAP_ENTRIES_AHEAD entries of map.
inline void GC_PrefetchMapEntries(const PropertyMap* map)
{
    constexpr int32_t PER_LINE = static_cast<int32_t>(64 / sizeof(PropertyMap::Element));
    const char* entries = reinterpret_cast<const char*>(map->m_elements);
    int32_t n = std::min(map->m_capacity, GC_MAP_ENTRIES_AHEAD);
    for (int32_t i = 0; i < n; i += PER_LINE)
        __builtin_prefetch(entries + static_cast<ptrdiff_t>(i) * static_cast<ptrdiff_t>(sizeof(PropertyMap::Element)));
}

// Asks for the value cells of the used entries among the first GC_MAP_ENTRIES_AHEAD of map.
inline void GC_PrefetchMapCells(const PropertyMap* map)
{
    int32_t n = std::min(map->m_capacity, GC_MAP_ENTRIES_AHEAD);
    for (int32_t i = 0; i < n; ++i) {
        if (map->m_elements[i].hash != 0)
            __builtin_prefetch(map->m_elements[i].value);
    }
}

class GCMarkPipeline {
public:
    // Marks between the links: the header is asked for when an object is found, its map STAGE
    // marks later, the map's entries after 2 STAGE, the value cells after 3 STAGE, and it is
    // queued after 4 STAGE.
    static constexpr uint32_t STAGE = 4;

    bool Empty() const { return m_items.empty(); }

    // An object found by marking (its header asked for already).
    void Add(ZqObjectBase* obj) { m_items.push_back(obj); }

    // After each object marked: every waiting object takes its next step; those old enough go to
    // queue(obj).
    template <typename Queue>
    void Advance(Queue&& queue)
    {
        m_cut[m_marks % RING] = m_dropped + m_items.size();
        ++m_marks;
        PrefetchMaps(Limit(STAGE));
        PrefetchEntries(Limit(2 * STAGE));
        PrefetchCells(Limit(3 * STAGE));
        QueueUpTo(Limit(4 * STAGE), queue);
    }

    // Queues everything waiting.
    template <typename Queue>
    void Flush(Queue&& queue)
    {
        QueueUpTo(m_items.size(), queue);
    }

    // When the queue has run dry: queues the waiting objects that have come furthest along their
    // chains (all of them when none has yet taken a step), so that what is marked next is what
    // was fetched longest ago, while the others go on taking their steps.
    template <typename Queue>
    void QueueFurthest(Queue&& queue)
    {
        for (size_t limit : {m_cells, m_entries, m_maps}) {
            if (limit > m_queued) {
                QueueUpTo(limit, queue);
                return;
            }
        }
        QueueUpTo(m_items.size(), queue);
    }

private:
    static constexpr uint32_t RING = 32;  // a power of two above 4 STAGE
    static_assert(RING > 4 * STAGE && (RING & (RING - 1)) == 0);

    // How many of the objects in the list had been found when the mark `age` marks before the
    // last one ended.
    size_t Limit(uint32_t age) const
    {
        size_t found = m_marks > age ? m_cut[(m_marks - 1 - age) % RING] : 0;
        return found > m_dropped ? found - m_dropped : 0;
    }

    void PrefetchMaps(size_t limit)
    {
        for (; m_maps < limit; ++m_maps) {
            ZqObjectBase*& obj = m_items[m_maps];
            // What queueing would turn away now it turns away later too: marks and queue flags
            // are not taken back while the queue drains, nor is a generation lowered.
            if ((obj->m_flags & OBJ_IN_MARK_QUEUE) || obj->m_markEpoch == g_GCEpoch ||
                obj->m_generation > g_GCCollectedGeneration) {
                obj = nullptr;
                continue;
            }
            if (obj->m_properties)
                __builtin_prefetch(obj->m_properties);
        }
    }

    void PrefetchEntries(size_t limit)
    {
        for (; m_entries < limit; ++m_entries) {
            const ZqObjectBase* obj = m_items[m_entries];
            if (obj && obj->m_properties)
                GC_PrefetchMapEntries(obj->m_properties);
        }
    }

    void PrefetchCells(size_t limit)
    {
        for (; m_cells < limit; ++m_cells) {
            const ZqObjectBase* obj = m_items[m_cells];
            if (obj && obj->m_properties)
                GC_PrefetchMapCells(obj->m_properties);
        }
    }

    template <typename Queue>
    void QueueUpTo(size_t limit, Queue& queue)
    {
        for (; m_queued < limit; ++m_queued) {
            if (ZqObjectBase* obj = m_items[m_queued])
                queue(obj);
        }
        if (m_queued < m_items.size())
            return;
        // All queued: the list starts again at its beginning.
        m_dropped += m_items.size();
        m_items.clear();
        m_maps = m_entries = m_cells = m_queued = 0;
    }

    std::vector<ZqObjectBase*> m_items;
    // Objects before each index have taken that step.
    size_t m_maps = 0;
    size_t m_entries = 0;
    size_t m_cells = 0;
    size_t m_queued = 0;
    size_t m_dropped = 0;     // objects ever taken out of the list
    size_t m_cut[RING] = {};  // objects ever found, after each of the last RING marks
    uint32_t m_marks = 0;
};
