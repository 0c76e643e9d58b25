// The profiler's report reaches the save area and the system's name through these.
#include "shell/Os_Services.h"

#include "data/Path_Case.h"
#include "data/Save_Area.h"
#include "vm/Profiler.h"

namespace {

std::string ResolveDumpPath(const char* name)
{
    return ResolveSavePath(name);
}

// A game that never saved has no folder in the save area yet. A name given with its folder is
// not resolved: the file opens where folder creation found or made that folder.
FILE* OpenDumpFile(const char* path, const char* mode)
{
    const std::string found = path != nullptr ? MatchPathCase(path) : std::string();
    CreateDirectoryForFile(found.c_str());
    return FOpenUtf8(found.c_str(), mode);
}

const bool s_ProfilerHooksInstalled =
    (g_ProfilerDumpHooks = ProfilerDumpHooks{ResolveDumpPath, OpenDumpFile, GetOSType}, true);

} // namespace
