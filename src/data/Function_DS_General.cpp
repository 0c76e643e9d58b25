// The two ds built-ins of no single kind, and the helpers every ds built-in shares.
#include "data/Function_DS_Routines.h"

#include <cmath>

#include "core/Memory_Manager.h"

void DS_MissingError() { RuntimeError("Data structure with index does not exist."); }

// Takes ownership of text: the string is made first and the buffer freed after it, so a caller
// must not touch the pointer again. A null text gives an empty string.
void DS_ResultText(RValue& result, char* text)
{
    RValue_Empty(&result);
    result.flags = 0;
    RValue_InitString(&result, text ? text : "");
    MM_FREE(text);
}

const char* DS_TextArg(const RValue* args, int index)
{
    // A string value is read directly, which lets its null text come through to the caller; any
    // other kind is left to the ZqGS getter.
    if ((args[index].kind & KIND_MASK) == VALUE_STRING)
        return RValue_GetString(&args[index]);
    return ZqGS(args, index);
}

CDS_List* DsList_Get(int32_t handle)
{
    if (!g_DSLists.Valid(handle)) {
        DS_MissingError();
        return nullptr;
    }
    return g_DSLists.m_pSlots[handle];
}

DS_ROUTINE(F_DsSetPrecision)
{
    DsArgs a(argc, args, 1);
    // The sign is dropped, so -0.01 and 0.01 set the same precision.
    g_DSPrecision = std::fabs(ZqGR(a(), 0));
}

DS_ROUTINE(F_DsExists)
{
    DsMutexScope lock;
    DsArgs a(argc, args, 2);
    int32_t handle = ZqGI32(a(), 0);
    bool exists = false;
    switch (ZqGI32(a(), 1)) {
    case DS_KIND_MAP: exists = g_DSMaps.Valid(handle); break;
    case DS_KIND_LIST: exists = g_DSLists.Valid(handle); break;
    case DS_KIND_STACK: exists = g_DSStacks.Valid(handle); break;
    case DS_KIND_QUEUE: exists = g_DSQueues.Valid(handle); break;
    case DS_KIND_GRID: exists = g_DSGrids.Valid(handle); break;
    case DS_KIND_PRIORITY: exists = g_DSPriorities.Valid(handle); break;
    // An unknown kind number is no error: it answers 0, as a dead handle does.
    default: break;
    }
    DS_ResultReal(result, exists ? 1 : 0);
}
