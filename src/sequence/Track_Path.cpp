/*
 * Names a place in nested sequences by the objects that lead to it. One shared stack gathers those
 * objects during a walk; TrackPath_Copy turns it into an array of its own for keeping, while
 * SequenceEvalStack_View lends the stack's array for a lookup. The maps find entries through the
 * hash and the comparison, which both go by the items in order.
 */
#include "sequence/Track_Path.h"

#include "core/Memory_Manager.h"
#include "vm/ZqObjectBase.h"

#include <cstring>

bool TrackPathKey::operator==(const TrackPathKey& other) const
{
    if (path->m_count != other.path->m_count)
        return false;
    for (int32_t i = 0; i < path->m_count; ++i)
        if (path->m_pItems[i] != other.path->m_pItems[i])
            return false;
    return true;
}

uint32_t TrackPath_Hash(TrackPathKey key)
{
    uint32_t hash = 0;
    for (int32_t i = 0; i < key.path->m_count; ++i) {
        // The object's slot in the object table: a path hashes alike wherever its objects live.
        const auto w = static_cast<uint32_t>(key.path->m_pItems[i]->m_slotIndex);
        // The shift runs from 0 to 31, so neither shift reaches the word's width, and it changes
        // with the position so that order counts. Slot 5 at position 0 has s = 7 and gives 5 <<
        // 24; at position 1, s = 8 gives 5 << 23.
        const uint32_t s = static_cast<uint32_t>(i + 7) % 32u;
        hash ^= (w << (31u - s)) | (w >> s);
    }
    hash &= 0x7FFFFFFFu;
    // The map reads a hash of 0 as an empty entry.
    return hash != 0 ? hash : 1u;
}

void TrackPath_Free(TrackPath& path)
{
    MM_FREE(path.m_pItems);
    path.m_pItems = nullptr;
    path.m_count = 0;
}

namespace {
template <class Map>
void ClearEntries(Map& map)
{
    int32_t pos = 0;
    while (typename Map::Element* e = map.Next(&pos)) {
        TrackPath_Free(e->value->m_path);
        delete e->value;
    }
    // Cleared last, as the walk needs the map intact while it frees the entries.
    map.Clear();
}
} // namespace

void TrackAudioMap_Clear(TrackAudioMap& map) { ClearEntries(map); }
void TrackInstanceMap_Clear(TrackInstanceMap& map) { ClearEntries(map); }

namespace {
struct EvalStack
{
    ZqObjectBase** items = nullptr;
    int32_t count = 0;
    int32_t capacity = 0;
};
EvalStack s_evalStack;
} // namespace

void SequenceEvalStack_Push(ZqObjectBase* obj)
{
    if (s_evalStack.count == s_evalStack.capacity) {
        // Room grows 1, 2, 4, 8 and is kept after pops. Growing may move the array, which is what
        // ends an earlier view.
        s_evalStack.capacity = s_evalStack.capacity == 0 ? 1 : s_evalStack.capacity * 2;
        MM_REALLOC_INTO(&s_evalStack.items, sizeof(ZqObjectBase*) * size_t(s_evalStack.capacity));
    }
    s_evalStack.items[s_evalStack.count++] = obj;
}

void SequenceEvalStack_Pop()
{
    if (s_evalStack.count > 0)
        --s_evalStack.count;
}

bool SequenceEvalStack_Holds(const ZqObjectBase* obj)
{
    for (int32_t i = 0; i < s_evalStack.count; ++i)
        if (s_evalStack.items[i] == obj)
            return true;
    return false;
}

TrackPath SequenceEvalStack_View()
{
    TrackPath path;
    path.m_count = s_evalStack.count;
    path.m_pItems = s_evalStack.items;
    return path;
}

TrackPath TrackPath_Copy()
{
    TrackPath path;
    path.m_count = s_evalStack.count;
    if (path.m_count > 0) {
        path.m_pItems = static_cast<ZqObjectBase**>(MM_ALLOC(sizeof(ZqObjectBase*) * size_t(path.m_count), false));
        std::memcpy(path.m_pItems, s_evalStack.items, sizeof(ZqObjectBase*) * size_t(path.m_count));
    }
    return path;
}
