/*
 * Lets scripts add, delete, show and hide on-screen keys kept in a slot table. Adding takes a free
 * slot and returns a handle, which the other calls turn back into a slot through SlotOf before
 * touching the table.
 */
#include "shell/Function_Virtual_Keys.h"

#include "shell/Builtin_Optional_Args.h"
#include "shell/Virtual_Keys.h"
#include "vm/Builtin_Args.h"
#include "vm/RuntimeError.h"

namespace {

int32_t Arg(int argc, const RValue* args, int index)
{
    return OptionalArg(ZqGI32, argc, args, index);
}

void F_VirtualKeyAdd(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // A negative slot means that the table is full; nothing is filled then and the script gets -1.
    const int slot = VirtualKey_FindFree();
    if (slot >= 0)
        VirtualKey_Fill(slot, Arg(argc, args, 0), Arg(argc, args, 1), Arg(argc, args, 2), Arg(argc, args, 3),
                        Arg(argc, args, 4));
    // Handles start at 1, so slot 0 is returned as 1.
    RValue_SetReal(&result, slot >= 0 ? slot + 1 : -1);
}

// The slot of a handle scripts hold (slot + 1); a handle outside the table is an error.
int SlotOf(int argc, const RValue* args)
{
    const int32_t handle = Arg(argc, args, 0);
    // The highest valid handle equals the slot count and names the last slot. The -1 returned
    // after the error makes the callers do nothing.
    if (handle < 1 || handle > VIRTUAL_KEY_SLOTS) {
        RuntimeError("Illegal virtual key handle");
        return -1;
    }
    return handle - 1;
}

void F_VirtualKeyDelete(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    if (const int slot = SlotOf(argc, args); slot >= 0)
        VirtualKey_Delete(slot);
}

// One body for show and hide; the table picks the flag at compile time.
template <bool Visible>
void F_VirtualKeyShow(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    if (const int slot = SlotOf(argc, args); slot >= 0)
        VirtualKey_SetVisible(slot, Visible);
}

constexpr BuiltinRoutine kVirtualKeyRoutines[] = {
    {"Orvo_AddVirtualKey", F_VirtualKeyAdd},
    {"Orvo_DeleteVirtualKey", F_VirtualKeyDelete},
    {"Orvo_ShowVirtualKey", F_VirtualKeyShow<true>},
    {"Orvo_HideVirtualKey", F_VirtualKeyShow<false>},
    {"virtual_key_add", F_VirtualKeyAdd},
    {"virtual_key_delete", F_VirtualKeyDelete},
    {"virtual_key_show", F_VirtualKeyShow<true>},
    {"virtual_key_hide", F_VirtualKeyShow<false>},
};

} // namespace

BuiltinRoutines VirtualKey_Routines()
{
    return kVirtualKeyRoutines;
}
