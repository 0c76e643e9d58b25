/*
 * Keeps lists of keyframes, each with a map from channel to key, and divides their lifetime
 * between hold counts and the garbage collector. AddKeyframe builds a keyframe, gives it its
 * channel map and inserts it by frame, while ReplaceKeyframes swaps the whole list. With the
 * collector on, marking runs from store to keyframes to keys, and write barriers report new links;
 * with it off, a keyframe is deleted when its last hold goes. Change stamps travel the other way,
 * from keys or curves through keyframes to the store.
 */
#include "sequence/Keyframe_Store.h"

#include "core/Memory_Manager.h"
#include "sequence/Anim_Curve.h"
#include "vm/GC_Object.h"

#include <algorithm>

// ---- keyframes ----

CKeyframeBase::CKeyframeBase(int32_t keyKind) : m_pChannels(new KeyChannelMap(1)), m_keyKind(keyKind)
{
    m_kind = OBJECT_KIND_KEYFRAME;
}

// The keys themselves belong to the collector, or, with it off, to nobody here.
CKeyframeBase::~CKeyframeBase() { delete m_pChannels; }

bool CKeyframeBase::Mark(uint32_t* bitset, int32_t bitCount)
{
    if (!ZqObjectBase::Mark(bitset, bitCount))
        return false;
    int32_t pos = 0;
    while (KeyChannelMap::Element* e = m_pChannels->Next(&pos))
        if (e->value)
            GC_QueueObject(e->value, false);
    return true;
}

void CKeyframeBase::Rebuild()
{
    // The stamp is saved because the loop raises it, and each key must be compared with the value
    // from before the pass. If keys at 9 and then 7 both report a change, the maximum keeps 9.
    const int32_t since = m_changeStamp;
    int32_t pos = 0;
    while (KeyChannelMap::Element* e = m_pChannels->Next(&pos))
        if (e->value && e->value->ChangedSinceStamp(since))
            m_changeStamp = std::max(m_changeStamp, e->value->m_changeStamp);
}

// Null means either that the channel is absent or that its entry holds no key.
CTrackKeyBase* CKeyframeBase::ChannelKey(int32_t channel) const
{
    CTrackKeyBase* const* key = m_pChannels->Find(channel);
    return key ? *key : nullptr;
}

// Takes ownership of the map, which the destructor deletes. It must come from new, must not be
// null, and must not be the map already held, which is deleted first.
void CKeyframeBase::SetChannels(KeyChannelMap* channels)
{
    delete m_pChannels;
    m_pChannels = channels;
    int32_t pos = 0;
    while (KeyChannelMap::Element* e = m_pChannels->Next(&pos))
        GCWriteBarrier(this, e->value);
}

template <class KeyPtr>
Keyframe<KeyPtr>::Keyframe() : CKeyframeBase(Key::kKeyKind)
{
    Keyframe_BuildScriptView(this);
}

// A keyframe of real keys follows the table curves its keys name instead of the keys.
template <class KeyPtr>
void Keyframe<KeyPtr>::Rebuild()
{
    if constexpr (!std::is_same_v<Key, CRealTrackKey>) {
        CKeyframeBase::Rebuild();
    } else {
        const int32_t since = m_changeStamp;
        int32_t pos = 0;
        while (KeyChannelMap::Element* e = m_pChannels->Next(&pos)) {
            const CRealTrackKey* key = Key_As<CRealTrackKey>(e->value);
            // An entry without a real key, or whose key names no table curve, leaves the stamp
            // alone.
            CAnimCurve* curve = key ? AnimCurve_Data(key->m_curve.m_curveIndex) : nullptr;
            if (curve && curve->ChangedSinceStamp(since))
                m_changeStamp = std::max(m_changeStamp, curve->m_changeStamp);
        }
    }
}

// ---- stores ----

IKeyframeStore::IKeyframeStore(int32_t keyKind) : m_keyKind(keyKind)
{
    m_kind = OBJECT_KIND_KEYFRAME_STORE;
    KeyframeStore_BuildScriptView(this);
}

// While the collector runs, the keyframes may be gone already; it frees them itself.
IKeyframeStore::~IKeyframeStore()
{
    if (!g_GCEnabled)
        for (int32_t i = 0; i < m_count; ++i)
            LetGo(m_pKeyframes[i]);
    MM_FREE(m_pKeyframes);
    m_pKeyframes = nullptr;
    m_count = 0;
}

bool IKeyframeStore::Mark(uint32_t* bitset, int32_t bitCount)
{
    if (!ZqObjectBase::Mark(bitset, bitCount))
        return false;
    for (int32_t i = 0; i < m_count; ++i)
        if (m_pKeyframes[i])
            GC_QueueObject(m_pKeyframes[i], false);
    return true;
}

