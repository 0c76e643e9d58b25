// Track records of a sequence entry: type and name, tags, owned curves, child tracks and the
// keyframe list of the keyed types, read in that order.
#include "sequence/Anim_Curve.h"
#include "sequence/Sequence_Class.h"
#include "sequence/Sequence_Factory.h"
#include "sequence/Sequence_Keyframe_Lists.h"
#include "sequence/Sequence_Reader.h"

#include "vm/GC_Object.h"

#include <cstring>

namespace {

// Tracks nest by their own records; a file that nests deeper than any editor does would only run
// the reader out of stack.
constexpr int32_t kMaxTrackDepth = 128;

// Puts the track at the front of a list: a child list, or the sequence's top-level list.
void PutFirst(ZqObjectBase* owner, CSequenceBaseTrack*& first, CSequenceBaseTrack*& last, CSequenceBaseTrack* track)
{
    // The new track becomes the head, so a list ends up in the reverse of the order its tracks are
    // put in: A, then B, then C gives C, B, A, with A still the last. Only the links and the two
    // ends are touched here; the caller sets m_pParent itself.
    track->m_pPrev = nullptr;
    track->m_pNext = first;
    if (first) {
        first->m_pPrev = track;
        GCWriteBarrier(first, track);
        GCWriteBarrier(track, first);
    } else {
        last = track;
    }
    first = track;
    GCWriteBarrier(owner, track);
}

// An embedded curve record: a word nothing reads, then the channels.
bool LoadCurve(SequenceCursor& at, CAnimCurve* curve)
{
    // The position moves only once the channels are read whole, to the end the reader reports. A
    // failed read leaves it at the start of the record.
    size_t end = 0;
    if (!at.chunk.Need(at.pos, 4, "embedded curve") || !AnimCurve_ReadChannels(at.chunk, at.pos + 4, curve, &end))
        return false;
    at.pos = end;
    return true;
}

bool LoadTags(SequenceCursor& at, CSequenceBaseTrack* track, int32_t count)
{
    // Only a link is followed by a word of its own, the id of the other track, which is stored
    // unresolved. A kind that matches none of the three sets no tag.
    for (int32_t i = 0; i < count; ++i) {
        int32_t kind = 0;
        if (!at.Int(kind, "track tag"))
            return false;
        if (kind == TRACK_TAG_LINK) {
            int32_t linked = 0;
            if (!at.Int(linked, "linked track id"))
                return false;
            track->SetTag(new TagLink(linked));
        } else if (kind == TRACK_TAG_INVISIBLE) {
            track->SetTag(new TagInvisible());
        } else if (kind == TRACK_TAG_DISABLE) {
            track->SetTag(new TagDisable());
        }
    }
    return true;
}

// Each curve resource enters the curve table and the track's owned curves.
bool LoadOwnedResources(SequenceCursor& at, CSequenceBaseTrack* track, int32_t count)
{
    for (int32_t i = 0; i < count; ++i) {
        const char* type = nullptr;
        if (!at.Text(type, "owned resource type"))
            return false;
        if (!type || std::strcmp(type, "TQAnimCurve") != 0)
            continue;
        // This first pass has no curve to fill and its end is dropped: it checks the channels
        // before AnimCurve_Create takes a slot, so a bad record uses none up. The position has not
        // moved, and LoadCurve reads the same bytes again into the new curve.
        size_t end = 0;
        if (!at.chunk.Need(at.pos, 4, "owned curve") || !AnimCurve_ReadChannels(at.chunk, at.pos + 4, nullptr, &end))
            return false;
        CAnimCurve* curve = AnimCurve_Create();
        if (!curve)
            return at.chunk.Fail(at.pos, "no slot for an owned curve");
        // The track holds the curve before its channels are filled, so a failure in the second
        // read does not leave it without an owner.
        track->AddOwnedCurve(curve);
        if (!LoadCurve(at, curve))
            return false;
    }
    return true;
}

// The curve of a real or colour key: a flag and a table index, then its own curve when flagged.
template <class Key>
bool LoadKeyCurve(SequenceCursor& at, Key* key)
{
    if (!at.Int(key->m_curve.m_embedded, "key curve flag") || !at.Int(key->m_curve.m_curveIndex, "key curve index"))
        return false;
    // Without the flag the index alone names the curve and no record follows. Any value other than
    // 0 means the channels come next in the data.
    if (key->m_curve.m_embedded == 0)
        return true;
    auto* curve = new CAnimCurve();
    key->m_curve.m_pEmbeddedCurve = curve;
    GCWriteBarrier(key, curve);
    return LoadCurve(at, curve);
}

bool LoadKey(SequenceCursor& at, CGraphicTrackKey* key) { return at.Int(key->m_spriteIndex, "graphic key sprite"); }
bool LoadKey(SequenceCursor& at, CAudioTrackKey* key)
{
    return at.Int(key->m_soundIndex, "audio key sound") && at.Int(key->m_emitterIndex, "audio key emitter") &&
           at.Int(key->m_playbackMode, "audio key mode");
}
bool LoadKey(SequenceCursor& at, CRealTrackKey* key)
{
    return at.Real(key->m_value, "real key value") && LoadKeyCurve(at, key);
}
bool LoadKey(SequenceCursor& at, CColorTrackKey* key)
{
    int32_t colour = 0;
    if (!at.Int(colour, "colour key value"))
        return false;
    key->m_colour = uint32_t(colour);
    return LoadKeyCurve(at, key);
}
bool LoadKey(SequenceCursor& at, CBoolTrackKey* key)
{
    int32_t value = 0;
    if (!at.Int(value, "bool key value"))
        return false;
    // Only the low byte is kept: a word of 1 stores 1, and 256 stores 0.
    key->m_value = uint8_t(value & 0xFF);
    return true;
}
bool LoadKey(SequenceCursor& at, CStringTrackKey* key)
{
    const char* text = nullptr;
    if (!at.Text(text, "string key value"))
        return false;
    key->m_pValue = Sequence_CopyText(text);
    return true;
}
bool LoadKey(SequenceCursor& at, CSequenceTrackKey* key) { return at.Int(key->m_sequenceIndex, "sequence key index"); }
bool LoadKey(SequenceCursor& at, CSpriteFramesTrackKey* key) { return at.Int(key->m_imageIndex, "sprite frames key"); }
bool LoadKey(SequenceCursor& at, CInstanceTrackKey* key) { return at.Int(key->m_objectIndex, "instance key object"); }
bool LoadKey(SequenceCursor& at, CTextTrackKey* key)
{
    const char* text = nullptr;
    int32_t wrap = 0;
    if (!at.Text(text, "text key text") || !at.Int(wrap, "text key wrap") ||
        !at.Int(key->m_alignment, "text key alignment") || !at.Int(key->m_fontIndex, "text key font"))
        return false;
    // Copied only after all four reads succeeded, so a short record leaves no text behind. Wrap is
    // on for exactly 1; a 2 in the data turns it off.
    key->m_pText = Sequence_CopyText(text);
    key->m_wrap = wrap == 1 ? 1 : 0;
    return true;
}

template <class Key>
bool LoadKeyframesOf(SequenceCursor& at, IKeyframeStore* store, bool realTrack)
{
    auto frameOf = [](float frame) { return frame; };
    auto readRecord = [](SequenceCursor& cursor, Key* key) { return LoadKey(cursor, key); };
    // A real key that names a table curve keeps that curve alive with the store.
    auto added = [store, realTrack](KeyChannelMap* channels) {
        if (!realTrack)
            return;
        int32_t pos = 0;
        while (KeyChannelMap::Element* e = channels->Next(&pos))
            if (auto* key = Key_As<CRealTrackKey>(e->value))
                if (CAnimCurve* curve = AnimCurve_Data(key->m_curve.m_curveIndex))
                    GCWriteBarrier(store, curve);
    };
    return KeyframeList_Load<Key>(at, store, false, frameOf, readRecord, added);
}

} // namespace

