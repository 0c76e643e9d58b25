// The profiler's report reaches the save area and the system's name through these.
#include "shell/Os_Services.h"

#include "data/Save_Area.h"
#include "vm/Profiler.h"

namespace {

std::string ResolveDumpPath(const char* name)
{
    return ResolveSavePath(name);
}

// A game that never saved has no folder in the save area yet.
FILE* OpenDumpFile(const char* path, const char* mode)
{
    CreateDirectoryForFile(path);
    return FOpenUtf8(path, mode);
}

const bool s_ProfilerHooksInstalled =
    (g_ProfilerDumpHooks = ProfilerDumpHooks{ResolveDumpPath, OpenDumpFile, GetOSType}, true);

} // namespace
