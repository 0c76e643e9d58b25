// The one list of built-ins whose routines are built. A later Part adds its routines here; every
// registered name not listed runs a body that raises "<name> is not available in this build".
#include "vm/Function_Table.h"
#include "vm/Function_Language_Routines.h"

#include "data/Function_DS_Routines.h"
#include "game/Function_Game_Routines.h"
#include "game/Game_Data.h"
#include "game/Game_Header.h"
#include "shell/Function_Window.h"

#include <cstring>
#include <iterator>
#include <vector>

namespace {

struct Implemented
{
    const char* name;
    TRoutine routine;
};

constexpr Implemented kImplemented[] = {
    DS_IMPLEMENTED_ROUTINES
    GAME_IMPLEMENTED_ROUTINES
    {"@@NewTQLObject@@", F_NewTQLObject}, {"@@NewTQLArray@@", F_NewTQLArray}, {"@@This@@", F_This},
    {"@@Global@@", F_Global}, {"@@try_hook@@", F_TryHook}, {"@@try_unhook@@", F_TryUnhook},
    {"@@throw@@", F_Throw}, {"@@finish_catch@@", F_FinishCatch}, {"@@finish_finally@@", F_FinishFinally},
    {"$PRINT", F_Print}, {"$FAIL", F_Fail}, {"$ERROR", F_Fail}, {"ERROR", F_Fail}, {"testFailed", F_Fail},
    {"@@typeof@@", F_Typeof}, {"@@new@@", F_New}, {"@@delete@@", F_Delete},
    {"exception_unhandled_handler", F_ExceptionUnhandledHandler}, {"@@instanceof@@", F_InstanceOf},
    {"@@Null@@", F_Null}, {"@@NullObject@@", F_NullObject}, {"@@Other@@", F_Other},
    {"@@GetInstance@@", F_GetInstance}, {"@@GlobalScope@@", F_GlobalScope}, {"@@NewObject@@", F_NewObject},
    {"@@NewProperty@@", F_NewProperty}, {"@@CopyStatic@@", F_CopyStatic}, {"method", F_Method}, {"debug_get_callstack", F_DebugGetCallstack},
    {nullptr, nullptr},
};

constexpr size_t kImplementedCount = std::size(kImplemented) - 1; // without the closing entry

// Families that keep their routines in a table of their own, each closed by a null entry.
const BuiltinRoutine* const kFamilyTables[] = {g_WindowRoutines};

// Names whose routines a family puts in place after registration (Function_ReplaceAll).
std::vector<const char*>& ReplacedNames()
{
    static std::vector<const char*> names;
    return names;
}

size_t TableCount()
{
    size_t count = kImplementedCount;
    for (const BuiltinRoutine* table : kFamilyTables)
        for (; table->name != nullptr; ++table)
            ++count;
    return count;
}

} // namespace

void Function_MarkBuilt(const char* name)
{
    if (Function_Implemented(name) != nullptr)
        return;
    std::vector<const char*>& names = ReplacedNames();
    for (const char* known : names)
        if (std::strcmp(known, name) == 0)
            return;
    names.push_back(name);
}

TRoutine Function_Implemented(const char* name)
{
    for (size_t i = 0; i < kImplementedCount; ++i)
        if (std::strcmp(kImplemented[i].name, name) == 0)
            return kImplemented[i].routine;
    for (const BuiltinRoutine* table : kFamilyTables)
        for (; table->name != nullptr; ++table)
            if (std::strcmp(table->name, name) == 0)
                return table->routine;
    return nullptr;
}

size_t Function_ImplementedCount()
{
    return TableCount() + ReplacedNames().size();
}

const char* Function_ImplementedName(size_t i)
{
    if (i < kImplementedCount)
        return kImplemented[i].name;
    i -= kImplementedCount;
    for (const BuiltinRoutine* table : kFamilyTables)
        for (; table->name != nullptr; ++table)
            if (i-- == 0)
                return table->name;
    return i < ReplacedNames().size() ? ReplacedNames()[i] : nullptr;
}

void Function_AddSpec(const BuiltinSpec& spec, TRoutine notAvailable)
{
    if (spec.when == BuiltinWhen::Version2Data && !g_IsVersion2Data)
        return;
    if (spec.when == BuiltinWhen::ExternalCalls && g_NoExternalCalls)
        return;
    TRoutine routine = Function_Implemented(spec.name);
    Function_Add(spec.name, routine != nullptr ? routine : notAvailable, spec.argumentCount, 0);
}
