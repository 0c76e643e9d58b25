// What scripts see of tracks: "SequenceTrack" for most types, with the clip mask's "mask" and
// "subject" and the parameter tracks' "interpolation" on their own classes.
#include "sequence/Sequence_Track.h"

#include "sequence/Sequence_View_Support.h"
#include "sequence/Track_List.h"
#include "vm/GC_Object.h"
#include "vm/RuntimeError.h"
#include "vm/Value_Convert.h"

#include <iterator>

namespace {

// The cast is unchecked: it holds because the accessors here are listed only in member tables that
// are built onto tracks.
CSequenceBaseTrack* TrackOf(CInstance* self) { return static_cast<CSequenceBaseTrack*>(View_Self(self)); }

void GetName(RValue& result, CInstance* self, CInstance*, int, RValue** args)
{
    // Getters find the index in args[0], setters in args[1], because a setter's args[0] is the new
    // value. A property that is a single value refuses an index before it does anything else.
    View_RefuseIndex(View_IndexArg(args, 0));
    View_GiveText(result, TrackOf(self)->m_pName);
}

// A new name may name another parameter.
void SetName(RValue&, CInstance* self, CInstance*, int, RValue** args)
{
    View_RefuseIndex(View_IndexArg(args, 1));
    CSequenceBaseTrack* track = TrackOf(self);
    View_ReplaceText(track->m_pName, args[0]);
    // Has to follow the replacement, since it works from the name the track holds now.
    track->ResolveBuiltinName();
}

void GetTraits(RValue& result, CInstance* self, CInstance*, int, RValue** args)
{
    View_RefuseIndex(View_IndexArg(args, 0));
    View_GiveInt32(result, TrackOf(self)->m_traits);
}

void GetChildren(RValue& result, CInstance* self, CInstance*, int, RValue** args)
{
    // The index is passed on instead of refused: this property is a list, and an index picks one
    // child.
    TrackList_Give(result, TrackOf(self)->m_pFirstChild, View_IndexArg(args, 0));
}

void SetChildren(RValue&, CInstance* self, CInstance*, int, RValue** args)
{
    CSequenceBaseTrack* track = TrackOf(self);
    // The track is given twice, once as the object that owns the list ends and once as the parent
    // its new children get. A sequence's top level differs in the second.
    TrackList_Write({&track->m_pFirstChild, &track->m_pLastChild, track, track}, args[0], View_IndexArg(args, 1));
}

// "visible" and "enabled" are the absence of a tag of their kind.
template <int32_t TagKind>
void GetUntagged(RValue& result, CInstance* self, CInstance*, int, RValue** args)
{
    View_RefuseIndex(View_IndexArg(args, 0));
    RValue_SetReal(&result, TrackOf(self)->FindTag(TagKind) ? 0.0 : 1.0);
}

// Turns a script's true into "no tag of this kind" and false into "a tag of this kind", so the
// stored state is the opposite of the property.
template <int32_t TagKind>
void SetUntagged(RValue&, CInstance* self, CInstance*, int, RValue** args)
{
    View_RefuseIndex(View_IndexArg(args, 1));
    CSequenceBaseTrack* track = TrackOf(self);
    const bool on = RValue_ToBool(args[0]);
    TrackTag* tag = track->FindTag(TagKind);
    // Leaves when the track is already as asked. Setting "visible" to false on a track without the
    // tag compares false with true, goes on and adds one; setting it to true on that track
    // compares true with true and returns, so a tag is neither doubled nor removed twice.
    if (on == (tag == nullptr))
        return;
    if (on) {
        // Past the test above, on means a tag was found, so the tag collection exists. The tag
        // leaves it before the delete, or the collection would briefly hold a dead pointer.
        track->m_pTags->Remove(TagKind);
        delete tag;
    } else if (TagKind == TRACK_TAG_INVISIBLE) {
        track->SetTag(new TagInvisible());
    } else {
        track->SetTag(new TagDisable());
    }
}

void GetLinked(RValue& result, CInstance* self, CInstance*, int, RValue** args)
{
    View_RefuseIndex(View_IndexArg(args, 0));
    // Reports whether a linked track is found, not whether the track carries a link tag.
    RValue_SetReal(&result, TrackOf(self)->GetLinkedTrack() ? 1.0 : 0.0);
}

void GetLinkedTrack(RValue& result, CInstance* self, CInstance*, int, RValue** args)
{
    View_RefuseIndex(View_IndexArg(args, 0));
    View_GiveObjectOrNone(result, TrackOf(self)->GetLinkedTrack());
}

void GetKeyframes(RValue& result, CInstance* self, CInstance*, int, RValue** args)
{
    // GetKeyframeStore follows a link, so a linked track shows the keys of the track it links to.
    // SetKeyframes goes the same way: writing through a linked track changes the other track's
    // keys.
    KeyframeStore_GiveKeyframes(result, TrackOf(self)->GetKeyframeStore(), View_IndexArg(args, 0));
}

void SetKeyframes(RValue&, CInstance* self, CInstance*, int, RValue** args)
{
    KeyframeStore_WriteKeyframes(TrackOf(self)->GetKeyframeStore(), args[0], View_IndexArg(args, 1),
                                 "Track data is corrupted");
}

// ---- clip mask ----

template <class Part, Part* CSequenceClipMaskTrack::*Field, int32_t Type>
void GetMaskPart(RValue& result, CInstance* self, CInstance*, int, RValue** args)
{
    View_RefuseIndex(View_IndexArg(args, 0));
    View_GiveObjectOrNone(result, static_cast<CSequenceClipMaskTrack*>(TrackOf(self))->*Field);
}

template <class Part, Part* CSequenceClipMaskTrack::*Field, int32_t Type>
void SetMaskPart(RValue&, CInstance* self, CInstance*, int, RValue** args)
{
    View_RefuseIndex(View_IndexArg(args, 1));
    auto* clipMask = static_cast<CSequenceClipMaskTrack*>(TrackOf(self));
    const RValue* value = args[0];
    // Anything but an object becomes null, so one test below refuses numbers, texts and wrong
    // objects alike. The object kind is tested before the cast to a track, and only then is the
    // track type read. The store further down relies on RuntimeError not returning.
    ZqObjectBase* obj = RValue_Kind(value) == VALUE_OBJECT ? value->pObj : nullptr;
    if (!obj || obj->m_kind != OBJECT_KIND_SEQUENCE_TRACK || static_cast<CSequenceBaseTrack*>(obj)->m_trackType != Type)
        RuntimeError("Attempting to set %s track to an invalid value",
                     Type == TRACK_TYPE_CLIPMASK_MASK ? "mask" : "subject");
    // Only the field changes: the part is not moved into the clip mask's list of children, and its
    // parent stays as it was.
    clipMask->*Field = static_cast<Part*>(obj);
    GCWriteBarrier(clipMask, obj);
}

// ---- parameter tracks ----

void SetInterpolation(RValue&, CInstance* self, CInstance*, int, RValue** args)
{
    View_RefuseIndex(View_IndexArg(args, 1));
    const int32_t mode = RValue_ToInt32(args[0]);
    // A mode other than 0 or 1 is reported and dropped: 2 prints the message, keeps the old mode
    // and lets the script run on, where a bad mask or subject raises. The message takes a double
    // because its format is %f.
    if (mode != 0 && mode != 1) {
        View_Print("Trying to set interpolation property of track to out-of-bounds "
                   "value %f\n",
                   double(mode));
        return;
    }
    static_cast<CSequenceParameterTrack*>(TrackOf(self))->m_interpolation = mode;
}

// The members common to all track classes, as a bare list without a closing comma, so that a table
// can use it alone or add its own members after it. A null setter marks a member scripts can only
// read.
#define TRACK_MEMBERS                                                                                                  \
    {"type", View_GetNumber<CSequenceBaseTrack, &CSequenceBaseTrack::m_trackType>, nullptr},                           \
        {"name", GetName, SetName},                                                                                    \
        {"subType", View_GetNumber<CSequenceBaseTrack, &CSequenceBaseTrack::m_builtinName>, nullptr},                  \
        {"traits", GetTraits, View_SetInt<CSequenceBaseTrack, &CSequenceBaseTrack::m_traits>},                         \
        {"tracks", GetChildren, SetChildren},                                                                          \
        {"visible", GetUntagged<TRACK_TAG_INVISIBLE>, SetUntagged<TRACK_TAG_INVISIBLE>},                               \
        {"enabled", GetUntagged<TRACK_TAG_DISABLE>, SetUntagged<TRACK_TAG_DISABLE>}, {"linked", GetLinked, nullptr},   \
        {"linkedTrack", GetLinkedTrack, nullptr},                                                                      \
    {                                                                                                                  \
        "keyframes", GetKeyframes, SetKeyframes                                                                        \
    }

const NativeMember kTrackMembers[] = {TRACK_MEMBERS};
// The mask accessors cast to the clip mask class without a test, so they may be listed only here,
// in the table of that class.
const NativeMember kClipMaskMembers[] = {
    TRACK_MEMBERS,
    {"mask", GetMaskPart<CSequenceClipMask_MaskTrack, &CSequenceClipMaskTrack::m_pMaskTrack, TRACK_TYPE_CLIPMASK_MASK>,
     SetMaskPart<CSequenceClipMask_MaskTrack, &CSequenceClipMaskTrack::m_pMaskTrack, TRACK_TYPE_CLIPMASK_MASK>},
    {"subject",
     GetMaskPart<CSequenceClipMask_SubjectTrack, &CSequenceClipMaskTrack::m_pSubjectTrack, TRACK_TYPE_CLIPMASK_SUBJECT>,
     SetMaskPart<CSequenceClipMask_SubjectTrack, &CSequenceClipMaskTrack::m_pSubjectTrack,
                 TRACK_TYPE_CLIPMASK_SUBJECT>},
};
// Shared by the real and colour tracks; the interpolation accessors need the parameter track
// class, so this table must not serve other tracks.
const NativeMember kParameterMembers[] = {
    TRACK_MEMBERS,
    {"interpolation", View_GetNumber<CSequenceParameterTrack, &CSequenceParameterTrack::m_interpolation>,
     SetInterpolation}};
#undef TRACK_MEMBERS

template <size_t N>
void BuildTrackView(CSequenceBaseTrack* track, ZqObjectBase** prototype, const char* className,
                    const char* prototypeName, const NativeMember (&members)[N])
{
    // The count comes from the array's own type, so adding a member to a table needs no second
    // change.
    Sequence_InitNativeClass(track, prototype, className, prototypeName, members, int(N));
}

// One slot for each script class, handed over by address. Real and colour tracks share a member
// table but not a slot, because they carry different class names.
ZqObjectBase* g_pTrackPrototype = nullptr;
ZqObjectBase* g_pClipMaskPrototype = nullptr;
ZqObjectBase* g_pRealTrackPrototype = nullptr;
ZqObjectBase* g_pColourTrackPrototype = nullptr;

} // namespace

void CSequenceBaseTrack::BuildScriptView()
{
    BuildTrackView(this, &g_pTrackPrototype, "SequenceTrack", "SequenceTrackPrototype", kTrackMembers);
}

void CSequenceClipMaskTrack::BuildScriptView()
{
    BuildTrackView(this, &g_pClipMaskPrototype, "SequenceClipMaskTrack", "SequenceClipMaskTrackPrototype",
                   kClipMaskMembers);
}

void CSequenceRealTrack::BuildScriptView()
{
    BuildTrackView(this, &g_pRealTrackPrototype, "SequenceRealTrack", "SequenceRealTrackPrototype", kParameterMembers);
}

void CSequenceColorTrack::BuildScriptView()
{
    BuildTrackView(this, &g_pColourTrackPrototype, "SequenceColourTrack", "SequenceColourPrototype", kParameterMembers);
}
