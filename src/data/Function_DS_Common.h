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

// Runs f (container, arguments) on the container named by argument 0; after the missing-container
// error, nothing.
template <class T, class F> void DsWith(const DsTable<T>& table, int argc, const RValue* args, int needed, F f)
{
    DsArgs a(argc, args, needed);
    if (T* c = DsArg(table, a(), 0))
        f(c, a());
}

// The operations every kind shares, as its built-ins perform them.
template <class T> void DsClearOf(const DsTable<T>& table, int argc, const RValue* args)
{
    DsWith(table, argc, args, 1, [](T* c, const RValue*) { c->Clear(); });
}
template <class T> void DsCopyOf(const DsTable<T>& table, int argc, const RValue* args)
{
    DsWith(table, argc, args, 2, [&](T* target, const RValue* a) {
        if (T* source = DsArg(table, a, 1))
            target->Copy(source);
    });
}
template <class T> void DsSizeOf(RValue& result, const DsTable<T>& table, int argc, const RValue* args)
{
    DsWith(table, argc, args, 1, [&](T* c, const RValue*) { DS_ResultReal(result, c->Size()); });
}
template <class T> void DsEmptyOf(RValue& result, const DsTable<T>& table, int argc, const RValue* args)
{
    DsWith(table, argc, args, 1, [&](T* c, const RValue*) { DS_ResultReal(result, c->Size() == 0 ? 1 : 0); });
}
template <class T> void DsWriteOf(RValue& result, const DsTable<T>& table, int argc, const RValue* args)
{
    DsWith(table, argc, args, 1, [&](T* c, const RValue*) { DS_ResultText(result, c->WriteText()); });
}
template <class T> void DsReadOf(const DsTable<T>& table, int argc, const RValue* args, bool (*legacy)(int, const RValue*))
{
    DsWith(table, argc, args, 2, [&](T* c, const RValue* a) { c->ReadText(DS_TextArg(a, 1), legacy(argc, a)); });
}
// A built-in that answers a copy of the slot f finds (undefined when it finds none).
template <class T, class F> void DsAnswerOf(RValue& result, const DsTable<T>& table, int argc, const RValue* args,
                                          int needed, F f)
{
    DsWith(table, argc, args, needed, [&](T* c, const RValue* a) {
        if (const RValue* v = f(c, a))
            DS_ResultCopy(result, v);
    });
}

// The routines of each kind, registered in one table by the family's registration.
#define DS_ROUTINE(name) void name(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
