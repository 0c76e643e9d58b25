#pragma once
#include <cstdint>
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
// Called with the folder's path after each listing, when set: tests change the folder there, as
// another program may between a listing and the use of what it found.
extern void (*g_pFolderListed)(const char* path);

// What a folder's entries were when they last changed: the folder (device and inode) and its
// modification and status-change times in nanoseconds since the epoch. A change to the entries
// gives another stamp unless it falls within the file system's time granularity of the last one.
struct PlatformFolderStamp
{
    uint64_t device = 0;
    uint64_t inode = 0;
    int64_t modified = 0;
    int64_t changed = 0;
    bool operator==(const PlatformFolderStamp&) const = default;
};
// False when the path (links followed) is not a folder.
bool PlatformFolders_FolderStamp(const char* path, PlatformFolderStamp* pStamp);
// The clock the system stamps file times from, in nanoseconds since the epoch: a time it stamps
// later is at least this reading cut down to the file system's granularity.
int64_t PlatformFolders_FileClockNow();
// Whether this system stamps the folder's times itself, from the clock above: false for a network
// or user-space file system (whose server sets them by its own clock) and one not known here.
bool PlatformFolders_TimesStampedHere(const char* path);
// The process's current folder; empty when it cannot be read.
std::string PlatformFolders_CurrentDirectory();
// The running executable's full path; empty when it cannot be read.
std::string PlatformFolders_ExecutablePath();
