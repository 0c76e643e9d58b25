#pragma once
// The file layer: where a game's files live, and the sandbox around them. Every name a game
// gives is UTF-8, relative or absolute; it passes ResolveSavePath before anything creates,
// changes or deletes a file, and ResolveReadPath before a file that ships with the game is read.
// An empty resolved path means there is no file to use.
#include "data/Entry_Kind.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

// Set from the game's options: absolute paths outside the game's places are used unchanged.
extern uint8_t g_SandboxOff;

// The game's project name, which names its folder in the save area. The game data reader sets
// it from the header; an empty name leaves the save area empty.
void SaveArea_SetProjectName(const char* name);
const char* SaveArea_ProjectName();

// The save area: $XDG_DATA_HOME (else ~/.local/share), the project name and a '/', built on
// first use and kept for the run; empty while it cannot be built.
const std::string& GetSaveDirectory();
// The save area as last built, without building it (safe to read in a signal handler).
const char* SaveArea_Cached();
// Forgets the cached save area so that the next run computes it afresh.
void SaveArea_Forget();

// Resolvers. Names inside the current folder or the game's working folder (either spelt in any
// letter case) map into the save area (for writing) or the game's folder (for reading); paths
// already in the save area stay for writing; any other absolute path needs an allow-list entry or
// the sandbox off. What the game named is then matched against the folders ignoring letter case
// (MatchPathCase), so a resolved path names the existing entry of the kind the caller needs however
// the game spelt it; below a prefix entry only what follows the entry's last '/' is matched, and
// the allow list admits the path so found. A path the player picked (an exact entry of either list)
// is used as written. A name that holds '\' and is, made absolute as a pick is (see
// PickedPathEntry), a picked entry names the file whose name holds the '\'; every other name reads
// '\' as a separator.
std::string ResolveSavePath(const char* name, EntryKind kind = EntryKind::File);
std::string ResolveReadPath(const char* name, EntryKind kind = EntryKind::File);
inline std::string ResolveSavePath(const std::string& name, EntryKind kind = EntryKind::File)
{
    return ResolveSavePath(name.c_str(), kind);
}
inline std::string ResolveReadPath(const std::string& name, EntryKind kind = EntryKind::File)
{
    return ResolveReadPath(name.c_str(), kind);
}

// The name made absolute against currentDirectory: '\' read as a separator (games written for
// other systems use it), "." and ".." applied and repeated separators made single.
std::string FullPathOf(const char* name, const std::string& currentDirectory);
// The allow entry of a path the player picked in a file dialog: made absolute as FullPathOf makes
// it, but with '/' as the only separator. Without '\' it is FullPathOf's, so that a game that
// spells the path with '\' reaches the file too. With one it names, as on Linux, the file whose name
// holds the '\': only a name that comes to the same path with '/' alone as separator reaches it.
std::string PickedPathEntry(const char* chosen, const std::string& currentDirectory);

// Whole-file helpers on game names.
bool ReadFileExists(const char* name);
bool SaveFileExists(const char* name);
inline bool ReadFileExists(const std::string& name) { return ReadFileExists(name.c_str()); }
// The whole file (terminated by an extra zero byte, freed with MM_FREE), or null.
uint8_t* LoadFileFromReadPath(const char* name, size_t* pSize);
uint8_t* LoadFileFromSavePath(const char* name, size_t* pSize);
// From the save area when the file is there, else from the game's folder.
uint8_t* LoadFileSaveAreaFirst(const char* name, size_t* pSize);
bool DeleteSaveFile(const char* name);
// Writes the whole file into the save area, creating its folders. The bytes go to a new file
// beside the old one, which replaces it only when everything was written and closed: a failed
// write answers false, leaves the old file as it was and is reported on the error console with
// the system's reason (a name the resolver refused has had its own line).
bool WriteFileUtf8(const char* name, const void* data, size_t length);

// Helpers on resolved paths; no sandbox rule applies.
uint8_t* LoadFile(const char* path, size_t* pSize);
bool FileExistsUtf8(const char* path); // a regular file that can be opened for reading
FILE* FOpenUtf8(const char* path, const char* mode);
// Creates the folders above the file (the text before its last '/') that do not exist, as
// the path spells them: a resolved path already names the folders that exist in another case.
void CreateDirectoryForFile(const char* path);
// Writes bytes to a resolved path through a file beside it ("<name>.tmp<pid>-<serial>") that is
// flushed to disk and renamed over it; the folder is flushed after the rename. A failure is
// reported on the error console with the path and the system's reason. name, when given, is the
// game's name that path was resolved from for writing: it is resolved again just before the
// rename, and the entry of the folder that holds it then is replaced (another program may have
// changed the file's letter case meanwhile).
bool WriteWholeFileReplacing(const std::string& path, const void* data, size_t length, const char* name = nullptr);
// How the file layer flushes a file or folder to disk (fsync); tests put an observer here.
extern int (*g_pFileSync)(int fd);
// True for a replacing write's file name whose writer is no longer running.
bool IsStaleTemporaryName(const std::string& name);
// Removes the save area's files (in its folders too) left by replacing writes whose process was
// killed; a file of a process still running stays. Returns how many were removed.
int SaveArea_RemoveStaleTemporaries();
