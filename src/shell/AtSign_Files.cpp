#include "shell/AtSign_Files.h"

#include "core/Console.h"
#include "data/Path_Case.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> SplitAtSigns(const std::string& name)
{
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        size_t at = name.find('@', start);
        parts.push_back(name.substr(start, at - start));
        if (at == std::string::npos)
            return parts;
        start = at + 1;
    }
}

// A moved file must stay inside the current folder: no absolute result, no step upwards.
bool StaysInsideFolder(const std::vector<std::string>& parts)
{
    if (parts.front().empty())
        return false;
    for (const std::string& part : parts)
        if (part == "..")
            return false;
    return true;
}

// Plain means a regular file that is not hidden (dot-files count as hidden here) and not
// read-only: it has a write permission bit and we may write it (root may write anything, so the
// bits decide there).
bool IsPlainFile(const char* name)
{
    if (name[0] == '.')
        return false;
    struct stat info;
    if (lstat(name, &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    return (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0 && access(name, W_OK) == 0;
}

bool MoveWithoutReplacing(const std::string& from, const std::string& to)
{
    // A file already at the target is kept: the move fails rather than overwrite it.
    return renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0;
}

} // namespace

int MoveAtSignFiles()
{
    std::vector<std::string> candidates;
    if (DIR* dir = opendir(".")) {
        while (dirent* entry = readdir(dir)) {
            std::string name = entry->d_name;
            if (name.find('@') != std::string::npos && IsPlainFile(name.c_str()))
                candidates.push_back(name);
        }
        closedir(dir);
    }

    int moved = 0;
    for (const std::string& name : candidates) {
        std::vector<std::string> parts = SplitAtSigns(name);
        if (!StaysInsideFolder(parts)) {
            g_pDebugConsole->Printf("Not moving '%s': its path would leave the current folder\n", name.c_str());
            continue;
        }
        std::string written = parts[0];
        for (size_t i = 1; i < parts.size(); ++i)
            written += '/' + parts[i];
        // The names were made where letter case does not matter: a folder that exists in another
        // case is the one they meant.
        const std::string target = MatchPathCase(written);
        for (size_t cut = target.find('/'); cut != std::string::npos; cut = target.find('/', cut + 1))
            mkdir(target.substr(0, cut).c_str(), 0777); // an existing folder is no error
        if (MoveWithoutReplacing(name, target))
            ++moved;
    }
    return moved;
}
