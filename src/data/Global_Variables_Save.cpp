#include "data/Global_Variables_Save.h"

#include "data/Buffer_Class.h"
#include "data/Value_Serialise.h"
#include "vm/GC_Object.h"
#include "vm/PropertyMap.h"
#include "vm/RuntimeError.h"
#include "vm/Variable_Scope.h"
#include "vm/CScriptRef.h"
#include "vm/Code_Variable.h"
#include "vm/RefDynamicArrayOfRValue.h"
#include "vm/Value_Convert.h"

#include <vector>

namespace {

void WriteInt(IBuffer* buffer, int32_t n)
{
    RValue v;
    RValue_SetReal(&v, n);
    buffer->Write(eBuffer_S32, &v);
}

// An int32 read; false when the buffer had none left.
bool ReadInt(IBuffer* buffer, int32_t& n)
{
    RValue v;
    RValue_SetReal(&v, 0.0);
    if (buffer->Read(eBuffer_S32, &v) != 0)
        return false;
    n = RValue_ToInt32(&v);
    return true;
}

} // namespace

// The global cells that hold a value, with their variable ids: the slots first, then the map.
template <class F> void ForEachGlobalCell(ZqObjectBase* global, F&& f)
{
    if (!global)
        return;
    for (int32_t id = 0; global->m_slots && id < global->m_numSlots; ++id)
        if (RValue_Kind(&global->m_slots[id]) != VALUE_UNSET)
            f(id, &global->m_slots[id]);
    int32_t pos = 0;
    int32_t id = 0;
    while (RValue* cell = PropertyMap_Next(global->m_properties, &pos, &id))
        if (RValue_Kind(cell) != VALUE_UNSET)
            f(id, cell);
}

void SaveGlobalVariables(IBuffer* buffer)
{
    ZqObjectBase* global = g_pGlobalObject;
    WriteInt(buffer, global ? global->m_numSlots : 0);
    // Globals are keyed by variable id, which need not run from 0: each value goes with its id.
    int32_t held = 0;
    ForEachGlobalCell(global, [&](int32_t, RValue*) { ++held; });
    WriteInt(buffer, held);
    ForEachGlobalCell(global, [&](int32_t id, RValue* cell) {
        WriteInt(buffer, id);
        RValue_Serialise(cell, buffer);
    });
    WriteInt(buffer, int32_t(GlobalVarFlags().size()));
    for (uint8_t flag : GlobalVarFlags())
        WriteInt(buffer, flag ? 1 : 0);
}

bool LoadGlobalVariables(IBuffer* buffer)
{
    ZqObjectBase* global = g_pGlobalObject;
    const int32_t count = global ? global->m_numSlots : 0;
    int32_t saved = -1;
    int32_t held = -1;
    // Each saved global takes at least its id and its kind word.
    const int64_t left = int64_t{buffer->m_UsedSize} - buffer->m_Cursor;
    if (!global || !ReadInt(buffer, saved) || saved != count || !ReadInt(buffer, held) || held < 0 ||
        held > left / 8) {
        RuntimeError("Save game format has changed");
        return false;
    }
    ContextStackScope owner(global);
    // The saved game's globals replace all of them: one set only after the save is unset again.
    ForEachGlobalCell(global, [](int32_t, RValue* cell) {
        RValue_Free(cell);
        cell->kind = VALUE_UNSET;
    });
    for (int32_t i = 0; i < held; ++i) {
        int32_t id = -1;
        RValue value;
        value.flags = 0;
        if (!ReadInt(buffer, id))
            break;
        RValue_Deserialise(&value, buffer);
        if (id < 0 || (id >= count && id < FIRST_USER_VARIABLE_ID)) {
            RValue_Free(&value);
            continue;
        }
        RValue* cell = global->GetSlotOrOwnVar(id);
        const uint32_t flags = RValue_Kind(cell) == VALUE_UNSET ? RVF_DEFAULT_MEMBER : cell->flags;
        RValue_Free(cell);
        *cell = value;
        cell->flags = flags;
        if (RValue_Kind(cell) == VALUE_ARRAY)
            GCWriteBarrier(global, cell->pArray);
    }
    int32_t n = 0;
    // Every flag takes 4 bytes: a count beyond what is left is damage, not a table to make.
    if (!ReadInt(buffer, n) || n < 0 || n > (int64_t{buffer->m_UsedSize} - buffer->m_Cursor) / 4) {
        RuntimeError("Save game format has changed");
        return false;
    }
    if (n == 0) {
        std::vector<uint8_t>().swap(GlobalVarFlags());
        return true;
    }
    GlobalVarFlags().assign(size_t(n), 0);
    for (int32_t i = 0; i < n; ++i) {
        RValue v;
        RValue_SetReal(&v, 0.0);
        buffer->Read(eBuffer_S32, &v);
        GlobalVarFlags()[size_t(i)] = RValue_ToReal(&v) > 0.5 ? 1 : 0;
    }
    return true;
}
