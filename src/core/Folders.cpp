#include "core/Folders.h"

#include <cstring>
#include <vector>

#include "platform/folders/Platform_Folders.h"
#include "core/Environment.h"

namespace {

std::string s_TempDirectory;

bool IsSeparator(char c)
{
    return c == '/' || c == '\\';
}

// The folder holding the path: the text before its last separator, or the root itself for a
// path directly under it; empty when the path has no separator.
std::string ParentOf(const std::string& path)
{
    size_t last = path.find_last_of("/\\");
    if (last == std::string::npos)
        return std::string();
    return path.substr(0, last == 0 ? 1 : last);
}

bool DeleteTree(const std::string& path)
{
    // A read-only folder keeps its entries from being removed, as a read-only file keeps itself.
    PlatformFolders_MakeWritable(path.c_str());
    std::vector<std::string> names;
    if (!PlatformFolders_ListDirectory(path.c_str(), &names))
        return false;
    std::string prefix = path;
    if (prefix.empty() || !IsSeparator(prefix.back()))
        prefix += '/';
    for (const std::string& name : names)
    {
        std::string entry = prefix + name;
        PlatformPathKind kind = PlatformFolders_PathKind(entry.c_str(), false);
        if (kind == PlatformPathKind::Directory)
        {
            if (!DeleteTree(entry))
                return false;
            continue;
        }
        if (kind == PlatformPathKind::File)
            PlatformFolders_MakeWritable(entry.c_str());
        if (!PlatformFolders_DeleteFile(entry.c_str()))
            return false;
    }
    return PlatformFolders_RemoveDirectory(path.c_str());
}

} // namespace

bool DirectoryExists(const char* path)
{
    return PlatformFolders_PathKind(path, true) == PlatformPathKind::Directory;
}

bool PathIsFile(const char* path)
{
    return PlatformFolders_PathKind(path, true) == PlatformPathKind::File;
}

int CreateDirectoryUtf8(const char* path)
{
    return PlatformFolders_CreateDirectory(path) ? 1 : 0;
}

bool CreateDirectoryRecursive(char* path)
{
    if (path == nullptr || path[0] == '\0')
        return false;
    size_t length = strlen(path);
    if (length >= 2 && IsSeparator(path[length - 1]))
        path[--length] = '\0';
    if (DirectoryExists(path))
        return true;
    std::string parent = ParentOf(path);
    if (parent == path)
        return false;
    if (!CreateDirectoryRecursive(parent.data()))
        return false;
    // Another process may have made it in the meantime; what matters is that it exists.
    return CreateDirectoryUtf8(path) != 0 || DirectoryExists(path);
}

int DeleteDirectoryRecursive(const char* path)
{
    // A link is not the folder it points at: deleting through it would empty someone else's tree.
    if (path == nullptr || PlatformFolders_PathKind(path, false) != PlatformPathKind::Directory)
        return 0;
    return DeleteTree(path) ? 1 : 0;
}

int RenameFileUtf8(const char* from, const char* to)
{
    return PlatformFolders_Rename(from, to);
}

std::string GetCurrentDirectoryUtf8()
{
    return PlatformFolders_CurrentDirectory();
}

const std::string& GetExecutablePath()
{
    static const std::string s_Path = PlatformFolders_ExecutablePath();
    return s_Path;
}

const std::string& TempDirectory_Init()
{
    static const char* const kVariables[] = {"TMPDIR", "TEMP", "temp", "TMP", "tmp"};
    s_TempDirectory = "/tmp";
    for (const char* name : kVariables)
    {
        std::optional<std::string> value = GetEnvironmentVariableUtf8(name);
        if (value && !value->empty())
        {
            s_TempDirectory = *value;
            break;
        }
    }
    return s_TempDirectory;
}

std::string TempDirectory_Get()
{
    return s_TempDirectory;
}
