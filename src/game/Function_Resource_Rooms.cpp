// The room built-ins: a room's settings, views, copies and the instances it starts with.
#include "game/Function_Resource_Routines.h"

#include "core/Memory_Manager.h"
#include "game/Room.h"
#include "vm/Builtin_Args.h"
#include "vm/RuntimeError.h"

#include <cstring>

namespace {

// Backs the room built-ins, which change the stored data of a room found by index. RoomArg
// resolves argument 0, and ViewArg builds on it to reach one of the room's views. When either
// finds nothing, setters leave quietly and getters answer -1, or an array of zeros for the
// viewport. Adding, copying and assigning rooms pass their indices straight to the room code, and
// only a failed assignment raises an error.
CRoom* RoomArg(RValue* args)
{
    return Room_Data(ZqGI32(args, 0));
}

// The view of argument 1 in a room that exists, or null (views run from 0 to 7).
RoomView* ViewArg(RValue* args)
{
    CRoom* room = RoomArg(args);
    const int32_t view = ZqGI32(args, 1);
    // The room is tested first, so m_views is never reached through null. View 7 gives the last
    // element; 8 and -1 give null.
    return room && view >= 0 && view < 8 ? &room->m_views[view] : nullptr;
}

RESOURCE_ROUTINE(F_RoomExists)
{
    RValue_SetReal(&result, Room_Exists(ZqGI32(args, 0)) ? 1.0 : 0.0);
}

RESOURCE_ROUTINE(F_RoomGetName)
{
    RValue_SetString(&result, Room_Name(ZqGI32(args, 0)));
}

// Field selects the width or the height. The value is stored as given, with no range check.
template <int32_t CRoom::*Field> RESOURCE_ROUTINE(F_RoomSetSize)
{
    if (CRoom* room = RoomArg(args))
        room->*Field = ZqGI32(args, 1);
}

// The room owns its caption as a block from the memory manager, so the script's text is copied
// rather than pointed to.
RESOURCE_ROUTINE(F_RoomSetCaption)
{
    CRoom* room = RoomArg(args);
    if (!room)
        return;
    const char* text = ZqGS(args, 1);
    // Counts the closing zero too: "abc" needs 4 bytes.
    const size_t n = std::strlen(text) + 1;
    char* copy = static_cast<char*>(MM_ALLOC(n, false));
    std::memcpy(copy, text, n);
    // The old caption goes only after the new text has been copied, so the call works even if the
    // text lies in the old block. The block must come from MM_ALLOC, because the next call
    // releases it with MM_FREE.
    MM_FREE(room->m_pCaption);
    room->m_pCaption = copy;
}

RESOURCE_ROUTINE(F_RoomSetPersistent)
{
    if (CRoom* room = RoomArg(args))
        room->m_persistent = ZqGB(args, 1);
}

RESOURCE_ROUTINE(F_RoomSetBackgroundColour)
{
    if (CRoom* room = RoomArg(args)) {
        room->m_colour = ZqGI32(args, 1);
        // Argument 2 decides whether the colour is shown; the colour is stored either way.
        room->m_showColour = ZqGB(args, 2);
    }
}

RESOURCE_ROUTINE(F_RoomSetViewEnabled)
{
    if (CRoom* room = RoomArg(args))
        room->m_viewsEnabled = ZqGB(args, 1);
}

RESOURCE_ROUTINE(F_RoomSetViewport)
{
    RoomView* view = ViewArg(args);
    if (!view)
        return;
    view->visible = ZqGB(args, 2);
    view->portX = ZqGI32(args, 3);
    view->portY = ZqGI32(args, 4);
    view->portWidth = ZqGI32(args, 5);
    view->portHeight = ZqGI32(args, 6);
}

RESOURCE_ROUTINE(F_RoomGetViewport)
{
    // The array is made before the view is looked up, so a bad room or view still gives five
    // zeros.
    RValue* out = Resource_NewArray(result, 5);
    const RoomView* view = ViewArg(args);
    if (!view)
        return;
    // The elements follow the order of arguments 2 to 6 of room_set_viewport, so the two must
    // change together.
    RValue_SetReal(&out[0], view->visible ? 1.0 : 0.0);
    RValue_SetReal(&out[1], double(view->portX));
    RValue_SetReal(&out[2], double(view->portY));
    RValue_SetReal(&out[3], double(view->portWidth));
    RValue_SetReal(&out[4], double(view->portHeight));
}

RESOURCE_ROUTINE(F_RoomGetCamera)
{
    const RoomView* view = ViewArg(args);
    RValue_SetReal(&result, view ? double(view->camera) : -1.0);
}

RESOURCE_ROUTINE(F_RoomSetCamera)
{
    if (RoomView* view = ViewArg(args))
        view->camera = ZqGI32(args, 2);
}

RESOURCE_ROUTINE(F_RoomAdd)
{
    RValue_SetReal(&result, double(Room_Add()));
}

RESOURCE_ROUTINE(F_RoomDuplicate)
{
    // The index is not checked here; whatever Room_Duplicate answers becomes the result.
    RValue_SetReal(&result, double(Room_Duplicate(ZqGI32(args, 0))));
}

RESOURCE_ROUTINE(F_RoomAssign)
{
    if (!Room_Assign(ZqGI32(args, 0), ZqGI32(args, 1)))
        RuntimeError("Error assigning a room.");
}

RESOURCE_ROUTINE(F_RoomInstanceAdd)
{
    CRoom* room = RoomArg(args);
    // -1 reports a missing room; otherwise the result is what AddInstanceEntry answers.
    RValue_SetReal(&result, room ? double(room->AddInstanceEntry(ZqGF(args, 1), ZqGF(args, 2), ZqGI32(args, 3))) : -1.0);
}

RESOURCE_ROUTINE(F_RoomInstanceClear)
{
    if (CRoom* room = RoomArg(args))
        room->ClearInstances();
}

// Both spellings of the background colour built-in share one routine.
constexpr BuiltinRoutine kRoutines[] = {
    {"room_exists", F_RoomExists},
    {"room_get_name", F_RoomGetName},
    {"room_set_width", F_RoomSetSize<&CRoom::m_width>},
    {"room_set_height", F_RoomSetSize<&CRoom::m_height>},
    {"room_set_caption", F_RoomSetCaption},
    {"room_set_persistent", F_RoomSetPersistent},
    {"room_set_background_color", F_RoomSetBackgroundColour},
    {"room_set_background_colour", F_RoomSetBackgroundColour},
    {"room_set_viewport", F_RoomSetViewport},
    {"room_get_viewport", F_RoomGetViewport},
    {"room_set_view_enabled", F_RoomSetViewEnabled},
    {"room_add", F_RoomAdd},
    {"room_duplicate", F_RoomDuplicate},
    {"room_assign", F_RoomAssign},
    {"room_instance_add", F_RoomInstanceAdd},
    {"room_instance_clear", F_RoomInstanceClear},
    {"room_get_camera", F_RoomGetCamera},
    {"room_set_camera", F_RoomSetCamera},
};

} // namespace

// Each file's kRoutines sits in an unnamed namespace, so the equal names do not clash and this
// function is the way to reach the table.
BuiltinRoutines ResourceRoom_Routines()
{
    return kRoutines;
}