bool KeyframeStore_AddAny(IKeyframeStore* store, float frame, float length, bool stretch, KeyChannelMap* channels)
{
// Expands to one test per key class, since AddKeyframe belongs to the typed store and m_keyKind
// tells which cast holds. If no class matches, the result is false and the channels are left
// untouched.
#define SEQUENCE_ADD_TO_STORE(K)                                                                \
    if (store->m_keyKind == K::kKeyKind)                                                        \
        return static_cast<CKeyFrameStore<K*>*>(store)->AddKeyframe(frame, length, stretch, channels);
    SEQUENCE_FOR_EACH_KEY_CLASS(SEQUENCE_ADD_TO_STORE)
#undef SEQUENCE_ADD_TO_STORE
    return false;
}

void KeyChannelMap_Drop(KeyChannelMap* channels)
{
    if (!channels)
        return;
    // With the collector on, the keys are left to it and only the map goes. With it off they are
    // deleted here, so the caller must not hand in keys that are still used elsewhere.
    if (!g_GCEnabled) {
        int32_t pos = 0;
        while (KeyChannelMap::Element* e = channels->Next(&pos))
            Sequence_DeleteObject(e->value);
    }
    delete channels;
}

bool Track_LoadKeyframes(CSequenceBaseTrack* track, SequenceCursor& at)
{
    // Only the keyed types have a list.
    IKeyframeStore* store = track->KeyframeStore();
    if (!store)
        return true;
    at.Align();
    // A link redirects the keys only to a track that exists already; a chain that ends at a track
    // without keys leaves them with the track itself, as the list must be read all the same.
    if (auto* link = static_cast<TagLink*>(track->FindTag(TRACK_TAG_LINK)))
        if (Track_FindById(link->m_trackId))
            if (IKeyframeStore* linked = track->GetKeyframeStore())
                store = linked;
    const int32_t type = track->m_trackType;
    // Read after the store is chosen, yet kept on this track: a link shares the keys, not the
    // interpolation. The word stands before the key list, so leaving it unread would shift all
    // that follows.
    if (type == TRACK_TYPE_REAL || type == TRACK_TYPE_COLOR)
        if (!at.Int(static_cast<CSequenceParameterTrack*>(track)->m_interpolation, "track interpolation"))
            return false;
    switch (type) {
    case TRACK_TYPE_GRAPHIC: return LoadKeyframesOf<CGraphicTrackKey>(at, store, false);
    case TRACK_TYPE_AUDIO: return LoadKeyframesOf<CAudioTrackKey>(at, store, false);
    case TRACK_TYPE_REAL: return LoadKeyframesOf<CRealTrackKey>(at, store, true);
    case TRACK_TYPE_COLOR: return LoadKeyframesOf<CColorTrackKey>(at, store, false);
    case TRACK_TYPE_BOOL: return LoadKeyframesOf<CBoolTrackKey>(at, store, false);
    case TRACK_TYPE_STRING: return LoadKeyframesOf<CStringTrackKey>(at, store, false);
    case TRACK_TYPE_SEQUENCE: return LoadKeyframesOf<CSequenceTrackKey>(at, store, false);
    case TRACK_TYPE_SPRITE_FRAMES: return LoadKeyframesOf<CSpriteFramesTrackKey>(at, store, false);
    case TRACK_TYPE_INSTANCE: return LoadKeyframesOf<CInstanceTrackKey>(at, store, false);
    case TRACK_TYPE_TEXT: return LoadKeyframesOf<CTextTrackKey>(at, store, false);
    default: return true;
    }
}

