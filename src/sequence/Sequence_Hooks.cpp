// Sprites read their sequence records, layers play their sequence elements, and the game data
// reader hands over the timelines, curves and sequences, and the frame runs timeline moments,
// through the hooks filled here; sequences, curves and timelines join the asset names.
#include "sequence/Anim_Curve.h"
#include "sequence/Sequence_Class.h"
#include "sequence/Sequence_Draw.h"
#include "sequence/Sequence_Manager.h"
#include "sequence/Sequence_Play_Head.h"
#include "sequence/Sequence_Table.h"
#include "sequence/Sequence_Track.h"
#include "sequence/Timeline.h"

#include "game/Chunk_Readers.h"
#include "game/Event_Dispatch.h"
#include "game/Function_Resource.h"
#include "room/Sequence_Element_Hooks.h"
#include "sprite/Sprite_Class.h"
#include "vm/GCObjectContainer.h"
#include "vm/GC_Object.h"

namespace {

// The sequence is returned even when Load fails; originRead tells the two cases apart. The origins
// are written only on success, so otherwise the caller's own values stand.
CSequence* ReadSpriteSequence(const ChunkReader& chunk, size_t entry, bool* originRead, float* xOrigin, float* yOrigin)
{
    auto* sequence = new CSequence();
    sequence->m_isEditorAsset = 1;
    // The sprite keeps it: the collector must not take it while it runs.
    if (g_GCEnabled)
        GCContainerAdd(sequence);
    *originRead = sequence->Load(chunk, entry);
    if (*originRead) {
        *xOrigin = sequence->m_xOrigin;
        *yOrigin = sequence->m_yOrigin;
    }
    return sequence;
}

void ReleaseSpriteSequence(CSequence* sequence)
{
    Sequence_ReleaseObject(sequence);
}

// Flattens the sequence into plain lists that the sprite can read without knowing tracks or keys.
// Entries are appended, so lists that are not empty on entry keep their old content in front.
void DescribeSpriteSequence(CSequence* sequence, SpriteSequenceInfo* info)
{
    info->speed = sequence->m_playbackSpeed;
    info->speedType = sequence->m_playbackSpeedType;
    const IKeyframeStore* messages = sequence->m_pMessageEventStore;
    info->hasMessages = messages && messages->m_count > 0;
    // Gives one entry per message, not per keyframe: a keyframe at 5 whose key holds two messages
    // adds two entries at 5. Only the first key of each keyframe is looked at.
    for (int32_t k = 0; info->hasMessages && k < messages->m_count; ++k) {
        const CKeyframeBase* keyframe = messages->KeyframeAt(k);
        const auto* key = keyframe ? Key_As<CMessageEventKey>(Keyframe_FirstKey(keyframe)) : nullptr;
        for (int32_t m = 0; key && m < key->m_messageCount; ++m)
            info->messages.push_back({keyframe->m_frame, key->m_pMessages[m]});
    }
    // Takes the first sprite frames track among the top-level tracks; nested tracks are not
    // searched. hasFrames says that such a track exists, even if it has no store or no keys.
    CSequenceBaseTrack* frames = sequence->m_pFirstTrack;
    while (frames && frames->m_trackType != TRACK_TYPE_SPRITE_FRAMES)
        frames = frames->m_pNext;
    info->hasFrames = frames != nullptr;
    const IKeyframeStore* store = frames ? frames->GetKeyframeStore() : nullptr;
    for (int32_t k = 0; store && k < store->m_count; ++k) {
        const CKeyframeBase* keyframe = store->KeyframeAt(k);
        if (!keyframe)
            continue;
        // A keyframe without a key still adds an entry, with image -1, so its stretch of time is
        // not lost from the list.
        const auto* key = Key_As<CSpriteFramesTrackKey>(Keyframe_FirstKey(keyframe));
        info->frames.push_back({keyframe->m_frame, keyframe->m_length, key ? key->m_imageIndex : -1});
    }
}

int32_t TimelineMomentCount(int32_t timeline)
{
    // A missing timeline gives -1, which sets it apart from a timeline that exists but has no
    // moments.
    const CTimeLine* t = TimeLine_Data(timeline);
    return t ? t->GetCount() : -1;
}

int32_t TimelineFirstAtOrAfter(int32_t timeline, double position)
{
    // For a missing timeline the result is 0, which already lies past the end given the count of
    // -1.
    const CTimeLine* t = TimeLine_Data(timeline);
    return t ? t->FirstMomentAtOrAfter(position) : 0;
}

int32_t TimelineLastAtOrBefore(int32_t timeline, double position)
{
    // Here a missing timeline gives -1, the place before the first moment, so a walk downwards
    // from it ends at once.
    const CTimeLine* t = TimeLine_Data(timeline);
    return t ? t->LastMomentAtOrBefore(position) : -1;
}

// The asset lookups take no name for a missing timeline.
const char* TimelineAssetName(int32_t index)
{
    return TimeLine_Exists(index) ? TimeLine_Name(index) : nullptr;
}

// Before a game is read: no timelines, and views made anew with the game's variable ids.
void ResetBeforeGame()
{
    TimeLine_Init();
    Sequence_ForgetPrototypes();
}

// An instance is made even when the index names no sequence; it then keeps the speed scale its
// constructor gave it. The returned id is what the other two element hooks take, and -1 means that
// no instance was made.
int32_t NewElementInstance(int32_t sequenceIndex, float headPosition, float speedScale)
{
    CSequenceInstance* inst = g_SequenceManager.NewInstance();
    if (!inst)
        return -1;
    inst->m_sequenceIndex = sequenceIndex;
    inst->m_headPosition = headPosition;
    if (Sequence_Data(sequenceIndex))
        inst->m_speedScale = speedScale;
    return inst->m_id;
}

void PerformElementEvent(int32_t instanceId, int32_t type, int32_t subtype)
{
    // An id whose instance is gone is ignored, so the caller need not check it first.
    if (CSequenceInstance* inst = SequenceInstance_Data(instanceId))
        g_SequenceManager.PerformSequenceEvent(inst, type, subtype);
}

bool DestroyElementInstance(int32_t instanceId)
{
    CSequenceInstance* inst = SequenceInstance_Data(instanceId);
    if (!inst)
        return false;
    // The event has to run before the destruction, while the instance and its state are still
    // there for the event's code to use.
    g_SequenceManager.PerformSequenceEvent(inst, 12, 0);
    g_SequenceManager.DestroyInstance(inst);
    return true;
}

// The initialiser is run for its side effects: the comma expression fills the hook tables during
// static initialisation and ends in true. The order of such initialisation between source files is
// not fixed, so the hook variables need constant initialisers; one set up later at run time would
// wipe what is stored here. The braces are positional and must follow the member order of each
// struct.
const bool s_HooksFilled =
    (g_SpriteSequenceHooks = SpriteSequenceHooks{ReadSpriteSequence, ReleaseSpriteSequence, DescribeSpriteSequence},
     g_SequenceElementHooks = SequenceElementHooks{NewElementInstance, PerformElementEvent, DestroyElementInstance,
                                                   SequenceElement_Draw},
     g_ChunkReaderHooks.timeLines = TimeLine_Load, g_ChunkReaderHooks.animCurves = AnimCurve_Load,
     g_ChunkReaderHooks.sequences = Sequence_Load, g_ChunkReaderHooks.resetTimeLines = ResetBeforeGame,
     g_AnimCurveAssets = AssetTableHooks{AnimCurve_FindByName, AnimCurve_Name},
     g_SequenceAssets = AssetTableHooks{Sequence_IndexByName, Sequence_Name},
     g_TimelineAssets = AssetTableHooks{TimeLine_FindByName, TimelineAssetName},
     g_TimelineHooks = TimelineHooks{TimeLine_GetMoment, TimelineMomentCount, TimelineFirstAtOrAfter,
                                     TimelineLastAtOrBefore, TimeLine_Prepare, TimeLine_Name},
     true);

} // namespace
