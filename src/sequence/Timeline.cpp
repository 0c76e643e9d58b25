// Timelines and the timeline table: moments kept in time order, each running an event or a script,
// and the names of the table's slots, of which only those made at run time are owned.
#include "sequence/Timeline.h"

#include "core/Memory_Manager.h"
#include "game/Event_Dispatch.h"
#include "game/Object_Type.h"
#include "vm/Code_Entry.h"

#include <cstdio>
#include <cstring>

uintptr_t MomentCode::Value() const
{
    // Script 0 gives 1 and script 5 gives 11. Script values are odd, which keeps them apart from
    // the aligned, even address of an event; with neither set, the null event gives 0.
    if (script >= 0)
        return uintptr_t(script) * 2 + 1;
    return reinterpret_cast<uintptr_t>(event);
}

void MomentCode::Release()
{
    // MomentCode has no destructor and its copies share the event pointer, so an owned event is
    // deleted only by this call. Resetting both fields makes a second call harmless.
    if (event) {
        delete event->code;
        delete event;
    }
    event = nullptr;
    script = -1;
}

void CTimeLine::Clear()
{
    for (MomentCode& code : m_code)
        code.Release();
    // Swapping with an empty vector also gives the storage back, which clear() would not promise.
    std::vector<int32_t>().swap(m_times);
    std::vector<MomentCode>().swap(m_code);
}

bool CTimeLine::Prepare()
{
    // The moments' code arrives compiled: there is nothing to prepare per moment, and so nothing
    // that can fail.
    return true;
}

int32_t CTimeLine::GetTime(int32_t index) const
{
    // An index outside the list gives 0, which is also a valid time; callers that must tell them
    // apart check GetCount first.
    return index >= 0 && index < GetCount() ? m_times[size_t(index)] : 0;
}

uintptr_t CTimeLine::GetEvent(int32_t index) const
{
    return index >= 0 && index < GetCount() ? m_code[size_t(index)].Value() : 0;
}

int32_t CTimeLine::FindMoment(int32_t time) const
{
    for (int32_t i = 0; i < GetCount(); ++i)
        if (m_times[size_t(i)] == time)
            return i;
    return -1;
}

// With times 10, 20, 30, position 15 gives 1, 20 gives 1 and 31 gives 3, the count, meaning no
// such moment.
int32_t CTimeLine::FirstMomentAtOrAfter(double position) const
{
    const int32_t n = GetCount();
    int32_t i = 0;
    while (i < n && double(m_times[size_t(i)]) < position)
        ++i;
    return i;
}

// With times 10, 20, 30, position 15 gives 0, 20 gives 1 and 5 gives -1, meaning no such moment.
int32_t CTimeLine::LastMomentAtOrBefore(double position) const
{
    int32_t i = GetCount() - 1;
    while (i >= 0 && double(m_times[size_t(i)]) > position)
        --i;
    return i;
}

void CTimeLine::AddScriptMoment(int32_t time, int32_t script)
{
    // The new moment belongs right after r. Adding 20 to times 10 and 30 finds r = 0 and inserts
    // at 1; r = -1 inserts at the front. A time already present keeps its code.
    const int32_t r = LastMomentAtOrBefore(double(time));
    if (r >= 0 && m_times[size_t(r)] == time)
        return;
    m_times.insert(m_times.begin() + (r + 1), time);
    MomentCode code;
    code.script = script;
    // Inserted at the same place as the time, since the two vectors are matched by index.
    m_code.insert(m_code.begin() + (r + 1), code);
}

void CTimeLine::SetMomentScript(int32_t time, int32_t script)
{
    const int32_t i = FindMoment(time);
    if (i < 0)
        return;
    MomentCode& code = m_code[size_t(i)];
    // Has to come before the assignment, because Release sets script back to -1.
    code.Release();
    code.script = script;
}

void CTimeLine::ClearMoment(int32_t time)
{
    const int32_t i = FindMoment(time);
    if (i < 0)
        return;
    // Erasing the entry would not delete its event, so it is released first.
    m_code[size_t(i)].Release();
    m_times.erase(m_times.begin() + i);
    m_code.erase(m_code.begin() + i);
}

namespace {

// A slot without a timeline counts as empty. Slots are copied freely as the table grows or shifts,
// so they have no destructor; ReleaseSlot must run before one is dropped.
struct TimelineSlot
{
    CTimeLine* timeline = nullptr;
    const char* name = nullptr;
    bool ownedName = false; // made at run time; a name read from the game data stays in its image
};

std::vector<TimelineSlot> s_TimeLines;

void ReleaseSlot(TimelineSlot& slot)
{
    delete slot.timeline;
    if (slot.ownedName)
        MM_FREE(const_cast<char*>(slot.name));
    slot = TimelineSlot{};
}

} // namespace

