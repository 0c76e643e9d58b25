#pragma once
// What layers take from the sequence manager: sequence assets by index and the table of sequence
// instances that sequence elements play.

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

    // Pausing also pauses the sounds the instance started; resuming resumes them.
    void Pause();
    void Resume();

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

class CSequenceManager
{
public:
    // A new instance in the first free slot of the instance table, null when none can be made.
    CSequenceInstance* NewInstance();
    void DestroyInstance(CSequenceInstance* instance);
    // Runs the sequence's function for an event (0 create, 1 destroy, 12 clean up) on the instance.
    void PerformSequenceEvent(CSequenceInstance* instance, int32_t type, int32_t subtype);
    // Runs the matching event function of every sequence instance of the room.
    void PerformInstanceEvent(CRoom* room, int32_t type, int32_t subtype);
};

extern CSequenceManager g_SequenceManager;

// The sequence asset of an index, null when none.
CSequence* Sequence_Data(int32_t index);
// The sequence a script value names: a sequence struct, a sequence name or an index; null when none.
CSequence* Sequence_FromArg(const RValue* value);
// STAND-IN: puts a sequence asset of that name and length at the next index of the sequence table
// (until SEQN is read); its index.
int32_t Sequence_Place(const char* name, float length);
// The script objects of a sequence and of a sequence instance; null while they have none.
ZqObjectBase* Sequence_Object(CSequence* sequence);
ZqObjectBase* SequenceInstance_Object(CSequenceInstance* instance);

// The sequence element built-ins of the layer family.
BuiltinRoutines LayerSequence_Routines();
// The sequence instance of an id, null when none.
CSequenceInstance* SequenceInstance_Data(int32_t id);
