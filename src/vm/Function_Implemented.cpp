// The one list of built-ins whose routines are built. A later Part adds its routines here; every
// registered name not listed runs a body that raises "<name> is not available in this build".
#include "vm/Function_Table.h"

#include "game/Game_Data.h"
#include "game/Game_Header.h"

#include <cstring>
#include <iterator>

namespace {

struct Implemented
{
    const char* name;
    TRoutine routine;
};

// Empty so far: no family's routines are built yet.
constexpr Implemented kImplemented[] = {
    {nullptr, nullptr},
};

constexpr size_t kImplementedCount = std::size(kImplemented) - 1; // without the closing entry

} // namespace

TRoutine Function_Implemented(const char* name)
{
    for (size_t i = 0; i < kImplementedCount; ++i)
        if (std::strcmp(kImplemented[i].name, name) == 0)
            return kImplemented[i].routine;
    return nullptr;
}

size_t Function_ImplementedCount()
{
    return kImplementedCount;
}

const char* Function_ImplementedName(size_t i)
{
    return i < kImplementedCount ? kImplemented[i].name : nullptr;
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
