/*
 * Runs event code for instances and keeps global state saying which event is running. PerformEvent
 * and PerformEventAll go through the checks in PerformEventObject; from there, or straight from
 * PerformEventUnchecked, Dispatch looks the event up, counts the nesting, sets the current-event
 * values and calls ExecuteEvent. Timeline moments skip Dispatch but set and restore the same
 * values. Because events nest, each level puts back what it found, also when an exception passes
 * through. The error report hooks read these values, and the functions at the end turn a type and
 * subtype into text.
 */
#include "game/Event_Dispatch.h"

#include "game/Instance.h"
#include "game/Object_Type.h"
#include "game/Room.h"
#include "vm/Code_Entry.h"
#include "vm/RuntimeError.h"
#include "vm/Script_Main.h"

#include <cstdio>

// These three describe the innermost event being run. An object of -1 means no event is running,
// and then ErrorInEvent is false.
int32_t g_CurrentEventType = 0;
int32_t g_CurrentEventSubtype = 0;
int32_t g_CurrentEventObject = -1;

namespace {

// A timeline moment and a shader's compile error have texts of their own; events name themselves.
bool ErrorInEvent()
{
    // A negative type, such as EVENT_TYPE_ROOM_CREATION (-2), names no object event, so the hooks
    // answer null for it.
    return g_CurrentEventType >= 0 && g_CurrentEventType != EVENT_TYPE_TIMELINE_MOMENT && g_CurrentEventObject >= 0;
}
// Null means that no timeline moment is running, and step is then left unwritten.
const char* ErrorTimelineMoment(int32_t* step)
{
    if (g_CurrentEventType != EVENT_TYPE_TIMELINE_MOMENT)
        return nullptr;
    *step = g_CurrentEventSubtype;
    // During a moment g_CurrentEventObject holds a timeline index, not an object index. An empty
    // name still tells the caller that a moment is running, which null would deny.
    return g_TimelineHooks.name ? g_TimelineHooks.name(g_CurrentEventObject) : "";
}
const char* ErrorEventName()
{
    return ErrorInEvent() ? EventName(g_CurrentEventType, g_CurrentEventSubtype) : nullptr;
}
const char* ErrorEventObjectName()
{
    return ErrorInEvent() ? ObjectGetName(g_CurrentEventObject) : nullptr;
}

// Error reports name the running event and its object.
const bool s_ErrorHooksInstalled = (g_ErrorReportHooks.eventName = ErrorEventName,
                                    g_ErrorReportHooks.eventObjectName = ErrorEventObjectName,
                                    g_ErrorReportHooks.timelineMoment = ErrorTimelineMoment, true);

} // namespace
// How many Dispatch calls are nested at present.
int32_t g_PerformEventDepth = 0;
bool g_ArgumentRelative = false;
extern int32_t g_PendingRoom;

namespace {

// 32 nested events may run; the 33rd is refused with an error.
constexpr int32_t kMaxEventDepth = 32;

// Steps 5 to 9: look up, guard the depth, run with the current-event values set.
bool Dispatch(CInstance* self, CInstance* other, int32_t objectIndex, int32_t type, int32_t subtype)
{
    CObjectType* object = GetObjectTypeFromIndex(objectIndex);
    // An object without this event is an ordinary case: it returns false before the depth or the
    // current-event values are touched.
    CEvent* event = GetObjectEvent(object, type, subtype);
    if (!event)
        return false;
    if (++g_PerformEventDepth > kMaxEventDepth) {
        // Undone before the error is raised, so the count is right whether or not RuntimeError
        // returns here.
        --g_PerformEventDepth;
        RuntimeError("PerformEvent recursion depth failure - check for infinite loops, check objects for parenting");
        return false;
    }
    const int32_t savedSubtype = g_CurrentEventSubtype;
    const int32_t savedObject = g_CurrentEventObject;
    const int32_t savedType = g_CurrentEventType;
    g_CurrentEventSubtype = subtype;
    // The owner stored in the event is used rather than objectIndex, since the two can differ;
    // error reports then name the object that the event itself records.
    g_CurrentEventObject = event->owner;
    g_CurrentEventType = type;
    bool result = false;
    try {
        result = ExecuteEvent(event, self, other);
    } catch (...) {
        // Whoever catches the exception may carry on running events. Without this step each error
        // would leave the depth one higher, until the limit refused every later event, and the
        // current-event values would stay stale.
        --g_PerformEventDepth;
        g_CurrentEventSubtype = savedSubtype;
        g_CurrentEventObject = savedObject;
        g_CurrentEventType = savedType;
        throw;
    }
    --g_PerformEventDepth;
    g_CurrentEventSubtype = savedSubtype;
    g_CurrentEventObject = savedObject;
    g_CurrentEventType = savedType;
    return result;
}

} // namespace

