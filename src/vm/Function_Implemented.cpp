// The count of built routines, as the families register them: which names run a built routine
// and which offered routines found no name. Kept across registrations, so a game loaded with
// fewer built-ins (older data, no external calls) still counts every built routine.
#include "vm/Function_Table.h"

#include "core/Hash_String.h"
#include "core/NameHashMap.h"

#include <vector>

namespace {

struct Counted
{
    NameHashMap byName;
    std::vector<BuiltinRoutine> built;
    std::vector<const char*> unplaced;
};

Counted& Count()
{
    static Counted counted;
    return counted;
}

} // namespace

void Function_CountBuilt(const char* name, TRoutine routine)
{
    Counted& counted = Count();
    if (counted.byName.Find(name) != nullptr)
        return;
    counted.byName.Insert(name, int32_t(counted.built.size()));
    counted.built.push_back({name, routine});
}

void Function_CountUnplaced(const char* name)
{
    std::vector<const char*>& unplaced = Count().unplaced;
    for (const char* known : unplaced)
        if (String_Equal(known, name))
            return;
    unplaced.push_back(name);
}

TRoutine Function_Implemented(const char* name)
{
    const Counted& counted = Count();
    const int32_t i = counted.byName.Lookup(name);
    return i >= 0 ? counted.built[size_t(i)].routine : nullptr;
}

size_t Function_ImplementedCount()
{
    return Count().built.size();
}

const char* Function_ImplementedName(size_t i)
{
    const Counted& counted = Count();
    return i < counted.built.size() ? counted.built[i].name : nullptr;
}

std::span<const char* const> Function_UnplacedRoutines()
{
    return Count().unplaced;
}