void TimeLine_ResetTable(int32_t length)
{
    // Dropping the slots frees nothing they own, hence the release of each one first.
    for (TimelineSlot& slot : s_TimeLines)
        ReleaseSlot(slot);
    std::vector<TimelineSlot>().swap(s_TimeLines);
    s_TimeLines.resize(size_t(length < 0 ? 0 : length));
}

void TimeLine_SetSlot(int32_t index, CTimeLine* timeline, const char* name)
{
    if (index < 0)
        return;
    // An index past the end grows the table: with 3 slots, index 5 makes 6 and leaves 3 and 4
    // empty.
    if (size_t(index) >= s_TimeLines.size())
        s_TimeLines.resize(size_t(index) + 1);
    TimelineSlot& slot = s_TimeLines[size_t(index)];
    // This also clears ownedName, so the new name is not freed later and must outlive the slot.
    // The timeline itself becomes the table's to delete.
    ReleaseSlot(slot);
    slot.timeline = timeline;
    slot.name = name;
}

void TimeLine_Init()
{
    TimeLine_ResetTable(0);
}

void TimeLine_Shutdown()
{
    TimeLine_ResetTable(0);
}

int32_t TimeLine_Add()
{
    // The new slot goes at the end even when earlier ones are empty. With 4 slots the index is 4
    // and the name "__newtimeline4"; as deleting keeps the length, numbers do not repeat until the
    // table is reset.
    const int32_t index = TimeLine_Number();
    char name[32];
    std::snprintf(name, sizeof name, "__newtimeline%d", index);
    TimelineSlot slot;
    slot.timeline = new CTimeLine();
    slot.name = MM_CopyText(name);
    slot.ownedName = true;
    s_TimeLines.push_back(slot);
    return index;
}

CTimeLine* TimeLine_Data(int32_t index)
{
    return index >= 0 && size_t(index) < s_TimeLines.size() ? s_TimeLines[size_t(index)].timeline : nullptr;
}

bool TimeLine_Exists(int32_t index)
{
    return TimeLine_Data(index) != nullptr;
}

bool TimeLine_Delete(int32_t index)
{
    if (!TimeLine_Exists(index))
        return false;
    // Deleting 1 of slots 0 to 3 moves 2 to 1 and 3 to 2 and leaves 3 empty, so indexes kept
    // elsewhere for later timelines no longer fit.
    ReleaseSlot(s_TimeLines[size_t(index)]);
    // The later timelines move down with their names; the table keeps its length.
    s_TimeLines.erase(s_TimeLines.begin() + index);
    s_TimeLines.emplace_back();
    return true;
}

const char* TimeLine_Name(int32_t index)
{
    if (!TimeLine_Exists(index))
        return "<undefined>";
    const char* name = s_TimeLines[size_t(index)].name;
    return name ? name : "";
}

int32_t TimeLine_FindByName(const char* name)
{
    if (!name)
        return -1;
    // Empty slots are skipped, so "<undefined>" does not find them. The first exact match wins,
    // and "" finds a timeline without a name.
    for (size_t i = 0; i < s_TimeLines.size(); ++i)
        if (s_TimeLines[i].timeline && std::strcmp(TimeLine_Name(int32_t(i)), name) == 0)
            return int32_t(i);
    return -1;
}

int32_t TimeLine_Number()
{
    // Counts empty slots too, so it is the upper bound for indexes; TimeLine_CountPresent counts
    // timelines.
    return int32_t(s_TimeLines.size());
}

int32_t TimeLine_CountPresent()
{
    int32_t count = 0;
    for (const TimelineSlot& slot : s_TimeLines)
        count += slot.timeline ? 1 : 0;
    return count;
}

bool TimeLine_Prepare()
{
    // The global holds the timeline's index while it is prepared, and is put back even when the
    // loop stops early.
    const int32_t savedObject = g_CurrentEventObject;
    bool ok = true;
    for (size_t i = 0; ok && i < s_TimeLines.size(); ++i) {
        if (!s_TimeLines[i].timeline)
            continue;
        g_CurrentEventObject = int32_t(i);
        ok = s_TimeLines[i].timeline->Prepare();
    }
    g_CurrentEventObject = savedObject;
    return ok;
}

bool TimeLine_GetMoment(int32_t timeline, int32_t moment, float* time, uintptr_t* eventValue)
{
    const CTimeLine* t = TimeLine_Data(timeline);
    // Checked here because GetTime and GetEvent answer 0 for a missing moment. On false, neither
    // output is written.
    if (!t || moment < 0 || moment >= t->GetCount())
        return false;
    *time = float(t->GetTime(moment));
    *eventValue = t->GetEvent(moment);
    return true;
}
