/*
 * Hands out numeric ids for variable names and turns ids back into names. All state sits in one
 * replaceable VariableTables set: a global list and a variable list where position decides the id,
 * a plain list for the older code format, and a hash from name to id. User names enter the
 * variable list and the hash together through ClaimVariableSlot, so later lookups give the same
 * id. Variable_InitTables starts the numbering afresh and makes earlier ids and returned name
 * pointers invalid.
 */
#include "vm/Code_Variable.h"

#include <memory>
#include <vector>

#include "core/Hash_String.h"
#include "core/NameHashMap.h"
#include "vm/GC_Main.h"
#include "vm/Variable_Builtin.h"

namespace {

constexpr int kNameListGrowth = 8;

using OwnedName = std::unique_ptr<char[]>;

OwnedName CopyName(const char* text)
{
    size_t length = 0;
    while (text[length] != 0)
        ++length;
    OwnedName copy(new char[length + 1]);
    // Runs to length inclusive so that the terminating zero is copied too.
    for (size_t i = 0; i <= length; ++i)
        copy[i] = text[i];
    return copy;
}

// An empty slot matches no name.
bool SameName(const OwnedName& stored, const char* name)
{
    return stored && String_Equal(stored.get(), name);
}

// A growable array of names; slots past the count exist up to the capacity.
struct NameList {
    std::vector<OwnedName> slots; // size() is the capacity
    int count = 0;

    // Clearing before resizing leaves every slot empty; a negative capacity counts as 0.
    void Reset(int capacity)
    {
        slots.clear();
        slots.resize(size_t(capacity > 0 ? capacity : 0));
        count = 0;
    }
    // One growth step is enough because callers pass at most the current count, which never
    // exceeds the capacity.
    void EnsureSlot(int position)
    {
        if (position >= int(slots.size()))
            slots.resize(slots.size() + kNameListGrowth);
    }
};

} // namespace

struct VariableTables {
    NameList globals;
    NameList variables;
    std::vector<OwnedName> plainNames; // older code format: one entry per name, id 100000 + k
    std::vector<OwnedName> hashKeys;   // names owned by the hash
    // Declared after hashKeys, so it is destroyed first, while the key texts still exist.
    NameHashMap hash{128};
};

namespace {

// Returns the holder itself, not the tables, so that detaching and attaching can exchange the
// whole set. The first use creates it.
std::unique_ptr<VariableTables>& CurrentTables()
{
    static std::unique_ptr<VariableTables> tables = std::make_unique<VariableTables>();
    return tables;
}

VariableTables& Tables()
{
    return *CurrentTables();
}

void HashInsert(const char* name, int id)
{
    VariableTables& t = Tables();
    // When hashKeys grows, only the owning pointers move. The characters stay put, so addresses
    // given to the hash earlier remain good.
    t.hashKeys.push_back(CopyName(name));
    t.hash.Insert(t.hashKeys.back().get(), id);
}

// Position 7 gets id 100007. The count rises only when the position lies at or past it, so filling
// an empty slot leaves it alone.
int ClaimVariableSlot(int position, const char* name)
{
    NameList& list = Tables().variables;
    list.EnsureSlot(position);
    list.slots[size_t(position)] = CopyName(name);
    if (list.count < position + 1)
        list.count = position + 1;
    const int id = FIRST_USER_VARIABLE_ID + position;
    HashInsert(name, id);
    return id;
}

} // namespace

void Variable_InitTables(int globalCapacity, int variableCapacity)
{
    // The ids handed out so far are about to name other variables: what keeps members under them
    // for the whole process must not outlive them.
    GC_ForgetSharedPrototypes();
    VariableTables& t = Tables();
    t.globals.Reset(globalCapacity);
    t.variables.Reset(variableCapacity);
    t.plainNames.clear();
    // The map is replaced before its key texts are freed, so it never refers to freed names.
    t.hash = NameHashMap(128);
    t.hashKeys.clear();
}

// Does not look for duplicates: a name added twice gets two slots, and Variable_DefineInstance
// then answers with the first.
int Variable_AddGlobalName(const char* name)
{
    NameList& list = Tables().globals;
    const int position = list.count;
    list.EnsureSlot(position);
    list.slots[size_t(position)] = CopyName(name);
    list.count = position + 1;
    return position;
}

