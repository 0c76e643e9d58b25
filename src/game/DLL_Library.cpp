// Native libraries by game file name: the name is resolved like any file the game ships, the
// library is loaded (or a name variant of it), and its exports become external function records.
#include "game/DLL_Library.h"
#include "game/Run_Loop.h"

#include "core/Console.h"
#include "core/Runner_State.h"
#include "data/DS_Native.h"
#include "data/Save_Area.h"
#include "platform/library/Platform_Library.h"
#include "vm/Extension_Calls.h"
#include "vm/RValue.h"

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// The decorated name of an export in the runner's built-in function form.
std::string BuiltinFormName(const char* name)
{
    return std::string("?") + name + "@@YAXAAURValue@@PAVCInstance@@1HPAU1@@Z";
}

bool InsideFolder(const std::string& path, const std::string& folder)
{
    if (folder.empty())
        return false;
    std::error_code error;
    const std::filesystem::path file = std::filesystem::weakly_canonical(path, error);
    if (error)
        return false;
    const std::filesystem::path root = std::filesystem::weakly_canonical(folder, error);
    if (error || root.empty())
        return false;
    const std::string a = file.string(), b = root.string();
    return a.size() > b.size() && a.compare(0, b.size(), b) == 0 && (b.back() == '/' || a[b.size()] == '/');
}

// Code the game wrote into its save area must never run: the save area is not searched, and a
// library that lies there is refused.
bool InSaveArea(const std::string& path)
{
    return InsideFolder(path, GetSaveDirectory());
}

// A file shipped with the game resolves into the game's folder; any other name is used as given.
std::string ResolveLibraryName(const char* name)
{
    if (name == nullptr)
        return std::string();
    if (ReadFileExists(name)) {
        std::string resolved = ResolveReadPath(name);
        if (!resolved.empty())
            return resolved;
    }
    return name;
}

bool EndsWithDll(const std::string& name)
{
    if (name.size() < 4)
        return false;
    std::string tail = name.substr(name.size() - 4);
    for (char& c : tail)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return tail == ".dll";
}

// The names to try for a library file, in order: as stored, with ".so" for ".dll", and the
// architecture variants of the name cut at its first dot.
std::vector<std::string> CandidateNames(const std::string& file)
{
    std::vector<std::string> names{file};
    if (EndsWithDll(file))
        names.push_back(file.substr(0, file.size() - 4) + ".so");
    const size_t dot = file.find('.');
    if (dot == std::string::npos)
        return names;
    const std::string cut = file.substr(0, dot);
    for (const char* pattern : {"lib%.so", "%_x64.so", "lib%_x64.so", "%_arm.so", "lib%_arm.so", "%_arm64.so",
                                "lib%_arm64.so"}) {
        std::string name(pattern);
        name.replace(name.find('%'), 1, cut);
        names.push_back(name);
    }
    return names;
}

void* TryOpen(const std::string& folder, const std::string& name)
{
    std::string error;
    if (!folder.empty()) {
        const std::string path = folder + name;
        if (FileExistsUtf8(path.c_str()) && !InSaveArea(path))
            if (void* module = PlatformLibrary_OpenInFolder(folder.c_str(), path.c_str(), &error))
                return module;
    }
    // A bare name goes to the system's library search, which never looks in the current folder.
    return PlatformLibrary_OpenInFolder(folder.c_str(), name.c_str(), &error);
}

// Loads the library of a resolved path, or reports and answers null.
void* LoadResolved(const std::string& resolved)
{
    size_t cut = resolved.rfind('/');
    if (cut == std::string::npos)
        cut = resolved.rfind('\\');
    std::string folder = cut == std::string::npos ? GetGameDirectory() : resolved.substr(0, cut + 1);
    const std::string file = cut == std::string::npos ? resolved : resolved.substr(cut + 1);
    if (!folder.empty() && folder.back() != '/' && folder.back() != '\\')
        folder += '/';
    if (!file.empty() && !(cut != std::string::npos && InSaveArea(resolved)))
        for (const std::string& name : CandidateNames(file))
            if (void* module = TryOpen(folder, name))
                return module;
    g_pErrorConsole->Printf("LoadLibraryW %s failed with error code %d\n", resolved.c_str(), 0);
    return nullptr;
}

struct Export
{
    void* address = nullptr;
    int32_t kind = DLL_KIND_CDECL;
};

// The export under its plain name, its stdcall decoration, then the built-in form's decoration.
Export FindExport(void* module, const char* name, int32_t stdcallBytes)
{
    std::string error;
    if (void* address = PlatformLibrary_Find(module, name, &error))
        return {address, DLL_KIND_CDECL};
    const std::string decorated = "_" + std::string(name) + "@" + std::to_string(stdcallBytes);
    if (void* address = PlatformLibrary_Find(module, decorated.c_str(), &error))
        return {address, DLL_KIND_STDCALL};
    if (void* address = PlatformLibrary_Find(module, BuiltinFormName(name).c_str(), &error))
        return {address, DLL_KIND_BUILTIN_FORM};
    return {};
}

void PostAsyncEvent(int32_t map, int32_t subtype)
{
    if (g_pPostAsyncEvent != nullptr)
        g_pPostAsyncEvent(map, subtype);
}

