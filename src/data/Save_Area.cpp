// The save area, the two resolvers and the whole-file helpers.
#include "data/Save_Area.h"

#include "core/Memory_Manager.h"
#include "core/Path_List.h"
#include "core/Console.h"
#include "core/Environment.h"
#include "core/Folders.h"
#include "core/Runner_State.h"
#include "core/Working_Directory.h"
#include "data/Ascii_Case.h"
#include "data/Path_Case.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

uint8_t g_SandboxOff = 0;

namespace {

// Between a file's name and the writer's process id and serial in the name of the file that
// replaces it.
constexpr const char* kTemporaryMark = ".tmp";

std::string s_projectName;
std::string s_saveDirectory;

// A project name is one folder name: separators become '_' and a name of dots alone (".",
// "..") is spelt with '_' too, so that no name moves the save area.
std::string FolderNameOf(const char* name)
{
    std::string folder = name != nullptr ? name : "";
    bool onlyDots = true;
    for (char& c : folder) {
        if (c == '/' || c == '\\')
            c = '_';
        onlyDots = onlyDots && c == '.';
    }
    if (onlyDots)
        for (char& c : folder)
            c = '_';
    return folder;
}

// Which characters separate folders in a name being made absolute.
enum class Separators { SlashAndBackslash, SlashOnly };

bool IsSeparator(char c, Separators separators)
{
    return c == '/' || (c == '\\' && separators == Separators::SlashAndBackslash);
}

// The name made absolute against currentDirectory, with "." and ".." applied and repeated
// separators made single; the result is spelt with '/' alone.
std::string AbsolutePathOf(const char* name, const std::string& currentDirectory, Separators separators)
{
    std::string joined = IsSeparator(name[0], separators) ? std::string(name) : currentDirectory + "/" + name;
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= joined.size()) {
        size_t end = start;
        while (end < joined.size() && !IsSeparator(joined[end], separators))
            ++end;
        std::string part = joined.substr(start, end - start);
        if (part == "..") {
            if (!parts.empty())
                parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        start = end + 1;
    }
    std::string full;
    for (const std::string& part : parts)
        full += "/" + part;
    return full.empty() ? std::string("/") : full;
}

} // namespace

std::string FullPathOf(const char* name, const std::string& currentDirectory)
{
    return AbsolutePathOf(name, currentDirectory, Separators::SlashAndBackslash);
}

std::string PickedPathEntry(const char* chosen, const std::string& currentDirectory)
{
    return AbsolutePathOf(chosen, currentDirectory, Separators::SlashOnly);
}

