// What a sequence instance makes outside the sequence family for the keys of its tracks: game
// instances for instance-track keys and emitters for audio keys, each filed under the key's track
// path.
#include "sequence/Sequence_Manager.h"

#include "audio/Audio_Emitter.h"
#include "game/Instance.h"
#include "game/Instance_Commands.h"
#include "game/Object_Type.h"
#include "game/Room.h"
#include "sequence/Sequence_Class.h"
#include "sequence/Sequence_Track.h"
#include "sequence/Sequence_Track_Walk.h"

namespace {

// A game instance of the object at (0, 0), made by and driven by the sequence instance; its id,
// or -1 when none was made.
int32_t MakeGameInstance(CSequenceInstance* instance, int32_t objectIndex, int32_t layerId)
{
    // Without a current room or a known object nothing is created, and the caller sees the same -1
    // as for a failed creation.
    if (!g_pCurrentRoom || !ObjectExists(objectIndex))
        return -1;
    CInstance* inst = layerId != -1 ? Command_CreateInstanceLayer(objectIndex, 0, 0, layerId, instance, nullptr)
                                    : Command_CreateInstance(objectIndex, 0, 0, 0, instance, nullptr);
    return inst ? inst->i_id : -1;
}

// The path is copied from the evaluation stack, so this must be called while the key is being
// visited. The map key points at the entry's own m_path, so the entry must stay in place for as
// long as it is in the map.
SequenceInstanceEntry* NewEntry(TrackInstanceMap& map, CInstanceTrackKey* key)
{
    auto* entry = new SequenceInstanceEntry();
    entry->m_path = TrackPath_Copy();
    entry->m_pKey = key;
    map.Insert(TrackPathKey{&entry->m_path}, entry);
    return entry;
}

} // namespace

// Goes through the instance keys and either replaces the entries that match the filter or fills in
// what is missing. A filter of -3 matches every key that names an object. A filter of -1 matches
// none, because keys with object -1 are skipped, so it only creates missing instances.
void CSequenceManager::CreateTrackInstances(CSequenceInstance* instance, CSequenceBaseTrack* first, int32_t filter,
                                            int32_t replacement, int32_t layerId)
{
    if (!instance)
        return;
    TrackInstanceMap& map = instance->m_instanceMap;
    auto visitTrack = [&](CSequenceBaseTrack* track) {
        if (track->m_trackType != TRACK_TYPE_INSTANCE)
            return;
        ForEachOwnKey<CInstanceTrackKey>(track, [&](CInstanceTrackKey* key) {
            if (key->m_objectIndex == -1)
                return;
            TrackPath path = TrackPath_Copy();
            SequenceInstanceEntry* const* found = map.Find(TrackPathKey{&path});
            SequenceInstanceEntry* entry = found ? *found : nullptr;
            // This copy served only the lookup; an entry keeps a path of its own.
            TrackPath_Free(path);
            if (filter == -3 || filter == key->m_objectIndex) {
                if (entry) {
                    // Only an instance the entry owns is destroyed; one that was handed in as a
                    // replacement lives on.
                    if (entry->m_owned && entry->m_instanceId >= 0)
                        if (CInstance* inst = GetInstanceFromID(entry->m_instanceId))
                            Command_DestroyInstance(inst);
                    // The entry leaves the map before its path is freed, since the map key points
                    // at that path.
                    map.Remove(TrackPathKey{&entry->m_path});
                    TrackPath_Free(entry->m_path);
                    delete entry;
                }
                entry = NewEntry(map, key);
                // A replacement of 100005 is stored as an existing instance that is not owned,
                // while 12 is stored as an object index. No instance is made for the object here;
                // a later pass whose filter does not match makes it in the last branch.
                if (replacement >= 10000) {
                    entry->m_instanceId = replacement;
                    entry->m_owned = 0;
                } else {
                    entry->m_objectIndex = replacement;
                    entry->m_owned = 1;
                }
            } else if (!entry) {
                const int32_t id = MakeGameInstance(instance, key->m_objectIndex, layerId);
                // When creation fails no entry is filed, so a later pass tries the key again.
                if (id >= 0) {
                    entry = NewEntry(map, key);
                    entry->m_instanceId = id;
                    entry->m_owned = 1;
                }
            } else if (entry->m_objectIndex != -1 && entry->m_instanceId < 0) {
                entry->m_instanceId = MakeGameInstance(instance, entry->m_objectIndex, layerId);
            }
        });
    };
    WalkTracks(first, visitTrack);
}

void SequenceInstance_CreateEmitters(CSequenceInstance* instance, CSequenceBaseTrack* first)
{
    if (!instance)
        return;
    TrackAudioMap& map = instance->m_audioMap;
    auto visitTrack = [&](CSequenceBaseTrack* track) {
        if (track->m_trackType != TRACK_TYPE_AUDIO)
            return;
        ForEachOwnKey<CAudioTrackKey>(track, [&](CAudioTrackKey* key) {
            if (key->m_soundIndex == -1)
                return;
            TrackPath path = TrackPath_Copy();
            // One emitter serves each track path, so calling this again adds only those still
            // missing.
            if (map.Find(TrackPathKey{&path})) {
                TrackPath_Free(path);
                return;
            }
            const int32_t emitter = Audio_CreateEmitter();
            if (emitter == -1) {
                TrackPath_Free(path);
                return;
            }
            auto* entry = new SequenceAudioEntry();
            // The entry takes over the path here; both early returns above had to free it
            // themselves.
            entry->m_path = path;
            entry->m_emitter = emitter;
            map.Insert(TrackPathKey{&entry->m_path}, entry);
        });
    };
    WalkTracks(first, visitTrack);
}