CSequenceBaseTrack* Track_Load(SequenceCursor& at, CSequence* sequence, CSequenceBaseTrack* parent, int32_t depth)
{
    const size_t record = at.pos;
    // Counted from 0 at the top level, depths 0 to 127 pass and 128 is refused before anything is
    // read or created.
    if (depth >= kMaxTrackDepth) {
        at.chunk.Fail(record, "tracks nest deeper than %d", kMaxTrackDepth);
        return nullptr;
    }
    const char* typeName = nullptr;
    if (!at.Text(typeName, "track type"))
        return nullptr;
    // The first two characters take no part in the lookup, and the length test keeps the + 2
    // within the string. A two-character name looks up an empty one; a shorter or null one becomes
    // 0, the unknown type.
    const int32_t type = typeName && std::strlen(typeName) >= 2 ? Track_TypeFromName(typeName + 2) : 0;
    if (type == 0) {
        at.chunk.Fail(record, "track type %s is not known", GameData_ShownName(typeName).c_str());
        return nullptr;
    }
    CSequenceBaseTrack* track = Track_New(type);
    // Linked before the rest is read, so the sequence already holds the track while its curves and
    // children are created. A failure below leaves a partly read track in the list, not a lost
    // one.
    if (parent) {
        track->m_pParent = parent;
        GCWriteBarrier(track, parent);
        PutFirst(parent, parent->m_pFirstChild, parent->m_pLastChild, track);
    } else {
        PutFirst(sequence, sequence->m_pFirstTrack, sequence->m_pLastTrack, track);
    }
    const char* name = nullptr;
    int32_t creation = 0, tags = 0, resources = 0, children = 0;
    // The counts stand together in front of the data they count, so they are held until each part
    // is reached. A count of 0 or less reads nothing.
    if (!at.Text(name, "track name") || !at.Int(track->m_builtinName, "track parameter id") ||
        !at.Int(track->m_traits, "track traits") || !at.Int(creation, "track creation flag") ||
        !at.Int(tags, "track tag count") || !at.Int(resources, "track resource count") ||
        !at.Int(children, "track child count"))
        return nullptr;
    track->m_pName = Sequence_CopyText(name);
    track->m_isCreationTrack = creation != 0 ? 1 : 0;
    if (!LoadTags(at, track, tags) || !LoadOwnedResources(at, track, resources))
        return nullptr;
    // A child puts itself into this track's list, so its result is only tested for null. One
    // failed child ends the whole load, because the position no longer marks the start of a
    // record.
    for (int32_t i = 0; i < children; ++i)
        if (!Track_Load(at, sequence, track, depth + 1))
            return nullptr;
    // Keys come last: the link tag set above decides whose store receives them, and their bytes
    // stand behind the records of the children.
    if (!Track_LoadKeyframes(track, at))
        return nullptr;
    track->BumpStamp();
    return track;
}
