#pragma once
// Tracks: the base of every track, its tags and links, the registry of live tracks by id, and
// the concrete track classes with the keyframe store each plays.
#include "sequence/Keyframe_Store.h"
#include "vm/GC_Object.h"
#include "vm/PropertyMap.h"

#include <cstdint>

class CAnimCurve;
struct CurveSample;
struct RValue;
class CSequenceBaseTrack;
class TrackEvalNode;

// Track type ids (12, 15 and 16 are not used).
enum : int32_t {
    TRACK_TYPE_GRAPHIC = 1,
    TRACK_TYPE_AUDIO = 2,
    TRACK_TYPE_REAL = 3,
    TRACK_TYPE_COLOR = 4,
    TRACK_TYPE_BOOL = 5,
    TRACK_TYPE_STRING = 6,
    TRACK_TYPE_SEQUENCE = 7,
    TRACK_TYPE_CLIPMASK = 8,
    TRACK_TYPE_CLIPMASK_MASK = 9,
    TRACK_TYPE_CLIPMASK_SUBJECT = 10,
    TRACK_TYPE_GROUP = 11,
    TRACK_TYPE_SPRITE_FRAMES = 13,
    TRACK_TYPE_INSTANCE = 14,
    TRACK_TYPE_TEXT = 17,
};

// Tag kinds; a track holds at most one tag of each.
enum : int32_t { TRACK_TAG_LINK = 0, TRACK_TAG_INVISIBLE = 1, TRACK_TAG_DISABLE = 2 };

// A small record a track owns (not a script object).
class TrackTag
{
public:
    explicit TrackTag(int32_t kind) : m_kind(kind) {}
    virtual ~TrackTag() = default;
    const int32_t m_kind;
};

// The track whose keyframes this one plays: its id, and the track once it was found.
class TagLink : public TrackTag
{
public:
    explicit TagLink(int32_t trackId) : TrackTag(TRACK_TAG_LINK), m_trackId(trackId) {}
    ~TagLink() override { m_pTrack = nullptr; }
    int32_t m_trackId;
    CSequenceBaseTrack* m_pTrack = nullptr;
};

class TagInvisible : public TrackTag
{
public:
    TagInvisible() : TrackTag(TRACK_TAG_INVISIBLE) {}
};

class TagDisable : public TrackTag
{
public:
    TagDisable() : TrackTag(TRACK_TAG_DISABLE) {}
};

using TrackTagMap = RobinHoodMap<int32_t, TrackTag*, PropertyMap_HashKey>;
using TrackIdMap = RobinHoodMap<int32_t, CSequenceBaseTrack*, PropertyMap_HashKey>;

// Every live track by its id; ids come from g_NextTrackId and are never reused within a run.
extern int32_t g_NextTrackId;
extern TrackIdMap g_TrackIdMap;

class CSequenceBaseTrack : public CSequenceBaseClass
{
public:
    CSequenceBaseTrack();
    ~CSequenceBaseTrack() override;
    bool Mark(uint32_t* bitset, int32_t bitCount) override;
    void Free(bool keepMap) override;
    void ReleaseWeakRefs() override;

    // Gives the track its script class and properties, once its type is known.
    virtual void BuildScriptView();
    // The field that holds the track's own store, and that store; none for tracks without keys.
    virtual IKeyframeStore** KeyframeStoreSlot();
    virtual IKeyframeStore* KeyframeStore();

    // The track the link names, found through g_TrackIdMap and remembered; none while unresolved.
    CSequenceBaseTrack* GetLinkedTrack();
    // The last track reached along links (a chain that comes back to a track it passed stops
    // there); the track itself when it is not linked.
    CSequenceBaseTrack* LinkEnd();
    // The store of LinkEnd.
    IKeyframeStore* GetKeyframeStore();
    int32_t GetNumKeyframes();
    // Sets the parameter id from the name.
    void ResolveBuiltinName();

    // Puts a tag in the tag map (made on first need), replacing and deleting one of its kind.
    void SetTag(TrackTag* tag);
    TrackTag* FindTag(int32_t kind) const;
    // Appends a track to the child list.
    void AppendChild(CSequenceBaseTrack* child);
    // Appends a curve to the owned curves.
    void AddOwnedCurve(CAnimCurve* curve);
    // False when the track carries a TagInvisible, or a TagDisable.
    bool IsVisible() const;
    bool IsEnabled() const;
    // The first child, along the child list, with that parameter id; null when none.
    CSequenceBaseTrack* FindChildByParameter(int32_t id) const;

    int32_t m_trackId = 0;
    int32_t m_trackType = 0;
    char* m_pName = nullptr;
    int32_t m_builtinName = 0; // the parameter id
    int32_t m_traits = 0;
    uint8_t m_isCreationTrack = 0;
    int32_t m_ownedCurveCount = 0;
    int32_t m_ownedCurveCapacity = 0;
    CAnimCurve** m_pOwnedCurves = nullptr;
    CSequenceBaseTrack* m_pParent = nullptr;
    CSequenceBaseTrack* m_pFirstChild = nullptr;
    CSequenceBaseTrack* m_pLastChild = nullptr;
    TrackTagMap* m_pTags = nullptr;
    CSequenceBaseTrack* m_pNext = nullptr;
    CSequenceBaseTrack* m_pPrev = nullptr;

private:
    // Owned curves out of the curve table, and the track out of the id map.
    void LeaveTables();
    uint32_t m_linkWalk = 0; // the link walk that last passed this track
};

// A live track by id; null when none.
CSequenceBaseTrack* Track_FindById(int32_t id);
// The track a built-in's argument names: a track object, or a track id; null when none.
CSequenceBaseTrack* TrackFromArg(const RValue* value);

