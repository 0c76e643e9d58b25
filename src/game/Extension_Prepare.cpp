// Binding the extension packages at preparation, and their files' initialisation and
// finalisation functions at game start and end.
#include "game/DLL_Library.h"
#include "game/Extensions.h"
#include "game/Instance.h"
#include "game/Object_Type.h"
#include "game/Runner_Interface.h"

#include "core/Console.h"
#include "vm/Extension_Calls.h"
#include "vm/RValue.h"
#include "vm/RuntimeError.h"
#include "vm/Script_Main.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

namespace {

// "OrvoGames" packages belong to the runner's own services and are never bound to libraries.
bool Bindable(const CExtensionPackage* package)
{
    // A package with no group name counts as an ordinary one and is bound; only an exact match of
    // the group text excludes it.
    return package != nullptr && (package->m_group == nullptr || std::strcmp(package->m_group, "OrvoGames") != 0);
}

// Files whose extension starts with "tql" reached the runner as scripts; a name without a dot
// counts as a native library.
bool IsNativeFile(const CExtensionFile* file)
{
    // A file without a name goes the native way too, so its functions are still defined and bound.
    if (file->m_fileName == nullptr)
        return true;
    const char* dot = std::strrchr(file->m_fileName, '.');
    // Only the text after the last dot counts, and only its first three letters, in lower case:
    // "a.b.dll" is native, "x.tql" and "x.tqlz" are scripts, "x.TQL" is native.
    return dot == nullptr || std::strncmp(dot + 1, "tql", 3) != 0;
}

// Visits functions file by file in array order. File entries are used without a null test, so the
// array must hold no empty slots.
template <typename Visit>
void ForEachFunction(const CExtensionPackage* package, Visit visit)
{
    for (int32_t f = 0; f < package->m_files.Length(); ++f)
        for (int32_t n = 0; n < package->m_files[f]->m_functions.Length(); ++n)
            visit(package->m_files[f], package->m_files[f]->m_functions[n]);
}

// Defines each function of the file as a library export and ties the index it gets to the
// function's id, then offers the library the interface table. Extension_Prepare calls it only
// after Extension_ResetBindings, since a reset afterwards would drop the bindings made here.
void BindFile(CExtensionPackage* package, CExtensionFile* file)
{
    for (int32_t n = 0; n < file->m_functions.Length(); ++n) {
        CExtensionFunction* f = file->m_functions[n];
        f->m_package = package;
        bool strings[EXTENSION_MAX_TYPED_ARGUMENTS] = {};
        // All 16 type slots are translated whatever the argument count, and any type other than
        // string becomes false.
        for (int32_t i = 0; i < EXTENSION_MAX_TYPED_ARGUMENTS; ++i)
            strings[i] = f->m_argumentTypes[i] == EXTENSION_TYPE_STRING;
        // Kind 12 passes 0 for cdecl; any other kind passes 1 for stdcall.
        const int32_t index = DLL_Define(file->m_fileName, f->m_externalName, f->m_kind == EXTENSION_KIND_CDECL ? 0 : 1,
                                         f->m_argumentCount, strings, f->m_returnType == EXTENSION_TYPE_STRING);
        Extension_BindNative(f->m_id, index);
    }
    // The library asks for the interface table through this export, under its decorated or its
    // plain name.
    const char* const initialise[] = {"?ZqExtensionInitialise@@YAXPBUZqRunnerInterface@@I@Z", "ZqExtensionInitialise"};
    const int32_t index = DLL_DefineFirstOf(file->m_fileName, initialise, 2);
    // Neither export need exist: the call is made only when there is a record and it has a module.
    // The cast must agree with the library's own declaration (no result, the table pointer, then
    // its size), because the compiler cannot check it.
    if (const DLL_RFunction* record = DLL_GetFunction(index); record != nullptr && record->m_module != nullptr)
        reinterpret_cast<void (*)(const ZqRunnerInterface*, uint32_t)>(record->m_address)(RunnerInterface_Get(),
                                                                                          RUNNER_INTERFACE_SIZE);
}

enum class Phase { Initialise, Finalise };

// One file's initialisation or finalisation: a script of the prefixed name first, else the
// package's native function of that name.
bool CallFileFunction(CExtensionPackage* package, const char* name, Phase phase)
{
    // The helper serves as both self and other for the call, since no instance of the game is
    // involved.
    CInstance* helper = NewInstanceObject(0.0f, 0.0f, 0, g_InternalObjectIndex, false);
    // The initialisation instance belongs to no room and is kept; a finalisation one is temporary.
    std::unique_ptr<CInstance> temporary(phase == Phase::Finalise ? helper : nullptr);
    // A file that names "my_init" is looked up here as "tql_Script_my_init"; an index of 0 or more
    // means the script exists and the native search is skipped.
    const int script = Script_FindIndex(("tql_Script_" + std::string(name)).c_str());
    if (script >= 0) {
        RValue result;
        RValue_SetUndefined(&result);
        // The value the script returns is dropped; whether it ran decides success.
        const bool ran = Script_Perform(script, helper, helper, 0, &result, nullptr);
        RValue_Free(&result);
        return ran;
    }
    // The search covers every file of the package, not just the one that names the function, and
    // the first match is called. A null function name is skipped before the comparison.
    for (int32_t f = 0; f < package->m_files.Length(); ++f)
        for (int32_t n = 0; n < package->m_files[f]->m_functions.Length(); ++n) {
            const CExtensionFunction* function = package->m_files[f]->m_functions[n];
            if (function->m_name == nullptr || std::strcmp(function->m_name, name) != 0)
                continue;
            RValue result;
            RValue_SetUndefined(&result);
            Extension_CallFunction(helper, helper, function->m_id, 0, nullptr, &result);
            RValue_Free(&result);
            return true;
        }
    // Reached when neither a script nor a native function has the name; the false that follows
    // stops CallFileFunctions.
    RuntimeError(phase == Phase::Initialise ? "Could not locate initialization function %s"
                                            : "Could not locate finalization function %s",
                 name);
    return false;
}

// Walks packages and files in the same order for both phases, so finalisation does not run in
// reverse. Bindable and IsNativeFile are not consulted here, so packages and files that
// Extension_Prepare left unbound have their functions called as well.
bool CallFileFunctions(Phase phase)
{
    for (int32_t p = 0; p < g_ExtensionPackages.Length(); ++p) {
        CExtensionPackage* package = g_ExtensionPackages[p];
        if (package == nullptr)
            continue;
        for (int32_t f = 0; f < package->m_files.Length(); ++f) {
            const CExtensionFile* file = package->m_files[f];
            const char* name = phase == Phase::Initialise ? file->m_initialise : file->m_finalise;
            // A null or empty name means the file has no function for this phase, which is not a
            // failure.
            if (name == nullptr || name[0] == '\0')
                continue;
            // The first failure ends the walk; functions that already ran are not undone, and
            // later files are not reached.
            if (!CallFileFunction(package, name, phase))
                return false;
        }
    }
    return true;
}

} // namespace

