#pragma once
#include <string>
#include <vector>

// File-system calls on UTF-8 paths.

enum class PlatformPathKind
{
    Missing,
    Directory,
    File,           // a regular file
    Link,           // a symbolic link (only when links are not followed)
    Other,          // a device, pipe, socket or other special file
};

// What lies at the path; a symbolic link is followed when followLinks is set.
PlatformPathKind PlatformFolders_PathKind(const char* path, bool followLinks);
bool PlatformFolders_CreateDirectory(const char* path);
bool PlatformFolders_RemoveDirectory(const char* path);
bool PlatformFolders_DeleteFile(const char* path);
// Gives the owner write permission when the file or folder lacks it.
bool PlatformFolders_MakeWritable(const char* path);
// 0 on success, nonzero on failure.
int PlatformFolders_Rename(const char* from, const char* to);
// The names in a folder without "." and ".."; false when the folder cannot be read.
bool PlatformFolders_ListDirectory(const char* path, std::vector<std::string>* pNames);
// The process's current folder; empty when it cannot be read.
std::string PlatformFolders_CurrentDirectory();
// The running executable's full path; empty when it cannot be read.
std::string PlatformFolders_ExecutablePath();
