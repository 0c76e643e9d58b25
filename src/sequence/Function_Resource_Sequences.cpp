// The sequence built-ins of the resource family: sequences made, found, read and changed; their
// tracks, keyframes and keys made and read; an instance's instance-track objects replaced.
// Each checks its own argument count. A sequence or track argument that names nothing is not an
// error: the call does nothing and answers its preset result.
#include "game/Function_Resource_Routines.h"

#include "data/DS_Native.h"
#include "sequence/Anim_Curve.h"
#include "sequence/Sequence_Class.h"
#include "sequence/Sequence_Factory.h"
#include "sequence/Sequence_Manager.h"
#include "sequence/Sequence_Track.h"
#include "sequence/Sequence_Track_Walk.h"
#include "sequence/Sequence_Builtin_Args.h"
#include "vm/Builtin_Args.h"
#include "vm/GC_Object.h"
#include "vm/RuntimeError.h"

#include <algorithm>
#include <vector>

namespace {

// Raises "<name>() - wrong number of arguments" unless argc is count.
bool CountIs(int argc, int count, const char* name)
{
    // Callers return at once on false, with their preset result already in place.
    if (argc == count)
        return true;
    RuntimeError("%s() - wrong number of arguments", name);
    return false;
}

// Answers an array of the ids of one list of sibling tracks, in list order; children are not
// included. The list is walked twice, first to size the array and then to fill it, so it must not
// change in between. A null first track gives an array of no elements.
void PutTrackIds(RValue& result, CSequenceBaseTrack* first)
{
    int32_t count = 0;
    for (CSequenceBaseTrack* t = first; t; t = t->m_pNext)
        ++count;
    RValue* elements = Resource_NewArray(result, count);
    for (CSequenceBaseTrack* t = first; t; t = t->m_pNext)
        RValue_SetReal(elements++, t->m_trackId);
}

RESOURCE_ROUTINE(F_SequenceCreate)
{
    // Stays as the answer if the manager makes no sequence.
    RValue_SetReal(&result, -1);
    CSequence* sequence = g_SequenceManager.NewSequence();
    if (!sequence) {
        RuntimeError("sequence_create() - could not create new sequence");
        return;
    }
    Sequence_GiveObject(result, sequence);
}

RESOURCE_ROUTINE(F_SequenceDestroy)
{
    // Remains the answer after a successful destroy as well, since no other result is written.
    RValue_SetReal(&result, -1);
    if (argc != 1) {
        RuntimeError("sequence_destroy() - requires a sequence ID or object");
        return;
    }
    CSequence* sequence = Sequence_FromArg(&args[0]);
    if (!sequence) {
        RuntimeError("sequence_destroy() - specified sequence not valid");
        return;
    }
    // Sequences marked as editor assets are refused; the test comes before the destroy call, so a
    // refused sequence is untouched.
    if (sequence->m_isEditorAsset) {
        RuntimeError("sequence_destroy() - can't delete a sequence created in the IDE");
        return;
    }
    Sequence_Destroy(sequence);
}

RESOURCE_ROUTINE(F_SequenceExists)
{
    RValue_SetReal(&result, -1);
    if (argc != 1) {
        RuntimeError("sequence_exists() - requires a sequence ID or struct");
        return;
    }
    bool exists = false;
    if (RValue_Kind(&args[0]) == VALUE_OBJECT) {
        auto* sequence = static_cast<CSequence*>(Sequence_ObjectArg(&args[0], OBJECT_KIND_SEQUENCE));
        // A sequence object counts as existing if its index still leads to that same object. One
        // whose index is now empty or taken by another sequence reads 0.
        exists = sequence && Sequence_Data(sequence->m_index) == sequence;
    } else {
        // A number is checked through its index alone, with no object to compare.
        exists = Sequence_Exists(ZqGI32(args, 0));
    }
    RValue_SetReal(&result, exists ? 1 : 0);
}

RESOURCE_ROUTINE(F_SequenceGet)
{
    RValue_SetReal(&result, -1);
    if (argc != 1) {
        RuntimeError("sequence_get() - requires a sequence ID");
        return;
    }
    // Takes an object or a number, and unlike the getters below raises an error when nothing is
    // found.
    CSequence* sequence = Sequence_FromArg(&args[0]);
    if (!sequence) {
        RuntimeError("sequence_get() - specified sequence not valid");
        return;
    }
    Sequence_GiveObject(result, sequence);
}

// A getter of one sequence argument: "<name>() - wrong number of arguments" for another count.
template <const char* Name, class Get>
void SequenceGetter(RValue& result, int argc, RValue* args, Get get)
{
    // Set first, so a wrong count or an unknown sequence answers -1 without further work in the
    // getter.
    RValue_SetReal(&result, -1);
    if (!CountIs(argc, 1, Name))
        return;
    if (CSequence* sequence = Sequence_FromArg(&args[0]))
        get(sequence);
}

// The pair of SequenceGetter for two arguments. The set function reads argument 1 itself, and the
// answer is -1 even when the value was stored.
template <const char* Name, class Set>
void SequenceSetter(RValue& result, int argc, RValue* args, Set set)
{
    RValue_SetReal(&result, -1);
    if (!CountIs(argc, 2, Name))
        return;
    if (CSequence* sequence = Sequence_FromArg(&args[0])) {
        set(sequence);
        // Called after the change is complete, and also when the new value equals the old. Code
        // that changes a sequence without going through this template has to do it itself.
        sequence->BumpStamp();
    }
}

// Named arrays because a string literal cannot be a template argument.
constexpr char kGetName[] = "sequence_get_name";
constexpr char kGetLength[] = "sequence_get_length";
constexpr char kGetFps[] = "sequence_get_fps";
constexpr char kGetLoopMode[] = "sequence_get_loopmode";
constexpr char kGetTracks[] = "sequence_get_tracks";
constexpr char kGetObjects[] = "sequence_get_objects";
constexpr char kName[] = "sequence_name";
constexpr char kLength[] = "sequence_length";
constexpr char kFps[] = "sequence_fps";
constexpr char kLoopMode[] = "sequence_loopmode";

RESOURCE_ROUTINE(F_SequenceGetName)
{
    // A sequence without a name answers an empty string, which keeps it apart from the -1 of an
    // unknown sequence.
    SequenceGetter<kGetName>(result, argc, args,
                             [&](CSequence* s) { RValue_SetString(&result, s->m_pName ? s->m_pName : ""); });
}

RESOURCE_ROUTINE(F_SequenceGetLength)
{
    SequenceGetter<kGetLength>(result, argc, args, [&](CSequence* s) { RValue_SetReal(&result, s->m_length); });
}

RESOURCE_ROUTINE(F_SequenceGetFps)
{
    SequenceGetter<kGetFps>(result, argc, args, [&](CSequence* s) { RValue_SetReal(&result, s->m_playbackSpeed); });
}

RESOURCE_ROUTINE(F_SequenceGetLoopMode)
{
    SequenceGetter<kGetLoopMode>(result, argc, args, [&](CSequence* s) { RValue_SetReal(&result, s->m_loopMode); });
}

RESOURCE_ROUTINE(F_SequenceGetTracks)
{
    // Gives the ids of the top-level tracks; the children of each are read with
    // sequence_track_get_tracks.
    SequenceGetter<kGetTracks>(result, argc, args, [&](CSequence* s) { PutTrackIds(result, s->m_pFirstTrack); });
}

RESOURCE_ROUTINE(F_SequenceGetObjects)
{
    SequenceGetter<kGetObjects>(result, argc, args, [&](CSequence* s) {
        // Collects distinct object indices in the order they are first met. Keys holding 5, -1, 3
        // and 5 give an array of 5 and 3, as -1 is skipped.
        std::vector<int32_t> objects;
        auto visitTrack = [&](CSequenceBaseTrack* track) {
            // Other track types hold keys of other classes, so they are left out before the keys
            // are read as instance keys.
            if (track->m_trackType != TRACK_TYPE_INSTANCE)
                return;
            ForEachOwnKey<CInstanceTrackKey>(track, [&](CInstanceTrackKey* key) {
                if (key->m_objectIndex != -1 &&
                    std::find(objects.begin(), objects.end(), key->m_objectIndex) == objects.end())
                    objects.push_back(key->m_objectIndex);
            });
        };
        {
            // The entry lasts for the braces around the walk, so the sequence is entered while its
            // tracks are visited and is off again before the array is made.
            const SequenceEvalStackEntry sequenceEntry(s);
            WalkTracks(s->m_pFirstTrack, visitTrack);
        }
        // Made after the walk, when the number of distinct objects is known.
        RValue* elements = Resource_NewArray(result, int32_t(objects.size()));
        for (int32_t object : objects)
            RValue_SetReal(elements++, object);
    });
}

RESOURCE_ROUTINE(F_SequenceName)
{
    SequenceSetter<kName>(result, argc, args, [&](CSequence* s) {
        // The new text is copied before the old is freed, so m_pName refers to live text until the
        // copy is ready to replace it.
        char* name = Sequence_CopyText(ZqGS(args, 1));
        Sequence_FreeText(s->m_pName);
        s->m_pName = name;
    });
}

RESOURCE_ROUTINE(F_SequenceLength)
{
    SequenceSetter<kLength>(result, argc, args, [&](CSequence* s) {
        // The limit is tested on the real value, not on the converted one: 0.9 gives a length of 0
        // whatever whole number the conversion makes of it. From 1 upward the whole number is
        // stored.
        const int32_t frames = ZqGI32(args, 1);
        s->m_length = float(ZqGR(args, 1) < 1.0 ? 0 : frames);
    });
}

RESOURCE_ROUTINE(F_SequenceFps)
{
    SequenceSetter<kFps>(result, argc, args, [&](CSequence* s) {
        const float speed = ZqGF(args, 1);
        // A NaN fails the comparison and becomes 0, as negative speeds do.
        s->m_playbackSpeed = speed > 0.0f ? speed : 0.0f;
    });
}

RESOURCE_ROUTINE(F_SequenceLoopMode)
{
    // The mode is stored as given, without a check of its range.
    SequenceSetter<kLoopMode>(result, argc, args, [&](CSequence* s) { s->m_loopMode = ZqGI32(args, 1); });
}

// ---- tracks ----

template <class Get>
void TrackGetter(RValue& result, int argc, RValue* args, const char* name, double preset, Get get)
{
    // The preset differs by getter: the number of keyframes and the child tracks answer 0 when the
    // track is not found, the others -1.
    RValue_SetReal(&result, preset);
    if (!CountIs(argc, 1, name))
        return;
    if (CSequenceBaseTrack* track = TrackFromArg(&args[0]))
        get(track);
}

RESOURCE_ROUTINE(F_TrackGetName)
{
    TrackGetter(result, argc, args, "sequence_track_get_name", -1, [&](CSequenceBaseTrack* t) {
        // An unnamed track answers an empty string.
        RValue_SetString(&result, t->m_pName ? t->m_pName : "");
    });
}

RESOURCE_ROUTINE(F_TrackGetType)
{
    TrackGetter(result, argc, args, "sequence_track_get_type", -1,
                [&](CSequenceBaseTrack* t) { RValue_SetReal(&result, t->m_trackType); });
}

RESOURCE_ROUTINE(F_TrackGetTracks)
{
    // Lists the direct children; a script goes deeper by calling it again on each id.
    TrackGetter(result, argc, args, "sequence_track_get_tracks", 0,
                [&](CSequenceBaseTrack* t) { PutTrackIds(result, t->m_pFirstChild); });
}

RESOURCE_ROUTINE(F_TrackGetAnimCurves)
{
    TrackGetter(result, argc, args, "sequence_track_get_animcurves", -1, [&](CSequenceBaseTrack* t) {
        // One element for each slot, with -1 for an empty one, so that places in the array match
        // places in the track's own list.
        RValue* elements = Resource_NewArray(result, t->m_ownedCurveCount);
        for (int32_t i = 0; i < t->m_ownedCurveCount; ++i)
            RValue_SetReal(&elements[i], t->m_pOwnedCurves[i] ? t->m_pOwnedCurves[i]->m_id : -1);
    });
}

RESOURCE_ROUTINE(F_TrackGetNumKeyframes)
{
    TrackGetter(result, argc, args, "sequence_track_get_numkeyframes", 0,
                [&](CSequenceBaseTrack* t) { RValue_SetReal(&result, t->GetNumKeyframes()); });
}

// The id of a real key's curve: one the track owns when the key has its own, else the table's.
int32_t KeyCurveId(CSequenceBaseTrack* track, const CRealTrackKey* key)
{
    // For an embedded curve the loop serves as a check that the track still owns a curve with that
    // id. The curve table is not tried when it does not, and the answer is -1.
    if (key->m_curve.m_embedded) {
        for (int32_t i = 0; i < track->m_ownedCurveCount; ++i)
            if (track->m_pOwnedCurves[i] && track->m_pOwnedCurves[i]->m_id == key->m_curve.m_curveIndex)
                return track->m_pOwnedCurves[i]->m_id;
        return -1;
    }
    // A curve that is not embedded is looked up in the shared table, and an index that finds
    // nothing answers -1.
    const CAnimCurve* curve = AnimCurve_Data(key->m_curve.m_curveIndex);
    return curve ? curve->m_id : -1;
}

// The keys of a keyframe's first channel by track type; a key of another kind reads as absent.
void PutKeyFields(int32_t map, CSequenceBaseTrack* track, CTrackKeyBase* first)
{
    // Each case adds entries under fixed names that scripts read. Key_As gives null for a key of
    // another class, and then the entries are missing from the map rather than preset.
    switch (track->m_trackType) {
    case TRACK_TYPE_GRAPHIC:
        if (auto* key = Key_As<CGraphicTrackKey>(first))
            DsMap_AddReal(map, "sprite_index", key->m_spriteIndex);
        break;
    case TRACK_TYPE_AUDIO:
        if (auto* key = Key_As<CAudioTrackKey>(first)) {
            DsMap_AddReal(map, "sound_index", key->m_soundIndex);
            DsMap_AddReal(map, "emitter_index", key->m_emitterIndex);
            DsMap_AddReal(map, "mode", key->m_playbackMode);
        }
        break;
    case TRACK_TYPE_REAL:
        if (auto* key = Key_As<CRealTrackKey>(first)) {
            DsMap_AddReal(map, "value", key->m_value);
            // The id is -1 when the key has no curve that can be found.
            DsMap_AddReal(map, "curve_index", KeyCurveId(track, key));
        }
        break;
    case TRACK_TYPE_COLOR:
        if (auto* key = Key_As<CColorTrackKey>(first))
            DsMap_AddReal(map, "value", double(key->m_colour));
        break;
    case TRACK_TYPE_BOOL:
        if (auto* key = Key_As<CBoolTrackKey>(first))
            DsMap_AddReal(map, "value", key->m_value ? 1 : 0);
        break;
    case TRACK_TYPE_STRING:
        if (auto* key = Key_As<CStringTrackKey>(first))
            DsMapAddString(map, "value", key->m_pValue ? key->m_pValue : "");
        break;
    case TRACK_TYPE_SEQUENCE:
        if (auto* key = Key_As<CSequenceTrackKey>(first))
            DsMap_AddReal(map, "sequence_index", key->m_sequenceIndex);
        break;
    case TRACK_TYPE_INSTANCE:
        if (auto* key = Key_As<CInstanceTrackKey>(first))
            DsMap_AddReal(map, "object_index", key->m_objectIndex);
        break;
    case TRACK_TYPE_TEXT:
        if (auto* key = Key_As<CTextTrackKey>(first)) {
            DsMapAddString(map, "text", key->m_pText ? key->m_pText : "");
            // A stored value other than 1 is reported as 0.
            DsMap_AddReal(map, "wrap", key->m_wrap == 1 ? 1 : 0);
            // Two alignments share one number, the horizontal in the low byte and the vertical in
            // the next: 0x0201 gives alignmentV 2 and alignmentH 1.
            DsMap_AddReal(map, "alignmentV", (key->m_alignment >> 8) & 0xFF);
            DsMap_AddReal(map, "alignmentH", key->m_alignment & 0xFF);
            DsMap_AddReal(map, "font_index", key->m_fontIndex);
        }
        break;
    default:
        break;
    }
}

// Has to list the same types as the switch in PutKeyFields. A type listed only here would give a
// map without key fields, and one handled only there would never be reached.
bool KeyframeHasMap(int32_t type)
{
    switch (type) {
    case TRACK_TYPE_GRAPHIC:
    case TRACK_TYPE_AUDIO:
    case TRACK_TYPE_REAL:
    case TRACK_TYPE_COLOR:
    case TRACK_TYPE_BOOL:
    case TRACK_TYPE_STRING:
    case TRACK_TYPE_SEQUENCE:
    case TRACK_TYPE_INSTANCE:
    case TRACK_TYPE_TEXT:
        return true;
    default:
        return false;
    }
}

RESOURCE_ROUTINE(F_TrackGetKeyframe)
{
    RValue_SetReal(&result, -1);
    if (!CountIs(argc, 2, "sequence_track_get_keyframe"))
        return;
    CSequenceBaseTrack* track = TrackFromArg(&args[0]);
    const int32_t index = ZqGI32(args, 1);
    // The order matters: the null test comes first because the later ones call through the track.
    // With four keyframes the valid indices are 0 to 3.
    if (!track || index < 0 || index >= track->GetNumKeyframes() || !KeyframeHasMap(track->m_trackType))
        return;
    CKeyframeBase* keyframe = track->GetKeyframeStore()->KeyframeAt(index);
    if (!keyframe)
        return;
    int32_t pos = 0;
    // With the position starting at 0, Next gives the first channel's element, or null when there
    // is none. Other channels are not reported.
    KeyChannelMap::Element* first = keyframe->m_pChannels->Next(&pos);
    // Created after the last check that can return, so a failed call leaves no map behind. Nothing
    // here destroys it: its id goes to the script as the result.
    const int32_t map = DsMap_CreateFromPairs(0);
    DsMap_AddReal(map, "key", keyframe->m_frame);
    DsMap_AddReal(map, "length", keyframe->m_length);
    DsMap_AddReal(map, "stretch", keyframe->m_stretch ? 1 : 0);
    DsMap_AddReal(map, "disabled", keyframe->m_disabled ? 1 : 0);
    // A keyframe with no channel still answers a map, holding just the four entries above.
    if (first)
        PutKeyFields(map, track, first->value);
    RValue_SetReal(&result, map);
}

// Accepts the run of types from graphic to group and three that lie outside it. The range test
// relies on the numeric order of the track types, so a type inserted into that run is accepted
// without a change here.
bool IsTrackType(int32_t type)
{
    return (type >= TRACK_TYPE_GRAPHIC && type <= TRACK_TYPE_GROUP) || type == TRACK_TYPE_SPRITE_FRAMES ||
           type == TRACK_TYPE_INSTANCE || type == TRACK_TYPE_TEXT;
}

RESOURCE_ROUTINE(F_TrackNew)
{
    RValue_SetReal(&result, -1);
    if (argc != 1) {
        RuntimeError("sequencetrack_new() - requires a type parameter");
        return;
    }
    const int32_t type = ZqGI32(args, 0);
    // A type that fails the check never reaches Track_New, and both ways of failing end in the
    // same error.
    CSequenceBaseTrack* track = IsTrackType(type) ? Track_New(type) : nullptr;
    if (!track) {
        RuntimeError("Unsupported track type");
        return;
    }
    Sequence_GiveObject(result, track);
}

RESOURCE_ROUTINE(F_KeyframeNew)
{
    RValue_SetReal(&result, -1);
    if (argc != 1) {
        RuntimeError("sequencekeyframe_new() - requires a type parameter");
        return;
    }
    // No check of the type comes first here: a null from Keyframe_New is what marks it as
    // unsupported.
    CKeyframeBase* keyframe = Keyframe_New(ZqGI32(args, 0));
    if (!keyframe) {
        RuntimeError("Unsupported keyframe type");
        return;
    }
    Sequence_GiveObject(result, keyframe);
}

RESOURCE_ROUTINE(F_KeyframeDataNew)
{
    RValue_SetReal(&result, -1);
    if (argc != 1) {
        RuntimeError("sequencekeyframedata_new() - requires a type parameter");
        return;
    }
    // Makes a single key rather than a keyframe, and again leaves it to the factory to refuse a
    // type.
    CTrackKeyBase* key = Key_New(ZqGI32(args, 0));
    if (!key) {
        RuntimeError("Unsupported keyframe type");
        return;
    }
    Sequence_GiveObject(result, key);
}

RESOURCE_ROUTINE(F_InstanceOverrideObject)
{
    RValue_SetReal(&result, -1);
    if (!CountIs(argc, 3, "sequence_instance_override_object"))
        return;
    // An argument of the wrong kind raises an error, whereas an instance whose sequence is not
    // found returns quietly further down.
    ZqObjectBase* obj = Sequence_ObjectArg(&args[0], OBJECT_KIND_SEQUENCE_INSTANCE);
    if (!obj) {
        RuntimeError("sequence_instance_override_object() - specified sequence instance is not valid");
        return;
    }
    // The cast relies on the kind asked for in the lookup above.
    auto* instance = static_cast<CSequenceInstance*>(obj);
    CSequence* sequence = Sequence_Data(instance->m_sequenceIndex);
    if (!sequence)
        return;
    const int32_t object = ZqGI32(args, 1);
    const int32_t replacement = ZqGI32(args, 2);
    // Keeps the sequence entered on the evaluation stack for the rest of the routine, which covers
    // the call below.
    const SequenceEvalStackEntry sequenceEntry(sequence);
    // Starts at the first top-level track and passes the object to replace and then its
    // replacement, in the order the script gave them. The result stays -1.
    g_SequenceManager.CreateTrackInstances(instance, sequence->m_pFirstTrack, object, replacement, -1);
}

// The names scripts call and the routines behind them. Some differ from the name in the routine's
// own messages, such as sequence_track_new and sequencetrack_new.
constexpr BuiltinRoutine kRoutines[] = {
    {"sequence_create", F_SequenceCreate},
    {"sequence_destroy", F_SequenceDestroy},
    {"sequence_exists", F_SequenceExists},
    {"sequence_get", F_SequenceGet},
    {"sequence_get_name", F_SequenceGetName},
    {"sequence_get_length", F_SequenceGetLength},
    {"sequence_get_fps", F_SequenceGetFps},
    {"sequence_get_loopmode", F_SequenceGetLoopMode},
    {"sequence_get_tracks", F_SequenceGetTracks},
    {"sequence_get_objects", F_SequenceGetObjects},
    {"sequence_name", F_SequenceName},
    {"sequence_length", F_SequenceLength},
    {"sequence_fps", F_SequenceFps},
    {"sequence_loopmode", F_SequenceLoopMode},
    {"sequence_track_get_name", F_TrackGetName},
    {"sequence_track_get_type", F_TrackGetType},
    {"sequence_track_get_tracks", F_TrackGetTracks},
    {"sequence_track_get_animcurves", F_TrackGetAnimCurves},
    {"sequence_track_get_numkeyframes", F_TrackGetNumKeyframes},
    {"sequence_track_get_keyframe", F_TrackGetKeyframe},
    {"sequence_track_new", F_TrackNew},
    {"sequence_keyframe_new", F_KeyframeNew},
    {"sequence_keyframedata_new", F_KeyframeDataNew},
    {"sequence_instance_override_object", F_InstanceOverrideObject},
};

BuiltinRoutines ResourceSequence_Routines()
{
    return kRoutines;
}

// Runs during static initialisation to hand the function, not the table, to the resource family,
// which gets the table by calling it. The value of the flag itself carries no meaning.
const bool s_RoutinesOffered = (g_pResourceSequenceRoutines = ResourceSequence_Routines, true);

} // namespace
