// The timeline stage: every instance that runs a timeline runs the moments its position passes in
// this step, in the direction it moves, and its position advances.
#include "game/Run_Loop.h"

#include "game/Event_Dispatch.h"
#include "game/Instance.h"
#include "game/Room.h"
#include "vm/RuntimeError.h"

namespace {

// A script exception is caught for each moment separately, so it is reported here and does not
// unwind through the walk over the room's instances.
void RunMoment(CInstance* inst, int32_t timeline, int32_t moment)
{
    try {
        PerformTimelineMoment(inst, inst, timeline, moment);
    } catch (const ZqTQLException& exception) {
        ReportUnhandledException(exception);
    }
}

void RunMoments(CInstance* inst, int32_t timeline, int32_t from, int32_t to)
{
    if (from <= to)
        for (int32_t m = from; m <= to; ++m)
            RunMoment(inst, timeline, m);
}

// An empty timeline answers 0, the value time starts with.
float LastMomentTime(int32_t timeline)
{
    float time = 0.0f;
    uintptr_t value = 0;
    const int32_t count = g_TimelineHooks.momentCount(timeline);
    if (count > 0)
        g_TimelineHooks.getMoment(timeline, count - 1, &time, &value);
    return time;
}

void AdvanceTimeline(CInstance* inst, PathTimelineState& state)
{
    const int32_t timeline = state.timelineIndex;
    const float p = state.timelinePosition;
    const float s = state.timelineSpeed;
    auto first = [timeline](double t) { return g_TimelineHooks.firstAtOrAfter(timeline, t); };
    if (s > 0.0f) {
        // Going forward, the start of the step counts and its end does not: from position 3 at
        // speed 2 the moments at 3 and 4 run, and one at 5 waits for the next step.
        RunMoments(inst, timeline, first(p), first(double(p) + s) - 1);
    } else if (s < 0.0f) {
        const int32_t last = first(double(p) + s) + 1;
        for (int32_t m = g_TimelineHooks.lastAtOrBefore(timeline, p); m >= last; --m)
            RunMoment(inst, timeline, m);
    } else {
        // At speed 0 only a position set by code passes moments: moved from 2 to 5, it runs those
        // at 2, 3 and 4.
        RunMoments(inst, timeline, first(state.timelinePrevious), first(p) - 1);
    }
    // A moment that moved the position keeps its value.
    if (state.timelinePosition == p)
        state.timelinePosition = p + s;
    // This is the position the step started from, not the advanced one; a stopped timeline
    // measures its next move from it.
    state.timelinePrevious = p;
    if (!(inst->m_instFlags & INST_TIMELINE_LOOP) || g_TimelineHooks.momentCount(timeline) <= 0)
        return;
    // A position exactly on the last moment is kept, because that moment has yet to run. With the
    // end at 10 and speed 1, position 10 stays, the next step runs the moment, and 11 then wraps
    // to 0.
    const float end = LastMomentTime(timeline);
    if (s >= 0.0f && state.timelinePosition > end)
        state.timelinePosition = 0.0f;
    else if (s < 0.0f && state.timelinePosition < 0.0f)
        state.timelinePosition = end;
}

} // namespace

void Run_ProcessTimelines()
{
    if (g_pCurrentRoom == nullptr || !g_TimelineHooks.momentCount)
        return;
    const int64_t stamp = g_EventPassCounter++;
    for (CInstance* inst = g_pCurrentRoom->m_active.head; inst;) {
        // The next link is read first, because moment code can change the list.
        CInstance* next = inst->m_pNextDepth;
        PathTimelineState* state = inst->m_pPathState;
        if (!(inst->m_instFlags & INST_NOT_LIVE) && inst->m_creationStamp <= stamp &&
            (inst->m_instFlags & INST_TIMELINE_RUNNING) && state && state->timelineIndex >= 0 &&
            g_TimelineHooks.momentCount(state->timelineIndex) > 0)
            AdvanceTimeline(inst, *state);
        inst = next;
    }
}
