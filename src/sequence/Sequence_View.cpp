// What scripts see of a sequence ("Sequence"): its timing, its message and moment keyframes and its
// top-level tracks. Out-of-range modes are reported on the console and ignored.
#include "sequence/Sequence_Class.h"

#include "sequence/Sequence_Track.h"
#include "sequence/Sequence_View_Support.h"
#include "sequence/Track_List.h"
#include "vm/Value_Convert.h"

#include <iterator>

namespace {

// Passed by address on every build, so all sequences built here share this one prototype holder.
ZqObjectBase* g_pSequencePrototype = nullptr;

// The cast is unchecked: these accessors may only run on an object that really is a CSequence.
CSequence* SequenceOf(CInstance* self) { return static_cast<CSequence*>(View_Self(self)); }

void GetName(RValue& result, CInstance* self, CInstance*, int, RValue** args)
{
    View_RefuseIndex(View_IndexArg(args, 0));
    View_GiveText(result, SequenceOf(self)->m_pName);
}

void SetName(RValue&, CInstance* self, CInstance*, int, RValue** args)
{
    // A write carries its value in argument 0 and its index in argument 1, while a read has the
    // index in argument 0.
    View_RefuseIndex(View_IndexArg(args, 1));
    View_ReplaceText(SequenceOf(self)->m_pName, args[0]);
}

// A mode field that takes 0 up to its last value; anything else prints the field's line.
template <int32_t CSequence::*Field, int32_t Last>
void SetMode(RValue&, CInstance* self, CInstance*, int, RValue** args)
{
    View_RefuseIndex(View_IndexArg(args, 1));
    // The range test works on the converted integer, and the console line prints that integer too.
    // For loopmode, 3 is refused, printed as 3.000000, and the field keeps its old value.
    const int32_t mode = RValue_ToInt32(args[0]);
    if (mode < 0 || mode > Last) {
        // The property name comes from comparing member pointers, so any field other than
        // m_loopMode is reported as playbackSpeedType. A further mode field needs its own name
        // here.
        View_Print("Trying to set %s property of sequence to out-of-bounds value %f\n",
                   Field == &CSequence::m_loopMode ? "loopmode" : "playbackSpeedType", double(mode));
        return;
    }
    SequenceOf(self)->*Field = mode;
}

// "length" keeps no value below 0; "volume" none not above 0 (NaN included).
void SetLength(RValue&, CInstance* self, CInstance*, int, RValue** args)
{
    View_RefuseIndex(View_IndexArg(args, 1));
    // Narrowed to float first and compared afterwards: -2.5 is stored as 0, 3.25 as it is.
    const auto length = static_cast<float>(RValue_ToReal(args[0]));
    SequenceOf(self)->m_length = length < 0.0f ? 0.0f : length;
}

void SetVolume(RValue&, CInstance* self, CInstance*, int, RValue** args)
{
    View_RefuseIndex(View_IndexArg(args, 1));
    SequenceOf(self)->m_volume = View_PositiveElseZero(args[0]);
}

// One template serves both the message and the moment store; the store type and the member that
// points to it are fixed at compile time.
template <class Store, Store* CSequence::*Field>
void GetEventKeyframes(RValue& result, CInstance* self, CInstance*, int, RValue** args)
{
    View_RefuseIndex(View_IndexArg(args, 0));
    // An index has been refused by now, so the store is asked for the whole list.
    KeyframeStore_GiveKeyframes(result, SequenceOf(self)->*Field, ARRAY_INDEX_NONE);
}

template <class Store, Store* CSequence::*Field>
void SetEventKeyframes(RValue&, CInstance* self, CInstance*, int, RValue** args)
{
    // Unlike the read, the index is not refused here but passed on with the value, which leaves
    // the decision to KeyframeStore_WriteKeyframes.
    KeyframeStore_WriteKeyframes(SequenceOf(self)->*Field, args[0], View_IndexArg(args, 1),
                                 "Sequence data is corrupted");
}

void GetTracks(RValue& result, CInstance* self, CInstance*, int, RValue** args)
{
    // Tracks form a list reached through its first element. The index goes along, so an indexed
    // read is not refused at this point as it is for keyframes.
    TrackList_Give(result, SequenceOf(self)->m_pFirstTrack, View_IndexArg(args, 0));
}

void SetTracks(RValue&, CInstance* self, CInstance*, int, RValue** args)
{
    CSequence* sequence = SequenceOf(self);
    // Both ends of the list go by address, so that a write can change first and last together;
    // updating one alone would leave them pointing into different lists.
    TrackList_Write({&sequence->m_pFirstTrack, &sequence->m_pLastTrack, sequence, nullptr}, args[0],
                    View_IndexArg(args, 1));
}

using MessageStore = CKeyFrameStore<CMessageEventKey*>;
using MomentStore = CKeyFrameStore<CMomentEventKey*>;

// Rows for float fields that take any number; fields with a limit are written out in the table
// with their own setter.
#define SEQUENCE_FLOAT(name, field) \
    {name, View_GetNumber<CSequence, &CSequence::field>, View_SetFloat<CSequence, &CSequence::field>}
#define SEQUENCE_STORE(name, Store, field) \
    {name, GetEventKeyframes<Store, &CSequence::field>, SetEventKeyframes<Store, &CSequence::field>}

// Each row is a script name, its getter and its setter. The template argument after a mode field
// is its highest accepted value: 0 to 2 for loopmode, 0 to 1 for playbackSpeedType.
const NativeMember kSequenceMembers[] = {
    {"name", GetName, SetName},
    {"loopmode", View_GetNumber<CSequence, &CSequence::m_loopMode>, SetMode<&CSequence::m_loopMode, 2>},
    SEQUENCE_FLOAT("playbackSpeed", m_playbackSpeed),
    {"playbackSpeedType", View_GetNumber<CSequence, &CSequence::m_playbackSpeedType>,
     SetMode<&CSequence::m_playbackSpeedType, 1>},
    {"length", View_GetNumber<CSequence, &CSequence::m_length>, SetLength},
    SEQUENCE_FLOAT("xorigin", m_xOrigin),
    SEQUENCE_FLOAT("yorigin", m_yOrigin),
    {"volume", View_GetNumber<CSequence, &CSequence::m_volume>, SetVolume},
    SEQUENCE_STORE("messageEventKeyframes", MessageStore, m_pMessageEventStore),
    SEQUENCE_STORE("momentKeyframes", MomentStore, m_pMomentStore),
    {"tracks", GetTracks, SetTracks},
};
#undef SEQUENCE_FLOAT
#undef SEQUENCE_STORE

} // namespace

void Sequence_BuildScriptView(CSequence* sequence)
{
    // The row count is taken from the table itself, so a new row needs no other change.
    Sequence_InitNativeClass(sequence, &g_pSequencePrototype, "Sequence", "SequencePrototype", kSequenceMembers,
                             int(std::size(kSequenceMembers)));
}
