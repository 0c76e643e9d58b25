/*
 * Registers one family of built-ins by joining its name table to the routines offered for it. The
 * routines of all groups are pooled and indexed by name, then the names are walked in table order,
 * since each registration takes the next id.
 */
#include "vm/Function_Table.h"

#include "core/NameHashMap.h"
#include "core/Game_Data.h"

#include <vector>

bool g_NoExternalCalls = false;

namespace {

bool LeftOut(const BuiltinSpec& spec)
{
    return (spec.when == BuiltinWhen::Version2Data && !g_IsVersion2Data) ||
           (spec.when == BuiltinWhen::ExternalCalls && g_NoExternalCalls);
}

} // namespace

void Function_AddFamily(std::span<const BuiltinSpec> names, const TRoutine* notAvailable,
                        std::initializer_list<BuiltinRoutines> routines)
{
    std::vector<const BuiltinRoutine*> offered;
    for (BuiltinRoutines group : routines)
        for (const BuiltinRoutine& routine : group)
            offered.push_back(&routine);
    NameHashMap byName(int(offered.size() * 2));
    for (size_t i = 0; i < offered.size(); ++i)
        byName.Insert(offered[i]->name, int32_t(i));

    // Stops a routine from being counted twice when its name recurs, and shows at the end which
    // routines matched no name.
    std::vector<bool> placed(offered.size());
    for (size_t i = 0; i < names.size(); ++i) {
        const BuiltinSpec& spec = names[i];
        const int32_t found = offered.empty() ? -1 : byName.Lookup(spec.name);
        // A routine counts as built even where this game's conditions leave its name out.
        if (found >= 0 && !placed[size_t(found)]) {
            placed[size_t(found)] = true;
            Function_CountBuilt(spec.name, offered[size_t(found)]->routine);
        }
        // A name left out takes no id, so the names after it get lower ones.
        if (LeftOut(spec))
            continue;
        const int32_t id = g_BuiltinCount;
        Function_Add(spec.name, found >= 0 ? offered[size_t(found)]->routine : notAvailable[i], spec.argumentCount, 0);
        // If the count did not grow, no entry was added at id and there is nothing to flag.
        if (g_BuiltinCount > id && found >= 0) {
            const BuiltinCall call = offered[size_t(found)]->call;
            // Pure sets both flags, InPlace only this one, Full neither.
            g_BuiltinFunctions[id].m_inPlace = call != BuiltinCall::Full;
            g_BuiltinFunctions[id].m_pure = call == BuiltinCall::Pure;
        }
    }
    for (size_t i = 0; i < offered.size(); ++i)
        if (!placed[i])
            Function_CountUnplaced(offered[i]->name);
}
