#pragma once
// The sequence manager: the table of sequence assets by index, the table of sequence instances
// that sequence elements play, and what an instance makes and drives outside the sequence family
// (game instances for its instance tracks, emitters for its audio keys).

#include "sequence/Sequence_Base.h"
#include "sequence/Track_Path.h"
#include "vm/Function_Table.h"

#include <cstdint>

class CSequence;
class CRoom;
class TrackEvalNode;
class ZqObjectBase;
struct RValue;

// One playing sequence, as a sequence layer element plays it.
class CSequenceInstance : public CSequenceBaseClass
{
public:
    CSequenceInstance();
    ~CSequenceInstance() override;
    bool Mark(uint32_t* bitset, int32_t bitCount) override;
    void ReleaseWeakRefs() override;

    int32_t m_id = -1; // its slot in the instance table
    TrackEvalNode* m_pActiveNodes = nullptr;
    int32_t m_sequenceIndex = -1;
    float m_headPosition = 0.0f;
    float m_lastHeadPosition = 0.0f;
    float m_headDirection = 1.0f;
    float m_speedScale = 1.0f;
    float m_volume = 1.0f;
    bool m_paused = false;
    bool m_finished = false;
    bool m_started = false; // the instances of its instance tracks were made
    bool m_wrapped = false; // the head wrapped during the last update
    int32_t m_elementId = -1; // the layer element playing it, as last found
    TrackAudioMap m_audioMap{8};
    TrackInstanceMap m_instanceMap{8};
};

// Gives a sequence instance its script class.
void SequenceInstance_BuildScriptView(CSequenceInstance* instance);

class CSequenceBaseTrack;

class CSequenceManager
{
public:
    // A new instance, or a new empty sequence, in the first free slot of its table (the table
    // doubles when full); null when none can be made.
    CSequenceInstance* NewInstance();
    CSequence* NewSequence();
    // Releases the game instances the instance drives (destroying those it made), stops its
    // voices, frees its emitters, and lets it go. Null is ignored.
    void DestroyInstance(CSequenceInstance* instance);
    // Makes, or with a filter replaces, the game instances of the instance-track keys under a
    // track list. Filter -1 makes what is missing; filter -3 or an object index replaces the
    // keys' instances by replacement: an instance id when 10000 or more, else an object index
    // whose instance a later call makes. Layer id -1 puts new instances at depth 0. The caller
    // pushes the sequence on the evaluation stack first.
    void CreateTrackInstances(CSequenceInstance* instance, CSequenceBaseTrack* first, int32_t filter,
                              int32_t replacement, int32_t layerId);
    // Runs the sequence's function for an event (0 create, 1 destroy, 12 clean up) on the instance.
    void PerformSequenceEvent(CSequenceInstance* instance, int32_t type, int32_t subtype);
    // Runs the matching event function of every sequence instance of the room.
    void PerformInstanceEvent(CRoom* room, int32_t type, int32_t subtype);

    int32_t m_sequencesFromFile = 0; // the sequences the game data gave, in slots 0 up
};

extern CSequenceManager g_SequenceManager;

// The sequence asset of an index, null when none.
CSequence* Sequence_Data(int32_t index);
// The sequence a script value names: a sequence struct, a sequence name or an index; null when none.
CSequence* Sequence_FromArg(const RValue* value);
// The first sequence, in slot order, named exactly so; null when none.
CSequence* Sequence_Find(const char* name);
bool Sequence_Exists(int32_t index);
// The index of the first sequence named exactly so, or -1; the name of an index, null when none.
int32_t Sequence_IndexByName(const char* name);
const char* Sequence_Name(int32_t index);
// Empties the sequence's slot and lets it go; false when it is in no slot.
bool Sequence_Destroy(CSequence* sequence);
// The script objects of a sequence and of a sequence instance.
ZqObjectBase* Sequence_Object(CSequence* sequence);
ZqObjectBase* SequenceInstance_Object(CSequenceInstance* instance);

// A room's sequence list: a new layer "Sequence" at depth 0 with an element for each index that
// names a sequence (indices as little-endian words); nothing for an empty list.
void Room_LoadSequences(CRoom* room, const uint8_t* indices, int32_t count);

// Gives every audio key under a track list an emitter, filed under the key's path.
void SequenceInstance_CreateEmitters(CSequenceInstance* instance, CSequenceBaseTrack* first);
// Marks every game instance the instance map names as driven by the instance, or releases it.
void SequenceInstance_SetInstancesDriven(CSequenceInstance* instance, bool on);
// Pausing also pauses the instance's voices and releases its game instances; playing resumes
// the voices.
void SequenceInstance_Pause(CSequenceInstance* instance);
void SequenceInstance_Play(CSequenceInstance* instance);

// The sequence element built-ins of the layer family.
BuiltinRoutines LayerSequence_Routines();
// The sequence instance of an id, null when none.
CSequenceInstance* SequenceInstance_Data(int32_t id);