int Variable_DefineInstance(const char* name)
{
    if (name == nullptr)
        return -1;
    VariableTables& t = Tables();
    // Global slots come first, so a global name hides a user or built-in variable with the same
    // name.
    for (int i = 0; i < t.globals.count; ++i)
        if (SameName(t.globals.slots[size_t(i)], name))
            return i;
    const int known = t.hash.Lookup(name, -1);
    if (known >= 0)
        return known;
    const int builtin = FindBuiltinVariable(name);
    if (builtin >= 0)
        return builtin;
    // New names go to the end, so positions follow the order of definition.
    return ClaimVariableSlot(t.variables.count, name);
}

// Unlike Variable_DefineInstance, this does not consult the global list, and it takes the first
// empty slot below the count before appending.
int Variable_FindId(const char* name)
{
    if (name == nullptr)
        return -1;
    VariableTables& t = Tables();
    if (const NameHashMap::Entry* e = t.hash.Find(name))
        return e->value;
    const int builtin = FindBuiltinVariable(name);
    if (builtin >= 0)
        return builtin;
    int position = t.variables.count;
    for (int i = 0; i < t.variables.count; ++i) {
        if (!t.variables.slots[size_t(i)]) {
            position = i;
            break;
        }
    }
    return ClaimVariableSlot(position, name);
}

const char* Variable_GetName(int id)
{
    if (id < FIRST_USER_VARIABLE_ID)
        return GetBuiltinVariableName(id);
    VariableTables& t = Tables();
    // Id 100003 is position 3 in the list that the code format uses.
    const int k = id - FIRST_USER_VARIABLE_ID;
    if (!g_NewCodeFormat) {
        if (k < int(t.plainNames.size()))
            return t.plainNames[size_t(k)].get();
        return "<unknown variable>";
    }
    if (k < t.variables.count) {
        const OwnedName& slot = t.variables.slots[size_t(k)];
        // An empty slot has no name; callers print the result, so never hand them null.
        return slot ? slot.get() : "<unknown variable>";
    }
    // Ids recorded by Variable_AddToHash need not have a list position, so the hash is searched by
    // value. This visits every entry and keeps the first match.
    const char* found = nullptr;
    t.hash.ForEach([&](const NameHashMap::Entry& e) {
        if (found == nullptr && e.value == id)
            found = e.key;
    });
    return found != nullptr ? found : "<unknown variable>";
}

int Variable_HashLookup(const char* name)
{
    if (name == nullptr)
        return -1;
    return Tables().hash.Lookup(name, -1);
}

int Variable_Lookup(const char* name)
{
    return Variable_HashLookup(name);
}

// Searches the plain list from the front, so each lookup costs time in proportion to its length.
// New names do not enter the hash, and Variable_HashLookup will not find them.
int Variable_FindGlobal(const char* name)
{
    if (name == nullptr)
        return -1;
    const int builtin = FindBuiltinVariable(name);
    if (builtin >= 0)
        return builtin;
    auto& plain = Tables().plainNames;
    for (size_t k = 0; k < plain.size(); ++k)
        if (SameName(plain[k], name))
            return FIRST_USER_VARIABLE_ID + int(k);
    plain.push_back(CopyName(name));
    return FIRST_USER_VARIABLE_ID + int(plain.size()) - 1;
}

void Variable_AddToHash(const char* name, int id)
{
    if (name != nullptr)
        HashInsert(name, id);
}

// Never creates an id, so looking up an unknown name leaves the tables unchanged.
int Variable_FindForDebugger(const char* name, int scopeKind)
{
    if (name == nullptr)
        return -1;
    const int builtin = FindBuiltinVariable(name);
    if (builtin >= 0)
        return builtin;
    switch (scopeKind) {
    case 0:
    case 1:
    case 2:
    case 4:
        return Variable_HashLookup(name);
    default:
        return -1;
    }
}

// The caller owns the returned set and gives it back through Variable_AttachTables.
VariableTables* Variable_DetachTables()
{
    VariableTables* detached = CurrentTables().release();
    // Must follow the release at once: until then the holder is null and Tables() would
    // dereference it.
    CurrentTables() = std::make_unique<VariableTables>();
    return detached;
}

// Takes ownership and deletes the set in use until now, along with its names. Null leaves the
// current set in place.
void Variable_AttachTables(VariableTables* tables)
{
    if (tables != nullptr)
        CurrentTables().reset(tables);
}

int Variable_NameListCount()
{
    return Tables().variables.count;
}

int Variable_NameListCapacity()
{
    return int(Tables().variables.slots.size());
}