namespace {

enum class FolderCase { Exact, Ignored };

// True when path lies in folder, or is the folder itself; rest is what follows the folder and
// its separator. A folder that already ends in a separator needs nothing more after it. Only '/'
// separates here: a '\' still in the path is part of the name of a file the player picked.
bool InFolder(const std::string& path, const std::string& folder, std::string* rest,
              FolderCase folderCase = FolderCase::Exact)
{
    if (folder.empty() || path.size() < folder.size())
        return false;
    const std::string_view head(path.data(), folder.size());
    if (folderCase == FolderCase::Exact ? head != folder : !SameIgnoringAsciiCase(head, folder))
        return false;
    size_t after = folder.size();
    if (folder.back() != '/') {
        if (after < path.size() && path[after] != '/')
            return false;
        if (after < path.size())
            ++after;
    }
    if (rest != nullptr)
        *rest = path.substr(after);
    return true;
}

// A folder as the start of a path inside it.
std::string InFolderBase(const std::string& folder)
{
    return !folder.empty() && folder.back() == '/' ? folder : folder + "/";
}

bool HasWorkingDirectory()
{
    return g_pWorkingDirectory != nullptr && g_pWorkingDirectory[0] != '\0';
}

enum class GamePlace { None, Current, Working };

// Which of the game's places holds the path: the current folder first, then the working folder.
// A game made where case does not matter spells these folders as it likes (a lower-cased copy of
// its own folder's path, say), and must find the place that its folder's own spelling finds. A
// path the player picked is spelt by the file system: a folder beside the game's, named like it
// in another case, is another folder.
GamePlace GamePlaceOf(const std::string& full, const std::string& currentDirectory, std::string* rest, bool picked)
{
    const FolderCase folderCase = picked ? FolderCase::Exact : FolderCase::Ignored;
    if (InFolder(full, currentDirectory, rest, folderCase))
        return GamePlace::Current;
    if (HasWorkingDirectory() && InFolder(full, g_pWorkingDirectory, rest, folderCase))
        return GamePlace::Working;
    return GamePlace::None;
}

// A path the player picked in an open or save dialog, or that an extension named exactly: the file
// they chose, whichever resolver it meets. Matched in case, it could be another one beside it, which
// a save would replace.
bool IsPicked(const std::string& full)
{
    return PathList_MatchesExact(g_AllowedReadPaths, full.c_str()) ||
           PathList_MatchesExact(g_AllowedWritePaths, full.c_str());
}

// A name the game gives, as the resolvers go on with it.
struct GameName
{
    std::string full;
    bool picked;
};

// A name holding '\' is first made absolute as a pick is (PickedPathEntry: '\' kept inside names),
// where it can only meet the entry of a pick that held the same '\': that names the one file the
// player chose, and the game's folders and the prefix entries are compared with the path it comes
// to, not with its "..". Any other name reads '\' as a separator, and meets there a pick that had
// none.
GameName NameOf(const char* name, const std::string& currentDirectory)
{
    if (std::strchr(name, '\\') != nullptr) {
        std::string asPicked = PickedPathEntry(name, currentDirectory);
        if (IsPicked(asPicked))
            return {std::move(asPicked), true};
    }
    std::string full = FullPathOf(name, currentDirectory);
    const bool picked = IsPicked(full);
    return {std::move(full), picked};
}

std::string Matched(const std::string& path, size_t from, bool picked, EntryKind kind, bool* inAnotherCase)
{
    return picked ? path : MatchPathCase(path, from, kind, inAnotherCase);
}

// A path outside the game's places as it is opened, or empty when the sandbox refuses it. An
// entry admits the path that is opened, not the name as typed: matched in case, a name could lead
// into a folder the entry does not cover. Below a prefix entry only what follows the entry's last
// separator is matched; the folders before it are spelt as the entry spells them.
std::string OutsidePath(const std::string& full, const PathListNode* allowed, bool picked, EntryKind kind,
                        bool* inAnotherCase)
{
    if (picked)
        return g_SandboxOff || PathList_Matches(allowed, full.c_str()) ? full : std::string();
    if (g_SandboxOff)
        return MatchPathCase(full, 0, kind, inAnotherCase);
    for (const PathListNode* node = allowed; node != nullptr; node = node->pNext) {
        if (!node->bPrefix)
            continue;
        const char* separator = std::strrchr(node->pPath, '/');
        const size_t spelt = separator != nullptr ? size_t(separator - node->pPath) + 1 : 0;
        if (full.compare(0, spelt, node->pPath, spelt) != 0)
            continue;
        std::string matched = MatchPathCase(full, spelt, kind, inAnotherCase);
        if (matched.compare(0, std::strlen(node->pPath), node->pPath) == 0)
            return matched;
    }
    if (inAnotherCase != nullptr)
        *inAnotherCase = false;
    return std::string();
}

bool IsRegularFile(const std::string& path)
{
    struct stat info;
    return !path.empty() && stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// 0, or the system's error number: a write that stops without one ran out of room.
int WriteAll(int fd, const uint8_t* bytes, size_t length)
{
    while (length > 0) {
        ssize_t written = write(fd, bytes, length);
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0)
            return errno;
        if (written == 0)
            return ENOSPC;
        bytes += written;
        length -= static_cast<size_t>(written);
    }
    return 0;
}

// The game goes on as if it had saved (no built-in that writes answers a failure, or raises one),
// so this line is all that tells a player the save is not there.
bool ReportWriteFailure(const std::string& path, int error)
{
    char reason[256];
    g_pErrorConsole->Printf("ERROR!!! :: Failed to write file '%s': %s\n", path.c_str(),
                            strerror_r(error, reason, sizeof reason));
    return false;
}

} // namespace

