// Explicit event calls and the alarm built-ins. The events run at once, with the caller's self and
// other; alarms belong to self.
#include "shell/Function_Misc_Routines.h"

#include "game/Event_Dispatch.h"
#include "game/Instance.h"
#include "game/Object_Type.h"
#include "net/Async_Events.h"
#include "vm/Builtin_Args.h"
#include "vm/Function_Table.h"

namespace {

using Args = RValue*;

constexpr int32_t kOtherEvent = 7;
// Added to the script's number: event_user(0) runs subtype 10 and event_user(5) runs subtype 15.
constexpr int32_t kFirstUserEvent = 10;

void F_EventPerform(RValue&, CInstance* self, CInstance* other, int, Args a)
{
    PerformEvent(self, other, ZqGI32(a, 0), ZqGI32(a, 1));
}

void F_EventPerformObject(RValue&, CInstance* self, CInstance* other, int, Args a)
{
    PerformEventObject(self, other, ZqGI32(a, 0), ZqGI32(a, 1), ZqGI32(a, 2));
}

void F_EventUser(RValue&, CInstance* self, CInstance* other, int, Args a)
{
    // Wraps instead of overflowing for a huge n: such a subtype names no event.
    const int32_t subtype = static_cast<int32_t>(static_cast<uint32_t>(ZqGI32(a, 0)) + kFirstUserEvent);
    PerformEvent(self, other, kOtherEvent, subtype);
}

// Runs the same event type and subtype again, as the parent object defines it. It starts from the
// object whose event is running, not from the type of self, because the running event may itself
// belong to an ancestor of that type. Without a valid running object or parent it does nothing.
void F_EventInherited(RValue&, CInstance* self, CInstance* other, int, Args)
{
    CObjectType* running = GetObjectTypeFromIndex(g_CurrentEventObject);
    if (running == nullptr || GetObjectTypeFromIndex(running->m_parentIndex) == nullptr)
        return;
    PerformEventObject(self, other, running->m_parentIndex, g_CurrentEventType, g_CurrentEventSubtype);
}

void F_EventPerformAsync(RValue&, CInstance*, CInstance*, int, Args a)
{
    // The script passes the subtype first, while CreateAsyncEvent takes it second. Self and other
    // play no part here.
    const int32_t subtype = ZqGI32(a, 0);
    CreateAsyncEvent(ZqGI32(a, 1), subtype);
}

// Gives -1 when self yields no instance.
void F_AlarmGet(RValue& r, CInstance* self, CInstance*, int, Args a)
{
    const int32_t index = ZqGI32(a, 0);
    const CInstance* inst = InstanceOf(self);
    RValue_SetReal(&r, inst != nullptr ? inst->GetAlarm(index) : -1);
}

void F_AlarmSet(RValue&, CInstance* self, CInstance*, int, Args a)
{
    const int32_t index = ZqGI32(a, 0);
    const int32_t value = ZqGI32(a, 1);
    // Without an instance the new value is dropped silently; both arguments have been read by
    // then.
    if (CInstance* inst = InstanceOf(self))
        inst->SetAlarm(index, value);
}

constexpr BuiltinRoutine kRoutines[] = {
    {"event_inherited", F_EventInherited}, {"event_perform", F_EventPerform},
    {"event_perform_async", F_EventPerformAsync}, {"event_user", F_EventUser},
    {"event_perform_object", F_EventPerformObject}, {"alarm_set", F_AlarmSet}, {"alarm_get", F_AlarmGet},
};

} // namespace

BuiltinRoutines MiscEvents_Routines()
{
    return kRoutines;
}
