#include "sequence/Track_Path.h"

#include "core/Memory_Manager.h"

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
        const auto w = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(key.path->m_pItems[i]));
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
    map.Clear();
}
} // namespace

void TrackAudioMap_Clear(TrackAudioMap& map) { ClearEntries(map); }
void TrackInstanceMap_Clear(TrackInstanceMap& map) { ClearEntries(map); }