// Leaves the depth and the current-event values to the caller. The code's return value goes into a
// scratch value and is dropped; the result is what Code_Execute reports.
bool ExecuteEvent(CEvent* event, CInstance* self, CInstance* other)
{
    const bool saved = g_ArgumentRelative;
    // Cleared so that the event does not inherit the flag from the code that triggered it, and
    // restored afterwards so that the interrupted code finds its own setting again.
    g_ArgumentRelative = false;
    RValue scratch;
    RValue_SetUndefined(&scratch);
    bool result = false;
    try {
        result = Code_Execute(self, other, event->code, &scratch);
    } catch (...) {
        RValue_Free(&scratch);
        g_ArgumentRelative = saved;
        throw;
    }
    RValue_Free(&scratch);
    g_ArgumentRelative = saved;
    return result;
}

// Applies the checks that depend on the instance and the room, then dispatches. The object type
// searched is objectIndex, which need not be the instance's own.
bool PerformEventObject(CInstance* self, CInstance* other, int32_t objectIndex, int32_t type, int32_t subtype)
{
    if (!IsInstance(AsObject(self))) {
        RuntimeError("Attempt to dispatch event on non-instance object");
        return false;
    }
    if (!g_pCurrentRoom)
        return false;
    // Clean-up events are tested before the pending room, so a room change does not hold them
    // back.
    if (type == EVENT_CLEANUP) {
        if (g_ErrorWhileSuppressed)
            return false;
    } else if (g_PendingRoom != -1) {
        // While a room change is pending, the instance or its room must be persistent and the type
        // must be one of the five below. A persistent instance still gets its alarm event but not
        // its step event; a non-persistent instance in a non-persistent room gets neither.
        const bool persistent = (self->m_instFlags & INST_PERSISTENT) || g_pCurrentRoom->m_persistent;
        const bool allowed = type == EVENT_CREATE || type == EVENT_DESTROY || type == EVENT_ALARM ||
                             type == EVENT_OTHER || type == EVENT_PRECREATE;
        if (!persistent || !allowed)
            return false;
    }
    return Dispatch(self, other, objectIndex, type, subtype);
}

// Uses the instance's own object type. Exceptions of other types than the one caught here pass on
// to the caller.
bool PerformEvent(CInstance* self, CInstance* other, int32_t type, int32_t subtype)
{
    if (!self)
        return false;
    try {
        return PerformEventObject(self, other, self->i_objindex, type, subtype);
    } catch (const ZqTQLException& exception) {
        ReportUnhandledException(exception);
    }
}

// Each live instance is both self and other. If an event requests a room change midway, the loop
// goes on, but PerformEventObject then filters the remaining instances. An exception ends the
// loop.
void PerformEventAll(int32_t type, int32_t subtype)
{
    if (g_PendingRoom != -1 || !g_pCurrentRoom)
        return;
    for (CInstance* inst = g_pCurrentRoom->m_active.head; inst;) {
        // Read before the event runs, because the event's code may move or unlink this instance.
        CInstance* next = inst->m_pNextDepth;
        if (!(inst->m_instFlags & INST_NOT_LIVE))
            PerformEventObject(inst, inst, inst->i_objindex, type, subtype);
        inst = next;
    }
}

// Skips the instance, room and pending-room checks, so the caller must know that the event may
// run. The depth limit still applies.
bool PerformEventUnchecked(CInstance* self, CInstance* other, int32_t objectIndex, int32_t type, int32_t subtype)
{
    return Dispatch(self, other, objectIndex, type, subtype);
}

TimelineHooks g_TimelineHooks;

void PerformTimelineMoment(CInstance* self, CInstance* other, int32_t timeline, int32_t moment)
{
    float time = 0.0f;
    uintptr_t value = 0;
    // A value of 0 means the moment exists but has nothing to run.
    if (g_PendingRoom != -1 || !g_TimelineHooks.getMoment ||
        !g_TimelineHooks.getMoment(timeline, moment, &time, &value) || value == 0)
        return;
    const int32_t savedSubtype = g_CurrentEventSubtype;
    const int32_t savedObject = g_CurrentEventObject;
    const int32_t savedType = g_CurrentEventType;
    g_CurrentEventObject = timeline;
    g_CurrentEventType = EVENT_TYPE_TIMELINE_MOMENT;
    // The fraction is cut off: a moment at 12.75 is reported as step 12.
    g_CurrentEventSubtype = int32_t(time);
    auto restore = [&] {
        g_CurrentEventSubtype = savedSubtype;
        g_CurrentEventObject = savedObject;
        g_CurrentEventType = savedType;
    };
    try {
        // The low bit tells the two kinds apart: 15 is odd and means script 7 (15 >> 1), while an
        // even value is a CEvent pointer, whose low bit must therefore be clear.
        if (value & 1) {
            RValue result;
            RValue_SetUndefined(&result);
            Script_Perform(int32_t(value >> 1), self, other, 0, &result, nullptr);
            RValue_Free(&result);
        } else {
            ExecuteEvent(reinterpret_cast<CEvent*>(value), self, other);
        }
    } catch (...) {
        restore();
        throw;
    }
    restore();
}