void SaveArea_SetProjectName(const char* name)
{
    s_projectName = name != nullptr ? name : "";
    s_saveDirectory.clear();
}

const char* SaveArea_ProjectName()
{
    return s_projectName.c_str();
}

const std::string& GetSaveDirectory()
{
    if (!s_saveDirectory.empty() || s_projectName.empty())
        return s_saveDirectory;
    std::string folder;
    std::optional<std::string> dataHome = GetEnvironmentVariableUtf8("XDG_DATA_HOME");
    // A relative value is invalid and ignored, as the base-directory rules say.
    if (dataHome && !dataHome->empty() && (*dataHome)[0] == '/') {
        folder = *dataHome;
    } else {
        std::optional<std::string> home = GetEnvironmentVariableUtf8("HOME");
        if (!home || home->empty() || (*home)[0] != '/')
            return s_saveDirectory;
        folder = *home + "/.local/share";
    }
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    s_saveDirectory = (folder == "/" ? std::string() : folder) + "/" + FolderNameOf(s_projectName.c_str()) + "/";
    g_pTraceConsole->Printf("SavePrePend = %s\n", s_saveDirectory.c_str());
    return s_saveDirectory;
}

const char* SaveArea_Cached()
{
    return s_saveDirectory.c_str();
}

void SaveArea_Forget()
{
    s_saveDirectory.clear();
}

namespace {

enum class Report { Lines, None };

std::string SavePathOf(const char* name, Report report, EntryKind kind, bool* inAnotherCase = nullptr)
{
    if (name == nullptr || name[0] == '\0')
        return std::string();
    std::string currentDirectory = GetCurrentDirectoryUtf8();
    const auto [full, picked] = NameOf(name, currentDirectory);
    const std::string& saveDirectory = GetSaveDirectory();

    // Without a save area, names land in the current folder, spelt out in full.
    std::string base = saveDirectory.empty() ? InFolderBase(currentDirectory) : saveDirectory;
    std::string rest;
    std::string dest;
    // The save area is tested first: it may lie inside the current folder (a game started from
    // the home folder), and a path already in it must not be mapped into it a second time. The
    // save area is spelt as the runner made it; only what the game named is matched.
    if (InFolder(full, saveDirectory, nullptr))
        dest = Matched(full, saveDirectory.size(), picked, kind, inAnotherCase);
    else if (GamePlaceOf(full, currentDirectory, &rest, picked) != GamePlace::None)
        dest = Matched(base + rest, base.size(), picked, kind, inAnotherCase);
    else {
        dest = OutsidePath(full, g_AllowedWritePaths, picked, kind, inAnotherCase);
        if (dest.empty() && report == Report::Lines)
            g_pDebugConsole->Printf("Error! not allowing file operation with filename '%s'.\n", full.c_str());
        return dest;
    }
    if (report == Report::Lines && PathList_Matches(g_AllowedWritePaths, full.c_str()))
        g_pDebugConsole->Printf("Warning! Save location - redirected to: '%s'\n", dest.c_str());
    return dest;
}

// The entry a write of the game's name replaces, in the folder of the path it was resolved to.
// Another program may have renamed the file to another case since (a sync client): the name is
// resolved again just before the rename, so that the file that holds it then is replaced. A
// rename between this look-up and the write's own rename still leaves the two files.
std::string ReplacedEntry(const std::string& path, const char* name)
{
    if (name == nullptr)
        return path;
    const std::string again = SavePathOf(name, Report::None, EntryKind::File);
    const size_t cut = path.find_last_of('/');
    const size_t folder = cut == std::string::npos ? 0 : cut + 1;
    const bool sameFolder = again.size() > folder && again.compare(0, folder, path, 0, folder) == 0 &&
                            again.find('/', folder) == std::string::npos;
    return sameFolder ? again : path;
}

} // namespace

std::string ResolveSavePath(const char* name, EntryKind kind)
{
    return SavePathOf(name, Report::Lines, kind);
}

