/*
 * Builds tracks, joins them into trees, follows their links and takes them apart. Each track
 * enters g_TrackIdMap as it is constructed, and a link names its target by that id, which is
 * looked up when first needed and then remembered. Keyframes are reached through GetKeyframeStore,
 * which follows the links to the track whose own store is played. Cleanup depends on g_GCEnabled:
 * without the collector the destructor deletes curves and children and clears the table entries,
 * while with it LeaveTables clears the tables beforehand and Mark keeps alive what a track refers
 * to.
 */
#include "sequence/Sequence_Track.h"

#include "core/Memory_Manager.h"
#include "sequence/Anim_Curve.h"
#include "sequence/Sequence_Builtin_Args.h"
#include "vm/Builtin_Args.h"
#include "vm/GCObjectContainer.h"

#include <strings.h>

int32_t g_NextTrackId = 0;
TrackIdMap g_TrackIdMap(128);

namespace {
// Advanced for every walk along links; a track stamped with the current walk was passed by it.
uint32_t s_linkWalk = 0;
} // namespace

CSequenceBaseTrack::CSequenceBaseTrack()
{
    m_kind = OBJECT_KIND_SEQUENCE_TRACK;
    m_trackId = g_NextTrackId++;
    // This runs before the concrete constructor, so the map already holds the track while its
    // m_trackType is still 0.
    g_TrackIdMap.Insert(m_trackId, this);
}

// With the collector on, the track's curves and children go their own way and the collector has
// already taken the track out of the tables (ReleaseWeakRefs, on the main thread): this may run
// on the freeing thread and touches no table then.
CSequenceBaseTrack::~CSequenceBaseTrack()
{
    if (!g_GCEnabled) {
        for (int32_t i = 0; i < m_ownedCurveCount; ++i) {
            AnimCurve_LeaveTable(m_pOwnedCurves[i]);
            Sequence_DeleteObject(m_pOwnedCurves[i]);
        }
    }
    // The array belongs to the track in both modes; only the curves it points to are left to the
    // collector.
    MM_FREE(m_pOwnedCurves);
    m_pOwnedCurves = nullptr;
    m_ownedCurveCount = 0;
    if (m_pTags) {
        int32_t pos = 0;
        // The map holds bare pointers, so each tag is deleted through its virtual destructor
        // before the map goes.
        while (TrackTagMap::Element* e = m_pTags->Next(&pos))
            delete e->value;
        delete m_pTags;
        m_pTags = nullptr;
    }
    if (!g_GCEnabled) {
        CSequenceBaseTrack* child = m_pFirstChild;
        while (child) {
            // The sibling link is read first, since the child is gone after the delete.
            CSequenceBaseTrack* next = child->m_pNext;
            Sequence_DeleteObject(child);
            child = next;
        }
        m_pFirstChild = m_pLastChild = nullptr;
        // Free may have taken the id out already, and an entry is removed only while it still
        // points to this track.
        if (Track_FindById(m_trackId) == this)
            g_TrackIdMap.Remove(m_trackId);
    }
    Sequence_FreeText(m_pName);
}

CSequenceBaseTrack* Track_FindById(int32_t id)
{
    CSequenceBaseTrack* const* track = g_TrackIdMap.Find(id);
    // Find gives the address of the stored pointer, or null for an id that is not in the map.
    return track ? *track : nullptr;
}

CSequenceBaseTrack* TrackFromArg(const RValue* value)
{
    // An object value is handled as an object of the track kind; any other value is read as a
    // number and looked up, so the id of a track that has left the map gives null.
    if (RValue_Kind(value) == VALUE_OBJECT)
        return static_cast<CSequenceBaseTrack*>(Sequence_ObjectArg(value, OBJECT_KIND_SEQUENCE_TRACK));
    return Track_FindById(ZqGI32(value, 0));
}

void CSequenceBaseTrack::LeaveTables()
{
    for (int32_t i = 0; i < m_ownedCurveCount; ++i)
        if (AnimCurve_LeaveTable(m_pOwnedCurves[i]))
            GCContainerRemove(m_pOwnedCurves[i]);
    // Both Free and ReleaseWeakRefs come here, so a second pass must find nothing of this track
    // left to remove.
    if (Track_FindById(m_trackId) == this)
        g_TrackIdMap.Remove(m_trackId);
}

void CSequenceBaseTrack::Free(bool keepMap)
{
    // The tables are left before the base class does its part, while the curve array and the id
    // are still intact.
    LeaveTables();
    CSequenceBaseClass::Free(keepMap);
}

void CSequenceBaseTrack::ReleaseWeakRefs()
{
    LeaveTables();
    CSequenceBaseClass::ReleaseWeakRefs();
}

IKeyframeStore** CSequenceBaseTrack::KeyframeStoreSlot() { return nullptr; }
IKeyframeStore* CSequenceBaseTrack::KeyframeStore() { return nullptr; }