void IKeyframeStore::RebuildFromKeyframes()
{
    const int32_t since = m_changeStamp;
    for (int32_t i = 0; i < m_count; ++i) {
        CKeyframeBase* keyframe = m_pKeyframes[i];
        if (keyframe && keyframe->ChangedSinceStamp(since))
            m_changeStamp = std::max(m_changeStamp, keyframe->m_changeStamp);
    }
}

CKeyframeBase* IKeyframeStore::KeyframeAt(int32_t index) const
{
    return index >= 0 && index < m_count ? m_pKeyframes[index] : nullptr;
}

void IKeyframeStore::LetGo(CKeyframeBase* keyframe)
{
    // The count goes down in both modes, but with the collector on, deletion is left to it.
    if (--keyframe->m_storeHolds <= 0 && !g_GCEnabled)
        Sequence_DeleteObject(keyframe);
}

void IKeyframeStore::ReplaceKeyframes(CKeyframeBase* const* keyframes, int32_t count)
{
    // The new list is held before the old one is let go, so a keyframe kept is never deleted.
    for (int32_t i = 0; i < count; ++i)
        ++keyframes[i]->m_storeHolds;
    for (int32_t i = 0; i < m_count; ++i)
        LetGo(m_pKeyframes[i]);
    // Capacity grows by doubling from 1, so 5 keyframes get room for 8, and it never shrinks. The
    // caller's list must not be this store's own array, which the reallocation may move before the
    // copy below.
    if (m_capacity < count) {
        int32_t capacity = 1;
        while (capacity < count)
            capacity *= 2;
        MM_REALLOC_INTO(&m_pKeyframes, sizeof(CKeyframeBase*) * size_t(capacity));
        m_capacity = capacity;
    }
    m_count = count;
    // The order is taken as given, without sorting or a check for equal frames, so the caller must
    // pass ascending frames for the range search to work.
    for (int32_t i = 0; i < count; ++i) {
        m_pKeyframes[i] = keyframes[i];
        GCWriteBarrier(this, keyframes[i]);
    }
}

void IKeyframeStore::InsertInOrder(CKeyframeBase* keyframe)
{
    if (m_count + 1 > m_capacity) {
        m_capacity = m_capacity == 0 ? 1 : m_capacity * 2;
        MM_REALLOC_INTO(&m_pKeyframes, sizeof(CKeyframeBase*) * size_t(m_capacity));
    }
    int32_t at = 0;
    // Equal frames are passed over, so a new keyframe goes after those with its frame: 10 put into
    // 0, 10, 20 lands at position 2.
    while (at < m_count && !(m_pKeyframes[at]->m_frame > keyframe->m_frame))
        ++at;
    // The tail is moved from its end because source and target overlap; the slot it needs was
    // secured above.
    std::move_backward(m_pKeyframes + at, m_pKeyframes + m_count, m_pKeyframes + m_count + 1);
    m_pKeyframes[at] = keyframe;
    ++m_count;
    ++keyframe->m_storeHolds;
    GCWriteBarrier(this, keyframe);
}

template <class KeyPtr>
CKeyFrameStore<KeyPtr>::CKeyFrameStore() : IKeyframeStore(Key::kKeyKind)
{
}

template <class KeyPtr>
void CKeyFrameStore<KeyPtr>::Rebuild()
{
    RebuildFromKeyframes();
}

template <class KeyPtr>
bool CKeyFrameStore<KeyPtr>::AddKeyframe(float frame, float length, bool stretch, KeyChannelMap* channels)
{
    // A frame already taken is refused before anything is built, so on false the channel map still
    // belongs to the caller.
    for (int32_t i = 0; i < m_count; ++i)
        if (m_pKeyframes[i]->m_frame == frame)
            return false;
    auto* keyframe = new Keyframe<KeyPtr>();
    keyframe->m_frame = frame;
    keyframe->m_length = length;
    keyframe->m_stretch = stretch ? 1 : 0;
    keyframe->m_disabled = 0;
    keyframe->SetChannels(channels);
    // The frame has to be set by now, since it decides the position.
    InsertInOrder(keyframe);
    keyframe->BumpStamp();
    BumpStamp();
    return true;
}

#define SEQUENCE_DEFINE_KEY_TEMPLATES(K) \
    template class Keyframe<K*>;         \
    template class CKeyFrameStore<K*>;
// The template bodies are in this source file, so each key class needs its instantiation here for
// other files to link against.
SEQUENCE_FOR_EACH_KEY_CLASS(SEQUENCE_DEFINE_KEY_TEMPLATES)
#undef SEQUENCE_DEFINE_KEY_TEMPLATES
