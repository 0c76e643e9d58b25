#pragma once
// Running one event of one instance, the current-event state that code reads while it runs, and
// the names of events in error reports.

#include <cstdint>

class CInstance;
struct CEvent;

extern int32_t g_CurrentEventType;
// The current event type while a room's creation code runs.
constexpr int32_t EVENT_TYPE_ROOM_CREATION = -2;
// The current event type while a timeline moment runs (the subtype is the moment's time).
constexpr int32_t EVENT_TYPE_TIMELINE_MOMENT = 100000;
extern int32_t g_CurrentEventSubtype;
extern int32_t g_CurrentEventObject;
extern int32_t g_PerformEventDepth;
// Behind argument_relative; cleared while an event's code runs.
extern bool g_ArgumentRelative;

// Catches a script error and reports it as unhandled.
bool PerformEvent(CInstance* self, CInstance* other, int32_t type, int32_t subtype);
// Looks the event up in the given object type; errors propagate.
bool PerformEventObject(CInstance* self, CInstance* other, int32_t objectIndex, int32_t type, int32_t subtype);
void PerformEventAll(int32_t type, int32_t subtype);
bool PerformEventUnchecked(CInstance* self, CInstance* other, int32_t objectIndex, int32_t type, int32_t subtype);
bool ExecuteEvent(CEvent* event, CInstance* self, CInstance* other);
CEvent* FindObjectEvent(int32_t objectIndex, int32_t type, int32_t subtype, int32_t* owner);

const char* EventName(int32_t type, int32_t subtype);
const char* KeyName(int32_t key);
const char* MouseEventName(int32_t subtype);
const char* OtherEventName(int32_t subtype);
const char* AsyncEventName(int32_t subtype);

// Runs one moment of a timeline for self; moments do not count towards the dispatch depth.
void PerformTimelineMoment(CInstance* self, CInstance* other, int32_t timeline, int32_t moment);

// Timelines belong to the sequence folder, which fills this table; unfilled, no timeline exists.
struct TimelineHooks {
    // A moment's time and what it runs (an event, or a script index when the event value's low bit
    // is set); false when the timeline or the moment does not exist.
    bool (*getMoment)(int32_t timeline, int32_t moment, float* time, uintptr_t* eventValue) = nullptr;
    // The number of moments, -1 when the timeline does not exist.
    int32_t (*momentCount)(int32_t timeline) = nullptr;
    // The first moment whose time is not below the position (the count when none), and the last
    // whose time is not above it (-1 when none).
    int32_t (*firstAtOrAfter)(int32_t timeline, double position) = nullptr;
    int32_t (*lastAtOrBefore)(int32_t timeline, double position) = nullptr;
    // Game preparation: every timeline's moments, in index order; false when one fails.
    bool (*prepare)() = nullptr;
    // A timeline's name as error reports give it.
    const char* (*name)(int32_t timeline) = nullptr;
};
extern TimelineHooks g_TimelineHooks;
