#include "vm/Variable_Builtin.h"

#include <memory>
#include <string>
#include <vector>

#include "core/NameHashMap.h"

namespace {

// STAND-IN: see the header; the real registry is a fixed 500-entry table of getter/setter pairs.
struct BuiltinVariableEntry {
    std::unique_ptr<std::string> name;
    BuiltinVarGetter getter;
    BuiltinVarSetter setter;
};

constexpr int kMaxBuiltinVariables = 500;

std::vector<BuiltinVariableEntry>& Entries()
{
    static std::vector<BuiltinVariableEntry> entries;
    return entries;
}

std::unique_ptr<NameHashMap>& Names()
{
    static std::unique_ptr<NameHashMap> names = std::make_unique<NameHashMap>(128);
    return names;
}

} // namespace

int RegisterBuiltinVariable(const char* name, BuiltinVarGetter getter, BuiltinVarSetter setter)
{
    auto& entries = Entries();
    if (name == nullptr || int(entries.size()) >= kMaxBuiltinVariables)
        return -1;
    const int id = int(entries.size());
    entries.push_back({std::make_unique<std::string>(name), getter, setter});
    Names()->Insert(entries.back().name->c_str(), id);
    return id;
}

void FreeBuiltinVariables()
{
    Names() = std::make_unique<NameHashMap>(128);
    Entries().clear();
}

int FindBuiltinVariable(const char* name)
{
    if (name == nullptr)
        return -1;
    return Names()->Lookup(name, -1);
}

const char* GetBuiltinVariableName(int id)
{
    const auto& entries = Entries();
    if (id < 0 || id >= int(entries.size()))
        return "<unknown built-in variable>";
    return entries[size_t(id)].name->c_str();
}

int BuiltinVariableCount()
{
    return int(Entries().size());
}
