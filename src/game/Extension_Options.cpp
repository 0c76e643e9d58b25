// The extension packages as the option built-ins see them, and the library call that
// "options.ini" asks for before graphics start.
#include "game/DLL_Library.h"
#include "game/Extensions.h"

#include "core/Console.h"
#include "data/Save_Area.h"
#include "vm/RefDynamicArrayOfRValue.h"
#include "vm/RValue.h"
#include "vm/ZqObjectBase.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Answers option queries on the loaded packages and makes one library call on request. The queries
// that take an index go through PackageAt, which gives null for an index outside the array; a slot
// can be null as well, so callers test the pointer. A found option passes through OptionValue,
// which turns its stored text into a script value by its declared type. Functions that fill a
// result free it and set it to undefined first, so an early return leaves undefined behind.
// Extension_PreGraphicsInit does not touch the package list and works from its arguments.
const CExtensionPackage* PackageAt(int32_t package)
{
    if (package < 0 || package >= g_ExtensionPackages.Length())
        return nullptr;
    return g_ExtensionPackages[package];
}

void OptionValue(const CExtensionOption& option, RValue* result)
{
    // A null value reads as empty text: false for a bool, 0 for a number, an empty string for a
    // string.
    const char* text = option.m_value != nullptr ? option.m_value : "";
    switch (option.m_type) {
    case EXTENSION_OPTION_BOOL:
        // The comparison is exact, so "True" gives true while "true" and "1" give false.
        RValue_SetBool(result, std::strcmp(text, "True") == 0);
        break;
    case EXTENSION_OPTION_NUMBER:
        // strtod takes the leading number and ignores the rest: "12.5px" gives 12.5, and text that
        // starts with no number gives 0.
        RValue_SetReal(result, std::strtod(text, nullptr));
        break;
    case EXTENSION_OPTION_STRING:
        RValue_SetString(result, text);
        break;
    default:
        RValue_SetUndefined(result);
        break;
    }
}

const CExtensionOption* FindOption(const CExtensionPackage& package, const char* name)
{
    for (int32_t i = 0; i < package.m_options.Length(); ++i) {
        const CExtensionOption* option = package.m_options[i];
        if (option != nullptr && option->m_name != nullptr && name != nullptr && std::strcmp(option->m_name, name) == 0)
            return option;
    }
    return nullptr;
}

} // namespace

int32_t Extension_Find(const char* name)
{
    if (name == nullptr)
        return -1;
    // Null slots and unnamed packages are passed over but still counted, so the result is a real
    // slot number that PackageAt accepts.
    for (int32_t i = 0; i < g_ExtensionPackages.Length(); ++i) {
        const CExtensionPackage* package = g_ExtensionPackages[i];
        if (package != nullptr && package->m_name != nullptr && std::strcmp(package->m_name, name) == 0)
            return i;
    }
    return -1;
}

int32_t Extension_GetOptionCount(int32_t package)
{
    const CExtensionPackage* p = PackageAt(package);
    // A package without options gives 0, which callers can tell from the -1 of a bad index.
    return p != nullptr ? p->m_options.Length() : -1;
}

void Extension_GetOptionNames(int32_t package, RValue* result)
{
    RValue_Free(result);
    RValue_SetUndefined(result);
    const CExtensionPackage* p = PackageAt(package);
    if (p == nullptr)
        return;
    RefDynamicArrayOfRValue* array = CreateArrayRef();
    result->pArray = array;
    result->flags = 0;
    result->kind = VALUE_ARRAY;
    for (int32_t i = 0; i < p->m_options.Length(); ++i) {
        const CExtensionOption* option = p->m_options[i];
        RValue name;
        RValue_SetUndefined(&name);
        // A null option still adds an entry, so positions in the array match positions in
        // m_options.
        RValue_SetString(&name, option != nullptr ? option->m_name : nullptr);
        ArrayAppendValue(array, &name);
        RValue_Free(&name);
    }
}

void Extension_GetOptions(int32_t package, RValue* result)
{
    RValue_Free(result);
    RValue_SetUndefined(result);
    const CExtensionPackage* p = PackageAt(package);
    if (p == nullptr)
        return;
    RValue_NewStruct(result);
    for (int32_t i = 0; i < p->m_options.Length(); ++i) {
        const CExtensionOption* option = p->m_options[i];
        if (option == nullptr || option->m_name == nullptr)
            continue;
        // Each member takes the first option of its name.
        RValue value;
        RValue_SetUndefined(&value);
        // The lookup cannot return null, because the current option matches its own name. With
        // a=1, b=2, a=3 the third pass finds the first "a" again and writes 1, not 3.
        OptionValue(*FindOption(*p, option->m_name), &value);
        SetVarRValue(result->pObj, option->m_name, &value, RVF_DEFAULT_MEMBER);
        RValue_Free(&value);
    }
}

void Extension_GetOptionValue(int32_t package, const char* name, RValue* result)
{
    RValue_Free(result);
    RValue_SetUndefined(result);
    const CExtensionPackage* p = PackageAt(package);
    if (p == nullptr)
        return;
    if (const CExtensionOption* option = FindOption(*p, name))
        OptionValue(*option, result);
}

void Extension_PreGraphicsInit(const char* files, const char* function, const char* argument)
{
    if (files == nullptr)
        return;
    const std::string list(files);
    size_t start = 0;
    // For "a.dll|b.dll" (11 characters) the pieces start at 0 and 6; start then becomes 12 and the
    // loop ends. An empty list gives one empty piece, which is skipped.
    while (start <= list.size()) {
        size_t end = list.find('|', start);
        if (end == std::string::npos)
            end = list.size();
        const std::string piece = list.substr(start, end - start);
        start = end + 1;
        // Only files that ship with the game count: a library in the save area is never run.
        if (piece.empty() || !ReadFileExists(piece))
            continue;
        // The first existing file settles the search: later ones are not tried, and the message
        // below appears only when no listed file exists.
        DLL_LoadAndCall(piece.c_str(), function, argument);
        return;
    }
    g_pDebugConsole->Printf("Failed to initialized extension, tried files: %s.\n", files);
}