namespace {

std::string ReadPathOf(const char* name, EntryKind kind, bool* inAnotherCase = nullptr)
{
    if (name == nullptr || name[0] == '\0')
        return std::string();
    std::string currentDirectory = GetCurrentDirectoryUtf8();
    const auto [full, picked] = NameOf(name, currentDirectory);
    const std::string& gameDirectory = GetGameDirectory();
    std::string rest;
    GamePlace place = GamePlaceOf(full, currentDirectory, &rest, picked);
    if (place == GamePlace::Current && InFolder(full, gameDirectory, nullptr))
        return Matched(full, gameDirectory.size(), picked, kind, inAnotherCase);
    if (place != GamePlace::None)
        return Matched(gameDirectory + rest, gameDirectory.size(), picked, kind, inAnotherCase);
    return OutsidePath(full, g_AllowedReadPaths, picked, kind, inAnotherCase);
}

enum class Area { Read, Save };

// Resolves name and uses the path. A path found in another letter case names an entry that
// another program (a sync client, a player renaming files) may delete or rename between the
// look-up and its use, while a file of that name stays in the folder: where the use finds
// nothing there, the name is looked up again, a few times. A name found as written, or not at
// all, is looked up once.
template <typename Use>
auto UseResolved(Area area, const char* name, Use use)
{
    constexpr int kLookups = 3;
    for (int lookup = 1;; ++lookup) {
        bool inAnotherCase = false;
        // Only the first look-up reports the redirection or the refusal on the console.
        const std::string path = area == Area::Read ? ReadPathOf(name, EntryKind::File, &inAnotherCase)
                                                    : SavePathOf(name, lookup == 1 ? Report::Lines : Report::None,
                                                                 EntryKind::File, &inAnotherCase);
        auto result = use(path);
        if (result || !inAnotherCase || lookup == kLookups)
            return result;
    }
}

} // namespace

std::string ResolveReadPath(const char* name, EntryKind kind)
{
    return ReadPathOf(name, kind);
}

bool ReadFileExists(const char* name)
{
    return UseResolved(Area::Read, name, [](const std::string& path) { return FileExistsUtf8(path.c_str()); });
}

bool SaveFileExists(const char* name)
{
    return UseResolved(Area::Save, name, [](const std::string& path) { return FileExistsUtf8(path.c_str()); });
}

uint8_t* LoadFileFromReadPath(const char* name, size_t* pSize)
{
    return UseResolved(Area::Read, name, [pSize](const std::string& path) { return LoadFile(path.c_str(), pSize); });
}

uint8_t* LoadFileFromSavePath(const char* name, size_t* pSize)
{
    return UseResolved(Area::Save, name, [pSize](const std::string& path) { return LoadFile(path.c_str(), pSize); });
}

uint8_t* LoadFileSaveAreaFirst(const char* name, size_t* pSize)
{
    if (SaveFileExists(name))
        return LoadFileFromSavePath(name, pSize);
    if (ReadFileExists(name))
        return LoadFileFromReadPath(name, pSize);
    return nullptr;
}

bool DeleteSaveFile(const char* name)
{
    return UseResolved(Area::Save, name, [](const std::string& path) { return !path.empty() && unlink(path.c_str()) == 0; });
}

bool WriteFileUtf8(const char* name, const void* data, size_t length)
{
    std::string path = ResolveSavePath(name);
    // A refused name has had its line from the resolver; a missing one is reported below.
    if (path.empty() && name != nullptr && name[0] != '\0')
        return false;
    CreateDirectoryForFile(path.c_str());
    return WriteWholeFileReplacing(path, data, length, name);
}

int (*g_pFileSync)(int fd) = fsync;