bool CSequenceBaseTrack::Mark(uint32_t* bitset, int32_t bitCount)
{
    if (!ZqObjectBase::Mark(bitset, bitCount))
        return false;
    for (int32_t i = 0; i < m_ownedCurveCount; ++i)
        GC_QueueObject(m_pOwnedCurves[i], false);
    // Earlier siblings are not queued through m_pPrev; they are reached from the parent's child
    // list. A track without a parent therefore queues only the siblings after it.
    if (m_pParent)
        GC_QueueObject(m_pParent, false);
    for (CSequenceBaseTrack* child = m_pFirstChild; child; child = child->m_pNext)
        GC_QueueObject(child, false);
    for (CSequenceBaseTrack* sibling = m_pNext; sibling; sibling = sibling->m_pNext)
        GC_QueueObject(sibling, false);
    // This is the store at the end of the links, which may belong to another track; a track class
    // with its own store queues that one in its own Mark.
    if (IKeyframeStore* store = GetKeyframeStore())
        GC_QueueObject(store, false);
    if (CSequenceBaseTrack* linked = GetLinkedTrack())
        GC_QueueObject(linked, false);
    return true;
}

TrackTag* CSequenceBaseTrack::FindTag(int32_t kind) const
{
    if (!m_pTags)
        return nullptr;
    TrackTag* const* tag = m_pTags->Find(kind);
    return tag ? *tag : nullptr;
}

void CSequenceBaseTrack::SetTag(TrackTag* tag)
{
    if (!m_pTags)
        m_pTags = new TrackTagMap(8);
    // The old tag of this kind is deleted before the new one is stored, so the caller must pass a
    // fresh tag, not the one FindTag returns. Ownership passes to the track.
    delete FindTag(tag->m_kind);
    m_pTags->Insert(tag->m_kind, tag);
}

CSequenceBaseTrack* CSequenceBaseTrack::GetLinkedTrack()
{
    auto* link = static_cast<TagLink*>(FindTag(TRACK_TAG_LINK));
    if (!link)
        return nullptr;
    // An id that is not found leaves m_pTrack null, so the search is repeated on each call and a
    // target made later is still picked up.
    if (!link->m_pTrack) {
        link->m_pTrack = Track_FindById(link->m_trackId);
        GCWriteBarrier(this, link->m_pTrack);
    }
    return link->m_pTrack;
}

IKeyframeStore* CSequenceBaseTrack::GetKeyframeStore()
{
    // A new walk number makes all earlier stamps stale without clearing them. If A links to B and
    // B back to A, walk 7 stamps A and B with 7, meets A's stamp again and stops, so the store of
    // B is returned.
    const uint32_t walk = ++s_linkWalk;
    CSequenceBaseTrack* track = this;
    track->m_linkWalk = walk;
    while (CSequenceBaseTrack* next = track->GetLinkedTrack()) {
        if (next->m_linkWalk == walk)
            break;
        next->m_linkWalk = walk;
        track = next;
    }
    return track->KeyframeStore();
}

int32_t CSequenceBaseTrack::GetNumKeyframes()
{
    IKeyframeStore* store = GetKeyframeStore();
    return store ? store->KeyCount() : 0;
}

void CSequenceBaseTrack::ResolveBuiltinName()
{
    static const struct
    {
        const char* name;
        int32_t id;
    } kNames[] = {
        {"position", 14},          {"scale", 15},           {"gain", 5},
        {"pitch", 6},              {"falloff", 7},          {"rotation", 8},
        {"blend_add", 9},          {"blend_multiply", 10},  {"mask", 12},
        {"subject", 13},           {"origin", 16},          {"image_speed", 17},
        {"image_index", 18},       {"image_angle", 8},      {"image_blend", 10},
        {"frameSize", 20},         {"characterSpacing", 21}, {"lineSpacing", 22},
        {"paragraphSpacing", 23},  {"frame_size", 20},      {"character_spacing", 21},
        {"line_spacing", 22},      {"paragraph_spacing", 23},
    };
    // Cleared first, so a missing or unlisted name ends as 0. Case is ignored and several names
    // share an id: "Image_Angle" and "rotation" both give 8.
    m_builtinName = 0;
    if (!m_pName)
        return;
    for (const auto& entry : kNames) {
        if (strcasecmp(m_pName, entry.name) == 0) {
            m_builtinName = entry.id;
            return;
        }
    }
}

void CSequenceBaseTrack::AppendChild(CSequenceBaseTrack* child)
{
    // The child's old parent and sibling links are overwritten, not undone, so it must not be in
    // another list when it is passed in.
    child->m_pParent = this;
    child->m_pNext = nullptr;
    child->m_pPrev = m_pLastChild;
    if (m_pLastChild) {
        m_pLastChild->m_pNext = child;
        // The collector is told of each new reference: from the previous sibling here, and between
        // parent and child below.
        GCWriteBarrier(m_pLastChild, child);
    } else {
        m_pFirstChild = child;
    }
    m_pLastChild = child;
    GCWriteBarrier(this, child);
    GCWriteBarrier(child, this);
}

