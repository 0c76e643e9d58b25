#pragma once
#include <string>

// Folders and files by UTF-8 path. Both '/' and '\' count as separators in the paths that are
// taken apart here. Failures are reported only through the results.

bool DirectoryExists(const char* path);
// A file that is neither a folder nor a device.
bool PathIsFile(const char* path);
// One folder whose parent exists; nonzero on success.
int CreateDirectoryUtf8(const char* path);
// Creates the folder and its missing parents. One trailing separator is removed from the
// caller's text in place. A name without any separator is refused (it has no parent).
// True when the folder exists afterwards.
bool CreateDirectoryRecursive(char* path);
// Deletes the folder with everything in it (read-only files and folders too; links are removed, never
// followed). Nonzero when the folder itself was removed; 0 for a null path.
int DeleteDirectoryRecursive(const char* path);
// 0 on success, nonzero on failure.
int RenameFileUtf8(const char* from, const char* to);
// The process's current folder, without a trailing separator except for the root.
std::string GetCurrentDirectoryUtf8();
// The executable's full path, read once and kept for the rest of the process.
const std::string& GetExecutablePath();

// The temporary folder: "TMPDIR", else "TEMP"/"temp", else "TMP"/"tmp", else "/tmp";
// no separator is added. Called once per process by start-up; answers the stored text.
const std::string& TempDirectory_Init();
// A copy of the temporary folder (empty before TempDirectory_Init).
std::string TempDirectory_Get();
