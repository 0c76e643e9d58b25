// The asynchronous save and load built-ins of the buffer family.
#include "data/Function_Buffer_Routines.h"

#include "net/Buffer_Async.h"
#include "vm/Builtin_Args.h"
#include "vm/Function_Table.h"

namespace {

// The old value is freed first, since the result may hold something that owns memory, such as a
// string.
void SetNumber(RValue& result, double value)
{
    RValue_Free(&result);
    RValue_SetReal(&result, value);
}

BUFFER_ROUTINE(F_BufferSaveAsync)
{
    // The -1 is in place before an argument is read, so a script error on the way still leaves a
    // defined result.
    SetNumber(result, -1);
    const int32_t handle = ZqGI32(args, 0);
    const char* name = ZqGS(args, 1);
    SetNumber(result, BufferAsync_Save(handle, name, ZqGI32(args, 2), ZqGI32(args, 3)));
}

BUFFER_ROUTINE(F_BufferLoadAsync)
{
    SetNumber(result, -1);
    const int32_t handle = ZqGI32(args, 0);
    const char* name = ZqGS(args, 1);
    SetNumber(result, BufferAsync_Load(handle, name, ZqGI32(args, 2), ZqGI32(args, 3)));
}

BUFFER_ROUTINE(F_BufferAsyncGroupBegin)
{
    BufferAsync_GroupBegin(ZqGS(args, 0));
}

BUFFER_ROUTINE(F_BufferAsyncGroupEnd)
{
    SetNumber(result, -1);
    SetNumber(result, BufferAsync_GroupEnd());
}

BUFFER_ROUTINE(F_BufferAsyncGroupOption)
{
    // The value is handed on as it is, since only the option's name decides whether it is read as
    // text or as a number.
    SetNumber(result, BufferAsync_GroupOption(ZqGS(args, 0), &args[1]));
}

constexpr BuiltinRoutine kRoutines[] = {
    {"buffer_save_async", F_BufferSaveAsync},
    {"buffer_load_async", F_BufferLoadAsync},
    {"buffer_async_group_begin", F_BufferAsyncGroupBegin},
    {"buffer_async_group_end", F_BufferAsyncGroupEnd},
    {"buffer_async_group_option", F_BufferAsyncGroupOption},
};

} // namespace

static BuiltinRoutines BufferAsync_Routines()
{
    return kRoutines;
}

namespace {
// The comma expression stores the function's address during static initialisation; the bool exists
// only so that this initialiser runs.
const bool s_RoutinesOffered = (g_pBufferAsyncRoutines = BufferAsync_Routines, true);
} // namespace
