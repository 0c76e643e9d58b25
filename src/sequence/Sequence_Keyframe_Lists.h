#pragma once
// The keyframe lists of a sequence record: a count, then per keyframe its timing, a channel count
// and one record per channel. Message, moment and track keyframes differ only in the record after
// the channel number.
#include "sequence/Keyframe_Store.h"
#include "sequence/Sequence_Reader.h"
#include "vm/GC_Object.h"

// Adds a keyframe to a store of any key kind (a linked track's store may hold another kind than
// the keys read for it); false, with the channels not taken, when the store has that frame.
bool KeyframeStore_AddAny(IKeyframeStore* store, float frame, float length, bool stretch, KeyChannelMap* channels);
// Lets go of a channel map that no keyframe took, with its keys.
void KeyChannelMap_Drop(KeyChannelMap* channels);

// The keys of the keyframe being read; dropped with their map unless a keyframe takes them, also
// when the read fails by an exception.
class ChannelsBeingRead
{
public:
    ChannelsBeingRead() : m_map(new KeyChannelMap(1)) {}
    ~ChannelsBeingRead() { KeyChannelMap_Drop(m_map); }
    ChannelsBeingRead(const ChannelsBeingRead&) = delete;
    ChannelsBeingRead& operator=(const ChannelsBeingRead&) = delete;

    // A later key of a channel replaces the earlier one.
    void Put(int32_t channel, CTrackKeyBase* key)
    {
        if (CTrackKeyBase** old = m_map->Find(channel)) {
            CTrackKeyBase* dropped = *old;
            *old = key;
            if (!g_GCEnabled)
                Sequence_DeleteObject(dropped);
            return;
        }
        m_map->Insert(channel, key);
    }
    KeyChannelMap* Map() const { return m_map; }
    void Release() { m_map = nullptr; }

private:
    KeyChannelMap* m_map;
};

// Reads a keyframe list into a store: frameOf adjusts each frame as read, lengthless lists take
// every length as 0, readRecord(at, key) reads what follows a key's channel number, and added(map)
// sees the channels of each keyframe the store took.
template <class Key, class FrameOf, class ReadRecord, class Added>
bool KeyframeList_Load(SequenceCursor& at, IKeyframeStore* store, bool lengthless, FrameOf frameOf,
                       ReadRecord readRecord, Added added)
{
    int32_t count = 0;
    if (!at.Int(count, "keyframe count"))
        return false;
    for (int32_t k = 0; k < count; ++k) {
        float frame = 0.0f, length = 0.0f;
        int32_t stretch = 0, disabled = 0, channels = 0;
        if (!at.Real(frame, "keyframe frame") || !at.Real(length, "keyframe length") ||
            !at.Int(stretch, "keyframe stretch") || !at.Int(disabled, "keyframe disabled") ||
            !at.Int(channels, "keyframe channel count"))
            return false;
        frame = frameOf(frame);
        if (lengthless)
            length = 0.0f;
        ChannelsBeingRead keys;
        for (int32_t c = 0; c < channels; ++c) {
            int32_t channel = 0;
            if (!at.Int(channel, "key channel"))
                return false;
            auto* key = new Key();
            key->m_channel = channel;
            keys.Put(channel, key);
            if (!readRecord(at, key))
                return false;
        }
        if (KeyframeStore_AddAny(store, frame, length, stretch != 0, keys.Map())) {
            added(keys.Map());
            keys.Release();
        }
    }
    return true;
}

// A message-event or moment list: keyframes without length.
template <class Key, class FrameOf, class ReadRecord>
bool KeyframeList_LoadEvents(SequenceCursor& at, CKeyFrameStore<Key*>* store, FrameOf frameOf, ReadRecord readRecord)
{
    return KeyframeList_Load<Key>(at, store, true, frameOf, readRecord, [](KeyChannelMap*) {});
}