// Only looks up, without running anything. If no event is found, owner receives objectIndex
// itself; owner may be null.
CEvent* FindObjectEvent(int32_t objectIndex, int32_t type, int32_t subtype, int32_t* owner)
{
    CEvent* event = GetObjectEvent(GetObjectTypeFromIndex(objectIndex), type, subtype);
    if (owner)
        *owner = event ? event->owner : objectIndex;
    return event;
}

// Fixed names are literals, but computed ones share a static buffer, so such a result lasts only
// until the next computed name.
const char* KeyName(int32_t key)
{
    static char buffer[64];
    switch (key) {
    case 0: return "<no key>";
    case 1: return "<any key>";
    case 8: return "<Backspace>";
    case 9: return "<Tab>";
    case 13: return "<Enter>";
    case 16: return "<Shift>";
    case 17: return "<Ctrl>";
    case 18: return "<Alt>";
    case 27: return "<Escape>";
    case 32: return "<Space>";
    case 33: return "<Page Up>";
    case 34: return "<Page Down>";
    case 35: return "<End>";
    case 36: return "<Home>";
    case 37: return "<Left>";
    case 38: return "<Up>";
    case 39: return "<Right>";
    case 40: return "<Down>";
    case 45: return "<Insert>";
    case 46: return "<Delete>";
    case 106: return "Keypad *";
    case 107: return "Keypad +";
    case 109: return "Keypad -";
    case 110: return "Keypad .";
    case 111: return "Keypad /";
    default: break;
    }
    // Digits and capital letters have key codes equal to their characters, so 65 gives "A-key".
    // The other ranges are shifted: 97 gives "Keypad-1" and 116 gives "F5".
    if ((key >= 48 && key <= 57) || (key >= 65 && key <= 90))
        std::snprintf(buffer, sizeof buffer, "%c-key", char(key));
    else if (key >= 96 && key <= 105)
        std::snprintf(buffer, sizeof buffer, "Keypad-%d", key - 96);
    else if (key >= 112 && key <= 123)
        std::snprintf(buffer, sizeof buffer, "F%d", key - 111);
    else
        return "<unknown>";
    return buffer;
}

// The subtypes come in ranges with gaps, such as 12 to 15 and 20, which give "<unknown>". Each
// table must have as many entries as its range: 50 to 58 needs the nine of kGlob, and 53 picks
// entry 3, "Glob Left Pressed".
const char* MouseEventName(int32_t subtype)
{
    static const char* const kFirst[] = {"Left Button", "Right Button", "Middle Button", "No Button", "Left Pressed",
                                         "Right Pressed", "Middle Pressed", "Left Released", "Right Released",
                                         "Middle Released", "Mouse Enter", "Mouse Leave"};
    static const char* const kJoystick1[] = {"Joystick 1 Left", "Joystick 1 Right", "Joystick 1 Up", "Joystick 1 Down"};
    static const char* const kJoystick2[] = {"Joystick 2 Left", "Joystick 2 Right", "Joystick 2 Up", "Joystick 2 Down"};
    static const char* const kButtons1[] = {"Joystick 1 Button 1", "Joystick 1 Button 2", "Joystick 1 Button 3",
                                            "Joystick 1 Button 4", "Joystick 1 Button 5", "Joystick 1 Button 6",
                                            "Joystick 1 Button 7", "Joystick 1 Button 8"};
    static const char* const kButtons2[] = {"Joystick 2 Button 1", "Joystick 2 Button 2", "Joystick 2 Button 3",
                                            "Joystick 2 Button 4", "Joystick 2 Button 5", "Joystick 2 Button 6",
                                            "Joystick 2 Button 7", "Joystick 2 Button 8"};
    static const char* const kGlob[] = {"Glob Left Button", "Glob Right Button", "Glob Middle Button",
                                        "Glob Left Pressed", "Glob Right Pressed", "Glob Middle Pressed",
                                        "Glob Left Released", "Glob Right Released", "Glob Middle Released"};
    if (subtype >= 0 && subtype <= 11)
        return kFirst[subtype];
    if (subtype >= 16 && subtype <= 19)
        return kJoystick1[subtype - 16];
    if (subtype >= 21 && subtype <= 28)
        return kButtons1[subtype - 21];
    if (subtype >= 31 && subtype <= 34)
        return kJoystick2[subtype - 31];
    if (subtype >= 36 && subtype <= 43)
        return kButtons2[subtype - 36];
    if (subtype >= 50 && subtype <= 58)
        return kGlob[subtype - 50];
    if (subtype == 60)
        return "Mouse Wheel Up";
    if (subtype == 61)
        return "Mouse Wheel Down";
    return "<unknown>";
}

