#pragma once
// What layers take from the sequence manager: sequence assets by index and the table of sequence
// instances that sequence elements play.

#include <cstdint>

class CSequence;
class CRoom;

struct CSequenceInstance
{
    int32_t m_id = -1;
    int32_t m_sequenceIndex = -1;
    float m_headPosition = 0.0f;
    float m_speedScale = 1.0f;
};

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
// The sequence instance of an id, null when none.
CSequenceInstance* SequenceInstance_Data(int32_t id);