bool Extension_Prepare()
{
    // The largest id must be known before the first binding, so this pass runs ahead of the
    // binding loop. Ids 3, 9 and 4 give 9, and a game without functions gives 0. Functions of
    // script files count too, since only the package is tested here.
    int32_t largest = 0;
    for (int32_t p = 0; p < g_ExtensionPackages.Length(); ++p)
        if (Bindable(g_ExtensionPackages[p]))
            ForEachFunction(g_ExtensionPackages[p], [&](const CExtensionFile*, const CExtensionFunction* f) {
                largest = std::max(largest, f->m_id);
            });
    Extension_ResetBindings(largest);
    for (int32_t p = 0; p < g_ExtensionPackages.Length(); ++p) {
        CExtensionPackage* package = g_ExtensionPackages[p];
        if (!Bindable(package))
            continue;
        // Functions in script files get neither a native binding nor their m_package pointer, as
        // BindFile is where both are set.
        for (int32_t f = 0; f < package->m_files.Length(); ++f)
            if (IsNativeFile(package->m_files[f]))
                BindFile(package, package->m_files[f]);
    }
    return true;
}

bool Extension_CallInitFunctions()
{
    return CallFileFunctions(Phase::Initialise);
}

bool Extension_CallFinalFunctions()
{
    return CallFileFunctions(Phase::Finalise);
}