const char* OtherEventName(int32_t subtype)
{
    static const char* const kFirst[] = {"Outside Room", "Intersect Boundary", "Game Start", "Game End",
                                         "Room Start", "Room End", "No More Lives", "Animation End",
                                         "End Of Path", "No More Health"};
    static char buffer[32];
    if (subtype >= 0 && subtype <= 9)
        return kFirst[subtype];
    // Numbered names count from the start of their range: 12 gives "User Defined 2" and 43 gives
    // "Outside View 3". They share the static buffer, so the next one overwrites the last.
    if (subtype >= 10 && subtype <= 25)
        std::snprintf(buffer, sizeof buffer, "User Defined %d", subtype - 10);
    else if (subtype == 30)
        return "Close Button";
    else if (subtype >= 40 && subtype <= 47)
        std::snprintf(buffer, sizeof buffer, "Outside View %d", subtype - 40);
    else if (subtype >= 50 && subtype <= 57)
        std::snprintf(buffer, sizeof buffer, "Boundary View %d", subtype - 50);
    else if (subtype == 58)
        return "Animation Update";
    else
        return "<unknown>";
    return buffer;
}

const char* AsyncEventName(int32_t subtype)
{
    // Entry 0 stands for subtype 60, so 62 gives "HTTP". The null entries hold the places of 64 to
    // 66, keeping "Cloud" at 67.
    static const char* const kNames[] = {"Image Loaded", "Sound Loaded", "HTTP", "Dialog", nullptr, nullptr,
                                         nullptr, "Cloud", "Networking", "Steam", "Social", "Push", "Save-Load",
                                         "Audio Recording", "Audio Playback", "System Event"};
    if (subtype < 60 || subtype > 75)
        return "<unknown>";
    const char* name = kNames[subtype - 60];
    return name ? name : "<unknown>";
}

// The result is a literal or this function's own static buffer, so a caller that keeps it must
// copy it before the next call. The helpers write to separate buffers, which lets their results be
// formatted into this one.
const char* EventName(int32_t type, int32_t subtype)
{
    static char buffer[512];
    switch (type) {
    case EVENT_CREATE:
        return "Create Event";
    case EVENT_DESTROY:
        return "Destroy Event";
    case EVENT_ALARM:
        std::snprintf(buffer, sizeof buffer, "Alarm Event for alarm %d", subtype);
        break;
    case EVENT_STEP:
        std::snprintf(buffer, sizeof buffer, " Step Event%d", subtype);
        break;
    case EVENT_COLLISION:
        // For a collision the subtype is an object index, so the object's name is appended instead
        // of a number.
        std::snprintf(buffer, sizeof buffer, " Step Event%s", ObjectGetName(subtype));
        break;
    case EVENT_KEYBOARD:
        std::snprintf(buffer, sizeof buffer, "%s%s%s", "Keyboard Event for ", KeyName(subtype), " Key");
        break;
    case EVENT_MOUSE:
        std::snprintf(buffer, sizeof buffer, "%s%s", "Mouse Event for ", MouseEventName(subtype));
        break;
    case EVENT_OTHER:
        // Subtypes from 60 up are the asynchronous events: 7 gives "Other Event: Animation End"
        // and 62 gives "Async Event: HTTP".
        if (subtype < 60)
            std::snprintf(buffer, sizeof buffer, "%s%s", "Other Event: ", OtherEventName(subtype));
        else
            std::snprintf(buffer, sizeof buffer, "Async Event: %s", AsyncEventName(subtype));
        break;
    case EVENT_DRAW:
        return "Draw Event";
    case EVENT_KEYPRESS:
        std::snprintf(buffer, sizeof buffer, "%s%s%s", "Key Press Event for ", KeyName(subtype), " Key");
        break;
    case EVENT_KEYRELEASE:
        std::snprintf(buffer, sizeof buffer, "%s%s%s", "Key Release Event for ", KeyName(subtype), " Key");
        break;
    case EVENT_PRECREATE:
        return "PreCreate Event";
    default:
        return "<Unknown Event>";
    }
    return buffer;
}
