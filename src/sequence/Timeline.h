#pragma once
// Timelines: lists of moments, each a whole step and the code an instance runs when its timeline
// position passes it; the table of timelines with their names, read from the game data's TMLN
// chunk and changed by the timeline built-ins.
#include <cstdint>
#include <vector>

struct ChunkReader;
struct CEvent;

// What a moment runs: nothing, an event it owns, or a script. Tagged rather than packed into a
// pointer's low bit, so that a script id is never mistaken for an event on any pointer width.
struct MomentCode
{
    CEvent* event = nullptr; // owned
    int32_t script = -1;     // -1: not a script

    // The event value the moment runner takes: the event's address, 2 x script + 1, or 0.
    uintptr_t Value() const;
    // Deletes an event, forgets a script.
    void Release();
};

class CTimeLine
{
public:
    CTimeLine() = default;
    CTimeLine(const CTimeLine&) = delete;
    CTimeLine& operator=(const CTimeLine&) = delete;
    ~CTimeLine() { Clear(); }

    void Clear();
    // Replaces the moments by those of a TMLN timeline entry at a file offset; false (reported)
    // when the entry does not lie inside the chunk or names no code entry.
    bool Load(const ChunkReader& chunk, uint32_t entry);
    // Visits every moment as the current event; nothing there can fail.
    bool Prepare();

    int32_t GetCount() const { return int32_t(m_times.size()); }
    int32_t GetTime(int32_t index) const;
    uintptr_t GetEvent(int32_t index) const;
    int32_t FindMoment(int32_t time) const;
    int32_t FirstMomentAtOrAfter(double position) const;
    int32_t LastMomentAtOrBefore(double position) const;
    void AddScriptMoment(int32_t time, int32_t script);
    // Over an event, the event is deleted: the timeline owns it and nothing else refers to it.
    void SetMomentScript(int32_t time, int32_t script);
    void ClearMoment(int32_t time);

private:
    std::vector<int32_t> m_times; // ascending, never twice
    std::vector<MomentCode> m_code; // in step with the times
};

void TimeLine_Init();
bool TimeLine_Load(const ChunkReader& chunk);
int32_t TimeLine_Add();
CTimeLine* TimeLine_Data(int32_t index);
bool TimeLine_Exists(int32_t index);
bool TimeLine_Delete(int32_t index);
// "<undefined>" for a missing timeline, "" for one without a name.
const char* TimeLine_Name(int32_t index);
int32_t TimeLine_FindByName(const char* name);
int32_t TimeLine_Number();
int32_t TimeLine_CountPresent();
bool TimeLine_Prepare();
void TimeLine_Shutdown();

// A moment's time and its event value (see MomentCode::Value); false when the timeline or the
// moment does not exist.
bool TimeLine_GetMoment(int32_t timeline, int32_t moment, float* time, uintptr_t* eventValue);

// The TMLN reader's access to the table: first length empty slots (the old table deleted), then
// each present timeline with its name, which stays in the game data image and is never freed.
void TimeLine_ResetTable(int32_t length);
void TimeLine_SetSlot(int32_t index, CTimeLine* timeline, const char* name);
