// Finding a path's components in the case its folders hold them.
#include "data/Path_Case.h"

#include "platform/folders/Platform_Folders.h"

#include <vector>

namespace {

bool Exists(const std::string& path)
{
    return PlatformFolders_PathKind(path.c_str(), false) != PlatformPathKind::Missing;
}

// Only ASCII letters fold: the other alphabets' case rules are not the same in every locale, and a
// name must find the same file wherever the game runs.
char FoldAscii(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

bool SameIgnoringCase(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (FoldAscii(a[i]) != FoldAscii(b[i]))
            return false;
    return true;
}

// The entry of the folder that the name means, or empty when none does.
std::string EntryIgnoringCase(const std::string& folder, const std::string& name)
{
    std::vector<std::string> names;
    PlatformFolders_ListDirectory(folder.empty() ? "." : folder.c_str(), &names);
    const std::string* first = nullptr;
    for (const std::string& entry : names)
        if (SameIgnoringCase(entry, name) && (first == nullptr || entry < *first))
            first = &entry;
    return first != nullptr ? *first : std::string();
}

struct Component
{
    size_t start;
    size_t end;
};

} // namespace

std::string MatchPathCase(const std::string& path, size_t from)
{
    if (from > path.size() || Exists(path))
        return path;
    std::vector<Component> parts;
    for (size_t i = from; i < path.size();) {
        if (path[i] == '/') {
            ++i;
            continue;
        }
        size_t end = path.find('/', i);
        if (end == std::string::npos)
            end = path.size();
        parts.push_back({i, end});
        i = end;
    }
    // Most paths lack only their last component or two, so the deepest one that exists as
    // written is sought from the end: nothing below a missing folder exists either.
    size_t missing = parts.size();
    while (missing > 0 && !Exists(path.substr(0, parts[missing - 1].end)))
        --missing;
    if (missing == parts.size())
        return path;

    std::string found = path.substr(0, parts[missing].start);
    for (size_t k = missing; k < parts.size(); ++k) {
        const Component& part = parts[k];
        const std::string name = path.substr(part.start, part.end - part.start);
        // Below a folder found in another case, an entry may exist exactly as written.
        if (k == missing || !Exists(found + name)) {
            const std::string entry = EntryIgnoringCase(found, name);
            if (entry.empty())
                return found + path.substr(part.start);
            found += entry;
        } else {
            found += name;
        }
        const size_t next = k + 1 < parts.size() ? parts[k + 1].start : path.size();
        found += path.substr(part.end, next - part.end);
    }
    return found;
}
