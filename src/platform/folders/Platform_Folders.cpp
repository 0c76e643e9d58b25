#include "platform/folders/Platform_Folders.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <ctime>
#include <dirent.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

PlatformPathKind PlatformFolders_PathKind(const char* path, bool followLinks)
{
    struct stat info{};
    if (path == nullptr || (followLinks ? stat(path, &info) : lstat(path, &info)) != 0)
        return PlatformPathKind::Missing;
    if (S_ISDIR(info.st_mode))
        return PlatformPathKind::Directory;
    if (S_ISREG(info.st_mode))
        return PlatformPathKind::File;
    if (S_ISLNK(info.st_mode))
        return PlatformPathKind::Link;
    return PlatformPathKind::Other;
}

bool PlatformFolders_CreateDirectory(const char* path)
{
    return path != nullptr && mkdir(path, 0777) == 0;
}

bool PlatformFolders_RemoveDirectory(const char* path)
{
    return path != nullptr && rmdir(path) == 0;
}

bool PlatformFolders_DeleteFile(const char* path)
{
    return path != nullptr && unlink(path) == 0;
}

bool PlatformFolders_MakeWritable(const char* path)
{
    struct stat info{};
    if (path == nullptr || stat(path, &info) != 0)
        return false;
    if ((info.st_mode & S_IWUSR) != 0)
        return true;
    return chmod(path, (info.st_mode & 07777) | S_IWUSR) == 0;
}

int PlatformFolders_Rename(const char* from, const char* to)
{
    if (from == nullptr || to == nullptr)
        return -1;
    return rename(from, to) == 0 ? 0 : -1;
}

void (*g_pFolderListed)(const char* path) = nullptr;

bool PlatformFolders_ListDirectory(const char* path, std::vector<std::string>* pNames)
{
    pNames->clear();
    DIR* pDir = path != nullptr ? opendir(path) : nullptr;
    if (pDir == nullptr)
        return false;
    bool ok = true;
    for (;;)
    {
        errno = 0;
        dirent* pEntry = readdir(pDir);
        if (pEntry == nullptr)
        {
            ok = errno == 0;
            break;
        }
        std::string name = pEntry->d_name;
        if (name != "." && name != "..")
            pNames->push_back(std::move(name));
    }
    closedir(pDir);
    if (g_pFolderListed != nullptr)
        g_pFolderListed(path);
    return ok;
}

namespace {

// Calls read(buffer, capacity) with a growing buffer until the answer fits; read answers the
// length, or -1 on failure, or capacity when the buffer may have been too small.
template <typename Read>
std::string ReadGrowing(Read read)
{
    std::string text(256, '\0');
    for (;;)
    {
        long length = read(text.data(), text.size());
        if (length < 0)
            return std::string();
        if (static_cast<size_t>(length) < text.size())
        {
            text.resize(static_cast<size_t>(length));
            return text;
        }
        if (text.size() >= (1u << 20))
            return std::string();
        text.resize(text.size() * 2);
    }
}

} // namespace

std::string PlatformFolders_CurrentDirectory()
{
    return ReadGrowing([](char* pBuffer, size_t capacity) -> long {
        if (getcwd(pBuffer, capacity) != nullptr)
            return static_cast<long>(strnlen(pBuffer, capacity));
        return errno == ERANGE ? static_cast<long>(capacity) : -1;
    });
}

std::string PlatformFolders_ExecutablePath()
{
    return ReadGrowing([](char* pBuffer, size_t capacity) -> long {
        return static_cast<long>(readlink("/proc/self/exe", pBuffer, capacity));
    });
}

namespace {

// A file's time may be set to anything: one more than 9e9 seconds from 1970 either way (past the
// years 1685 and 2255) is held there, short of what 64 bits of nanoseconds count.
int64_t Nanoseconds(const timespec& time)
{
    constexpr int64_t kFarthest = 9000000000;
    const int64_t seconds = time.tv_sec < -kFarthest ? -kFarthest : time.tv_sec > kFarthest ? kFarthest : int64_t(time.tv_sec);
    return seconds * 1000000000 + time.tv_nsec;
}

} // namespace

bool PlatformFolders_FolderStamp(const char* path, PlatformFolderStamp* pStamp)
{
    struct stat info{};
    if (path == nullptr || stat(path, &info) != 0 || !S_ISDIR(info.st_mode))
        return false;
    pStamp->device = info.st_dev;
    pStamp->inode = info.st_ino;
    pStamp->modified = Nanoseconds(info.st_mtim);
    pStamp->changed = Nanoseconds(info.st_ctim);
    return true;
}

int64_t PlatformFolders_FileClockNow()
{
    // The kernel stamps file times from the coarse clock, which moves once a timer tick and may
    // lag the wall clock by more than a tick.
    timespec now{};
    clock_gettime(CLOCK_REALTIME_COARSE, &now);
    return Nanoseconds(now);
}

bool PlatformFolders_TimesStampedHere(const char* path)
{
    // Local file systems, whose times the kernel sets as it makes each change.
    static constexpr uint32_t kLocal[] = {
        0xEF53,     // ext2, ext3, ext4
        0x58465342, // xfs
        0x9123683E, // btrfs
        0x01021994, // tmpfs
        0x858458F6, // ramfs
        0xF2F52010, // f2fs
        0x4D44,     // FAT
        0x2011BAB0, // exFAT
        0x7366746E, // NTFS
        0x794C7630, // overlay
        0x52654973, // reiserfs
        0x3153464A, // jfs
        0x2FC12FC1, // zfs
        0xCA451A4E, // bcachefs
        0x482B,     // HFS+
        0x3434,     // nilfs
        0x15013346, // UDF
        0x9660,     // ISO 9660
        0x73717368, // squashfs
        0xE0F5E1E2, // erofs
    };
    struct statfs info{};
    if (path == nullptr || statfs(path, &info) != 0)
        return false;
    const uint32_t type = static_cast<uint32_t>(info.f_type);
    return std::find(std::begin(kLocal), std::end(kLocal), type) != std::end(kLocal);
}
