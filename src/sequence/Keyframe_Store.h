#pragma once
// Keyframes and keyframe stores. A keyframe holds its timing and one key per channel; a store
// holds the keyframes of one track (or a sequence's message and moment keyframes) in ascending
// frame order and finds those the play head passed during one update.
#include "sequence/Track_Keys.h"
#include "vm/PropertyMap.h"

#include <cstdint>
#include <type_traits>

struct RValue;

// Channel number to key. Scripts may enter keys of any kind.
using KeyChannelMap = RobinHoodMap<int32_t, CTrackKeyBase*, PropertyMap_HashKey>;

// What every Keyframe shares; the key kind says which Keyframe it is.
class CKeyframeBase : public CSequenceBaseClass
{
public:
    explicit CKeyframeBase(int32_t keyKind);
    ~CKeyframeBase() override;
    bool Mark(uint32_t* bitset, int32_t bitCount) override;
    void Rebuild() override;

    // The key of a channel, of whatever kind; null when the channel has none.
    CTrackKeyBase* ChannelKey(int32_t channel) const;
    // Takes over a channel map (its keys pass the write barrier); the previous map is released.
    void SetChannels(KeyChannelMap* channels);

    float m_frame = 0.0f;
    float m_length = 0.0f;
    uint8_t m_stretch = 0;
    uint8_t m_disabled = 0;
    KeyChannelMap* m_pChannels = nullptr; // owned
    const int32_t m_keyKind;
    // Store entries holding the keyframe (one store may hold it twice). With the collector off,
    // the store that lets go of the last of them deletes it.
    int32_t m_storeHolds = 0;
};

template <class KeyPtr>
class Keyframe : public CKeyframeBase
{
public:
    using Key = std::remove_pointer_t<KeyPtr>;
    Keyframe();
    void Rebuild() override;
    // The key of a channel when it is of this keyframe's kind; null otherwise.
    Key* GetKey(int32_t channel) const { return Key_As<Key>(ChannelKey(channel)); }
};

class IKeyframeStore : public CSequenceBaseClass
{
public:
    explicit IKeyframeStore(int32_t keyKind);
    ~IKeyframeStore() override;
    bool Mark(uint32_t* bitset, int32_t bitCount) override;

    virtual int32_t KeyCount() const = 0;
    // The keyframes the head passed going from previous to current, as up to two index ranges in
    // the order they were passed (-1: no range); loop mode 0 play once, 1 loop, 2 ping-pong.
    virtual bool KeyAtTime(int32_t loopMode, float inverseStep, float length, float previous, float current,
                           float direction, int32_t starts[2], int32_t ends[2], bool includeEnd, bool wrapped) = 0;

    // The keyframes between from and to as (start, end), start being the one passed first.
    bool FindKeysBetween(float from, float to, float direction, bool includeEnd, float length, int32_t* start,
                         int32_t* end) const;
    CKeyframeBase* KeyframeAt(int32_t index) const;
    // The keyframes replaced by a list in the list's order; with the collector off, those that no
    // store holds any more are deleted.
    void ReplaceKeyframes(CKeyframeBase* const* keyframes, int32_t count);

    CKeyframeBase** m_pKeyframes = nullptr;
    int32_t m_count = 0;
    int32_t m_capacity = 0;
    const int32_t m_keyKind;

protected:
    void RebuildFromKeyframes();
    bool KeyAtTimeOfStore(int32_t loopMode, float inverseStep, float length, float previous, float current,
                          float direction, int32_t starts[2], int32_t ends[2], bool includeEnd, bool wrapped) const;
    // Inserts a keyframe after those whose frame is not greater, growing the array by doubling.
    void InsertInOrder(CKeyframeBase* keyframe);

private:
    static void LetGo(CKeyframeBase* keyframe);
};

template <class KeyPtr>
class CKeyFrameStore : public IKeyframeStore
{
public:
    using Key = std::remove_pointer_t<KeyPtr>;
    CKeyFrameStore();
    void Rebuild() override;
    int32_t KeyCount() const override { return m_count; }
    bool KeyAtTime(int32_t loopMode, float inverseStep, float length, float previous, float current, float direction,
                   int32_t starts[2], int32_t ends[2], bool includeEnd, bool wrapped) override
    {
        return KeyAtTimeOfStore(loopMode, inverseStep, length, previous, current, direction, starts, ends, includeEnd,
                                wrapped);
    }
    // A new keyframe with the given timing and channels (taken over on success) in frame order;
    // false, and nothing changed, when a keyframe with exactly that frame is present.
    bool AddKeyframe(float frame, float length, bool stretch, KeyChannelMap* channels);
};

// The twelve kinds each store and keyframe exists for.
#define SEQUENCE_FOR_EACH_KEY_CLASS(X)                                                                                \
    X(CAudioTrackKey) X(CBoolTrackKey) X(CColorTrackKey) X(CGraphicTrackKey) X(CInstanceTrackKey) X(CMessageEventKey) \
        X(CMomentEventKey) X(CRealTrackKey) X(CSequenceTrackKey) X(CSpriteFramesTrackKey) X(CStringTrackKey)         \
            X(CTextTrackKey)

#define SEQUENCE_DECLARE_KEY_TEMPLATES(K)        \
    extern template class Keyframe<K*>;          \
    extern template class CKeyFrameStore<K*>;
SEQUENCE_FOR_EACH_KEY_CLASS(SEQUENCE_DECLARE_KEY_TEMPLATES)
#undef SEQUENCE_DECLARE_KEY_TEMPLATES

// Script views of keyframes and stores.
void Keyframe_BuildScriptView(CKeyframeBase* keyframe);
void KeyframeStore_BuildScriptView(IKeyframeStore* store);

// A keyframe-array property: a whole read gives a new array of the store's keyframes in store
// order, an indexed read one of them; -1 without a store.
void KeyframeStore_GiveKeyframes(RValue& result, IKeyframeStore* store, int32_t index);
// A keyframe-array property written: every element must be a keyframe (of any key kind), stored in
// the array's order, not re-sorted. No store raises missingStoreMessage; a value that is not an
// array with element storage is ignored.
void KeyframeStore_WriteKeyframes(IKeyframeStore* store, const RValue* value, int32_t index,
                                  const char* missingStoreMessage);