void CSequenceBaseTrack::AddOwnedCurve(CAnimCurve* curve)
{
    // The capacity goes 1, 2, 4, 8, so adding a fifth curve to a full array of 4 makes room for 8.
    if (m_ownedCurveCount == m_ownedCurveCapacity) {
        m_ownedCurveCapacity = m_ownedCurveCapacity == 0 ? 1 : m_ownedCurveCapacity * 2;
        MM_REALLOC_INTO(&m_pOwnedCurves, sizeof(CAnimCurve*) * size_t(m_ownedCurveCapacity));
    }
    m_pOwnedCurves[m_ownedCurveCount++] = curve;
    GCWriteBarrier(this, curve);
}

// ---- parameter tracks ----

CSequenceParameterTrack::~CSequenceParameterTrack()
{
    if (m_ppKeyframeCurveData)
        for (int32_t i = 0; i < m_curveDataCount; ++i)
            MM_FREE(m_ppKeyframeCurveData[i]);
    MM_FREE(m_ppKeyframeCurveData);
    MM_FREE(m_pCurveTimes);
    MM_FREE(m_pCurveValues);
}

bool CSequenceParameterTrack::StoreChangedSinceStamp(int32_t stamp)
{
    // The track's own store is asked, not the one reached through links, so a linked track does
    // not report changes of its target here.
    IKeyframeStore* store = KeyframeStore();
    return store ? store->ChangedSinceStamp(stamp) : false;
}

int32_t CSequenceParameterTrack::StoreStamp()
{
    IKeyframeStore* store = KeyframeStore();
    return store ? store->m_changeStamp : -1;
}

// ---- concrete tracks ----

#define SEQUENCE_TRACK_CONSTRUCTOR(Name, Type) \
    Name::Name()                               \
    {                                          \
        m_trackType = Type;                    \
        BuildScriptView();                     \
    }
// The type is set before BuildScriptView is called. A virtual call inside a constructor reaches
// only the overrides of the class being constructed and its bases, so the call has to be made in
// each concrete constructor and not in the base one.
SEQUENCE_TRACK_CONSTRUCTOR(CSequenceGraphicTrack, TRACK_TYPE_GRAPHIC)
SEQUENCE_TRACK_CONSTRUCTOR(CSequenceAudioTrack, TRACK_TYPE_AUDIO)
SEQUENCE_TRACK_CONSTRUCTOR(CSequenceRealTrack, TRACK_TYPE_REAL)
SEQUENCE_TRACK_CONSTRUCTOR(CSequenceColorTrack, TRACK_TYPE_COLOR)
SEQUENCE_TRACK_CONSTRUCTOR(CSequenceBoolTrack, TRACK_TYPE_BOOL)
SEQUENCE_TRACK_CONSTRUCTOR(CSequenceStringTrack, TRACK_TYPE_STRING)
SEQUENCE_TRACK_CONSTRUCTOR(CSequenceSequenceTrack, TRACK_TYPE_SEQUENCE)
SEQUENCE_TRACK_CONSTRUCTOR(CSequenceClipMaskTrack, TRACK_TYPE_CLIPMASK)
SEQUENCE_TRACK_CONSTRUCTOR(CSequenceClipMask_MaskTrack, TRACK_TYPE_CLIPMASK_MASK)
SEQUENCE_TRACK_CONSTRUCTOR(CSequenceClipMask_SubjectTrack, TRACK_TYPE_CLIPMASK_SUBJECT)
SEQUENCE_TRACK_CONSTRUCTOR(CSequenceGroupTrack, TRACK_TYPE_GROUP)
SEQUENCE_TRACK_CONSTRUCTOR(CSequenceSpriteFramesTrack, TRACK_TYPE_SPRITE_FRAMES)
SEQUENCE_TRACK_CONSTRUCTOR(CSequenceInstanceTrack, TRACK_TYPE_INSTANCE)
SEQUENCE_TRACK_CONSTRUCTOR(CSequenceTextTrack, TRACK_TYPE_TEXT)
#undef SEQUENCE_TRACK_CONSTRUCTOR

// The mask and subject tracks are kept only while the track plays its own.
bool CSequenceClipMaskTrack::Mark(uint32_t* bitset, int32_t bitCount)
{
    if (!CSequenceBaseTrack::Mark(bitset, bitCount))
        return false;
    // A link whose target has not been found counts as no link, so the track's own mask and
    // subject are still queued.
    if (!GetLinkedTrack()) {
        if (m_pMaskTrack)
            GC_QueueObject(m_pMaskTrack, false);
        if (m_pSubjectTrack)
            GC_QueueObject(m_pSubjectTrack, false);
    }
    return true;
}