bool WriteWholeFileReplacing(const std::string& path, const void* data, size_t length, const char* name)
{
    if (path.empty())
        return ReportWriteFailure(path, ENOENT);
    if (data == nullptr && length > 0)
        return ReportWriteFailure(path, EINVAL);
    static std::atomic<unsigned> s_serial{0};
    std::string temporary = path + kTemporaryMark + std::to_string(getpid()) + "-" + std::to_string(s_serial++);
    int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0)
        return ReportWriteFailure(path, errno);
    // The bytes reach the disk before the name does: a power loss after the rename must not find
    // the name on an empty or partial file.
    int error = WriteAll(fd, static_cast<const uint8_t*>(data), length);
    if (error == 0) {
        errno = 0;
        if (g_pFileSync(fd) != 0)
            error = errno != 0 ? errno : EIO;
    }
    if (close(fd) != 0 && error == 0)
        error = errno;
    if (error == 0 && rename(temporary.c_str(), ReplacedEntry(path, name).c_str()) != 0)
        error = errno;
    if (error != 0) {
        unlink(temporary.c_str());
        return ReportWriteFailure(path, error);
    }
    // The rename itself is an entry of the folder, kept once the folder is flushed. The file is
    // whole either way, so a folder that cannot be flushed does not fail the write.
    const size_t cut = path.find_last_of('/');
    const std::string folder = cut == std::string::npos ? std::string(".") : cut == 0 ? std::string("/") : path.substr(0, cut);
    const int folderFd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd >= 0) {
        g_pFileSync(folderFd);
        close(folderFd);
    }
    return true;
}

bool IsStaleTemporaryName(const std::string& name)
{
    const size_t mark = name.rfind(kTemporaryMark);
    if (mark == std::string::npos || mark == 0)
        return false;
    const char* p = name.c_str() + mark + std::strlen(kTemporaryMark);
    long long pid = 0;
    const char* digits = p;
    for (; *p >= '0' && *p <= '9' && pid < INT_MAX; ++p)
        pid = pid * 10 + (*p - '0');
    if (p == digits || *p != '-' || pid <= 0 || pid >= INT_MAX)
        return false;
    const char* serial = ++p;
    while (*p >= '0' && *p <= '9')
        ++p;
    if (p == serial || *p != '\0')
        return false;
    // A writer still running may be about to rename its file; a process that cannot be asked
    // (another user's) is running too.
    return kill(pid_t(pid), 0) != 0 && errno == ESRCH;
}

int SaveArea_RemoveStaleTemporaries()
{
    const std::string& folder = GetSaveDirectory();
    if (folder.empty())
        return 0;
    std::error_code error;
    int removed = 0;
    // Saves may sit in folders of their own; links are not followed out of the save area.
    for (std::filesystem::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        if (!it->is_regular_file(error) || !IsStaleTemporaryName(it->path().filename().string()))
            continue;
        if (std::filesystem::remove(it->path(), error))
            ++removed;
        error.clear();
    }
    return removed;
}

uint8_t* LoadFile(const char* path, size_t* pSize)
{
    // Only plain files: a device or a pipe has no length to read (and may block the open), and
    // a folder has no bytes.
    if (path == nullptr || !IsRegularFile(path))
        return nullptr;
    FILE* file = FOpenUtf8(path, "rb");
    if (file == nullptr)
        return nullptr;
    struct stat info;
    if (fstat(fileno(file), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size >= INT32_MAX) {
        fclose(file);
        return nullptr;
    }
    size_t length = static_cast<size_t>(info.st_size);
    auto* block = static_cast<uint8_t*>(MM_ALLOC(length + 1, false));
    size_t got = block != nullptr ? fread(block, 1, length, file) : 0;
    fclose(file);
    if (block == nullptr || got != length) {
        MM_FREE(block);
        return nullptr;
    }
    block[length] = 0;
    if (pSize != nullptr)
        *pSize = length;
    return block;
}

bool FileExistsUtf8(const char* path)
{
    return path != nullptr && IsRegularFile(path) && access(path, R_OK) == 0;
}

FILE* FOpenUtf8(const char* path, const char* mode)
{
    if (path == nullptr || mode == nullptr)
        return nullptr;
    return fopen(path, mode);
}

void CreateDirectoryForFile(const char* path)
{
    if (path == nullptr)
        return;
    std::string folder = path;
    // In a resolved path a '\' belongs to a file's name (one the player picked).
    size_t cut = folder.find_last_of('/');
    if (cut == std::string::npos)
        return;
    folder.resize(cut);
    if (folder.empty())
        return;
    CreateDirectoryRecursive(folder.data());
}