// A library that asks for callbacks gets the event poster and the ds map makers, cdecl.
void GiveCallbacks(void* address)
{
    using Post = void (*)(int32_t, int32_t);
    using MakeMap = int32_t (*)(int, ...);
    using AddDouble = bool (*)(int32_t, const char*, double);
    using AddString = bool (*)(int32_t, const char*, const char*);
    using Register = void (*)(Post, MakeMap, AddDouble, AddString);
    reinterpret_cast<Register>(address)(PostAsyncEvent, DsMap_CreateFromPairs, DsMapAddDouble, DsMapAddString);
}

int32_t LastRecordOf(const std::string& path, const char* name)
{
    for (int32_t i = g_DLLFunctionCount - 1; i >= 0; --i) {
        const DLL_RFunction* f = g_DLLFunctions[i];
        if (f != nullptr && path == f->m_path && (name == nullptr || std::strcmp(name, f->m_name) == 0))
            return i;
    }
    return -1;
}

// The module a path already has, else the library loaded now.
void* ModuleFor(const std::string& path)
{
    const int32_t last = LastRecordOf(path, nullptr);
    if (last >= 0 && g_DLLFunctions[last]->m_module != nullptr)
        return g_DLLFunctions[last]->m_module;
    return LoadResolved(path);
}

void StoreSignature(DLL_RFunction& f, int32_t argumentCount, const bool* stringArguments, bool stringResult)
{
    f.m_argumentCount = argumentCount;
    for (int32_t i = 0; i <= DLL_MAX_ARGUMENTS; ++i)
        f.m_argumentTypes[i] = i < argumentCount && stringArguments != nullptr && stringArguments[i] ? 1 : 0;
    f.m_stringResult = stringResult ? 1 : 0;
}

int32_t DefineIn(void* module, const std::string& path, const char* name, int32_t argumentCount,
                 const bool* stringArguments, bool stringResult)
{
    int32_t index = LastRecordOf(path, name);
    if (index < 0) {
        if (module == nullptr)
            return -1;
        int32_t bytes = 0;
        for (int32_t i = 0; i < argumentCount; ++i)
            bytes += stringArguments != nullptr && stringArguments[i] ? 4 : 8;
        const Export found = FindExport(module, name, bytes);
        if (found.address == nullptr)
            return -1;
        if (g_DLLFunctionCount >= g_DLLFunctions.Length())
            g_DLLFunctions.SetLength(g_DLLFunctionCount + 5);
        index = g_DLLFunctionCount;
        delete g_DLLFunctions[index];
        DLL_RFunction* f = new DLL_RFunction;
        f->m_module = module;
        f->m_path = StringDup(path.c_str());
        f->m_name = StringDup(name);
        f->m_address = found.address;
        f->m_kind = found.kind;
        g_DLLFunctions[index] = f;
        ++g_DLLFunctionCount;
    }
    DLL_RFunction& f = *g_DLLFunctions[index];
    StoreSignature(f, argumentCount, stringArguments, stringResult);
    if (std::strstr(name, "RegisterCallbacks") != nullptr && f.m_module != nullptr)
        GiveCallbacks(f.m_address);
    return index;
}

} // namespace

int32_t DLL_Define(const char* library, const char* name, int32_t, int32_t argumentCount,
                   const bool* stringArguments, bool stringResult)
{
    const char* shown = name != nullptr ? name : "";
    if (argumentCount > DLL_MAX_ARGUMENTS) {
        g_pDebugConsole->Printf("ERROR :: DLL_Define :: function %s has too many parameters (limit 16) - has %d\n",
                                shown, argumentCount);
        return -1;
    }
    if (argumentCount > DLL_MAX_MIXED_ARGUMENTS && stringArguments != nullptr)
        for (int32_t i = 0; i < argumentCount; ++i)
            if (stringArguments[i]) {
                g_pDebugConsole->Printf(
                    "ERROR :: DLL_Define :: function %s has more than 4 parameters and they are not all numbers\n",
                    shown);
                return -1;
            }
    if (name == nullptr || argumentCount < 0)
        return -1;
    const std::string path = ResolveLibraryName(library);
    return DefineIn(ModuleFor(path), path, name, argumentCount, stringArguments, stringResult);
}

int32_t DLL_DefineFirstOf(const char* library, const char* const* names, int32_t nameCount)
{
    const std::string path = ResolveLibraryName(library);
    void* module = ModuleFor(path);
    for (int32_t i = 0; i < nameCount; ++i) {
        const int32_t index = DefineIn(module, path, names[i], 0, nullptr, false);
        if (index >= 0)
            return index;
    }
    return -1;
}

int32_t DLL_LoadAndCall(const char* library, const char* name, const char* argument)
{
    if (name == nullptr)
        return -1;
    void* module = LoadResolved(ResolveLibraryName(library));
    if (module == nullptr)
        return -1;
    const Export found = FindExport(module, name, 4);
    if (found.address == nullptr)
        return -1;
    reinterpret_cast<void (*)(const char*)>(found.address)(argument);
    return 0;
}

void DLL_Free(const char* library)
{
    const std::string path = ResolveLibraryName(library);
    void* freed = nullptr;
    for (int32_t i = 0; i < g_DLLFunctionCount; ++i) {
        DLL_RFunction* f = g_DLLFunctions[i];
        if (f == nullptr || f->m_module == nullptr || path != f->m_path)
            continue;
        if (freed == nullptr) {
            freed = f->m_module;
            PlatformLibrary_Close(freed);
        }
        f->m_module = nullptr;
    }
}
