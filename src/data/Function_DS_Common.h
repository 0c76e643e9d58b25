#pragma once
// What the ds built-ins share: argument access that never reads past the given arguments, the
// handle check, and result writers.

#include <cstring>

#include "data/Support_Data_Structures.h"
#include "vm/Builtin_Args.h"
#include "vm/Code_Function.h"
#include "vm/RuntimeError.h"

// Arguments as a built-in reads them: when fewer than it needs are given, the missing ones read
// as undefined (and the getters raise their type errors) rather than as memory past the array.
class DsArgs {
public:
    DsArgs(int argc, const RValue* args, int needed)
    {
        if (argc >= needed || needed > kMax) {
            m_args = args;
            return;
        }
        for (int i = 0; i < kMax; ++i) {
            if (i < argc)
                std::memcpy(&m_pad[i], &args[i], sizeof(RValue));
            else
                RValue_SetUndefined(&m_pad[i]);
        }
        m_args = m_pad;
    }
    const RValue* operator()() const { return m_args; }
    const RValue& operator[](int i) const { return m_args[i]; }

private:
    static constexpr int kMax = 8;
    RValue m_pad[kMax];
    const RValue* m_args;
};

// "Data structure with index does not exist." for a handle naming no container.
void DS_MissingError();

// The container of a handle argument, or null after the error.
template <class T> T* DsArg(const DsTable<T>& table, const RValue* args, int index)
{
    int32_t handle = ZqGI32(args, index);
    if (!table.Valid(handle)) {
        DS_MissingError();
        return nullptr;
    }
    return table.m_pSlots[handle];
}

inline void DS_ResultReal(RValue& result, double d)
{
    RValue_Empty(&result);
    RValue_SetReal(&result, d);
}
inline void DS_ResultBool(RValue& result, bool b)
{
    RValue_Empty(&result);
    RValue_SetBool(&result, b);
}
// A copy of a container's value as it is stored (stacks, queues, priorities, grids).
inline void DS_ResultCopy(RValue& result, const RValue* value) { RValue_Assign(&result, value); }
// The text of a _write built-in, handed to the script as a new string.
void DS_ResultText(RValue& result, char* text);
// The text argument of a _read built-in, or null for a string without text.
const char* DS_TextArg(const RValue* args, int index);
// The legacy flag of ds_list_read and its kin: exactly three arguments, the third above 0.
inline bool DS_LegacyArg(int argc, const RValue* args) { return argc == 3 && ZqGI32(args, 2) > 0; }

// The routines of each kind, registered in one table by the family's registration.
#define DS_ROUTINE(name) void name(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