// The store field of the tracks with keys; with the collector off the track deletes its store.
template <class Base, class KeyPtr>
class CTrackWithStore : public Base
{
public:
    using StoreType = CKeyFrameStore<KeyPtr>;
    ~CTrackWithStore() override
    {
        if (!g_GCEnabled)
            Sequence_DeleteObject(m_pStore);
    }
    bool Mark(uint32_t* bitset, int32_t bitCount) override
    {
        if (!Base::Mark(bitset, bitCount))
            return false;
        // Kept even while a link plays another store: the link may come undone later.
        if (m_pStore)
            GC_QueueObject(m_pStore, false);
        return true;
    }
    IKeyframeStore** KeyframeStoreSlot() override { return &m_pStore; }
    IKeyframeStore* KeyframeStore() override { return m_pStore; }

    IKeyframeStore* m_pStore = nullptr;
};

// One channel's points of a parameter track, sorted by x as built; never built while count is -1.
struct CurveDataRow
{
    int32_t count = -1;
    int32_t capacity = 0;
    CurveSample* points = nullptr; // owned
};

// The base of animated-parameter tracks.
class CSequenceParameterTrack : public CSequenceBaseTrack
{
public:
    ~CSequenceParameterTrack() override;
    // ChangedSinceStamp of the own store; false without one.
    virtual bool StoreChangedSinceStamp(int32_t stamp);
    // The own store's change stamp; -1 without one.
    virtual int32_t StoreStamp();

    // The value of one channel at x from the cached curve data (rebuilt when the store changed);
    // false when the track is disabled, has no keys or the channel no points.
    bool EvaluateChannel(int32_t channel, float x, float sequenceLength, float* out);
    // Rebuilds one row of curve data from the keys of the effective store.
    void BuildCurveData(int32_t row, float sequenceLength);
    // The row of a channel; null when it was never built.
    const CurveDataRow* CurveRow(int32_t row) const;

    int32_t m_interpolation = 0;
    int32_t m_curveRowCount = 0;
    CurveDataRow* m_pCurveRows = nullptr; // owned
    int32_t m_curveDataStamp = 0;          // the store stamp the rows were built from
    int32_t m_curveDataChecked = 0;        // the change counter at the last check
    bool m_curveDataEverChecked = false;

private:
    bool CurveDataCurrent(int32_t channel, float sequenceLength);
};

#define SEQUENCE_TRACK_CLASS(Name, Base, KeyPtr)              \
    class Name : public CTrackWithStore<Base, KeyPtr>         \
    {                                                         \
    public:                                                   \
        Name();                                               \
    };
SEQUENCE_TRACK_CLASS(CSequenceGraphicTrack, CSequenceBaseTrack, CGraphicTrackKey*)
SEQUENCE_TRACK_CLASS(CSequenceAudioTrack, CSequenceBaseTrack, CAudioTrackKey*)
SEQUENCE_TRACK_CLASS(CSequenceBoolTrack, CSequenceBaseTrack, CBoolTrackKey*)
SEQUENCE_TRACK_CLASS(CSequenceStringTrack, CSequenceBaseTrack, CStringTrackKey*)
SEQUENCE_TRACK_CLASS(CSequenceSequenceTrack, CSequenceBaseTrack, CSequenceTrackKey*)
SEQUENCE_TRACK_CLASS(CSequenceSpriteFramesTrack, CSequenceBaseTrack, CSpriteFramesTrackKey*)
SEQUENCE_TRACK_CLASS(CSequenceInstanceTrack, CSequenceBaseTrack, CInstanceTrackKey*)
SEQUENCE_TRACK_CLASS(CSequenceTextTrack, CSequenceBaseTrack, CTextTrackKey*)
#undef SEQUENCE_TRACK_CLASS

class CSequenceRealTrack : public CTrackWithStore<CSequenceParameterTrack, CRealTrackKey*>
{
public:
    CSequenceRealTrack();
    void BuildScriptView() override;
    bool EvaluateAtTime(int32_t channel, float x, float sequenceLength, float* out);
};

class CSequenceColorTrack : public CTrackWithStore<CSequenceParameterTrack, CColorTrackKey*>
{
public:
    CSequenceColorTrack();
    void BuildScriptView() override;
    // The four channels (alpha, red, green, blue) packed with red in the low byte.
    bool EvaluateAtTime(int32_t channel, float x, float sequenceLength, uint32_t* out);
};

class CSequenceGroupTrack : public CSequenceBaseTrack
{
public:
    CSequenceGroupTrack();
};

class CSequenceClipMask_MaskTrack : public CSequenceBaseTrack
{
public:
    CSequenceClipMask_MaskTrack();
};

class CSequenceClipMask_SubjectTrack : public CSequenceBaseTrack
{
public:
    CSequenceClipMask_SubjectTrack();
};

// EvaluateAtTime of the last track along the links; false when that track is not of the kind
// asked.
bool ParameterTrack_EvaluateLinked(CSequenceBaseTrack* track, int32_t channel, float x, float sequenceLength,
                                   float* out);
bool ParameterTrack_EvaluateLinked(CSequenceBaseTrack* track, int32_t channel, float x, float sequenceLength,
                                   uint32_t* out);
// The integral of the track's own row over time from start to end, not below 0.
bool ParameterTrack_IntegrateImageSpeed(CSequenceParameterTrack* track, int32_t channel, float start, float end,
                                        float* out);

class CSequenceClipMaskTrack : public CSequenceBaseTrack
{
public:
    CSequenceClipMaskTrack();
    bool Mark(uint32_t* bitset, int32_t bitCount) override;
    void BuildScriptView() override;
    CSequenceClipMask_MaskTrack* m_pMaskTrack = nullptr;
    CSequenceClipMask_SubjectTrack* m_pSubjectTrack = nullptr;
};
