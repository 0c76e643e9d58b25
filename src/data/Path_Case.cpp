// Finding a path's components in the case its folders hold them.
#include "data/Path_Case.h"

#include "data/Folder_Entries.h"
#include "platform/folders/Platform_Folders.h"

#include <vector>

namespace {

bool Exists(const std::string& path)
{
    return PlatformFolders_PathKind(path.c_str(), false) != PlatformPathKind::Missing;
}

// Another program (a sync client, a player) may delete or rename the entry a listing gives before
// it is used. An entry that has gone is sought again in a fresh listing, a few times while the
// folder keeps changing; a name that a fresh listing does not hold is missing.
constexpr int kListings = 3;

std::string EntryIgnoringCase(const std::string& folder, const std::string& name, EntryKind kind,
                              const PlatformFolderStamp* stamp)
{
    std::string entry = FolderEntryIgnoringCase(folder, name, kind, stamp);
    for (int listed = 1; listed < kListings && !entry.empty() && !Exists(folder + entry); ++listed)
        entry = FolderEntryIgnoringCase(folder, name, kind, nullptr, FolderListing::Afresh);
    return entry;
}

struct Component
{
    size_t start;
    size_t end;
};

} // namespace

std::string MatchPathCase(const std::string& path, size_t from, EntryKind kind, bool* inAnotherCase)
{
    if (inAnotherCase != nullptr)
        *inAnotherCase = false;
    const bool endsInSeparator = !path.empty() && path.back() == '/';
    if (from > path.size() || IsEntryOfKind(path, endsInSeparator ? EntryKind::Folder : kind))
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
    if (parts.empty())
        return path;
    // Most paths lack only their last component or two, so the deepest folder that exists as
    // written is sought from the end: nothing below a missing folder exists either, and a file
    // there as written may have a folder of its name in another case beside it. The path itself
    // was found missing, or of another kind, above (with a separator after it, its last component
    // may still be a file). A folder's stamp, taken on the way, is what its listing is kept by.
    size_t missing = parts.back().end == path.size() ? parts.size() - 1 : parts.size();
    PlatformFolderStamp stamp;
    bool stamped = false;
    for (; missing > 0; --missing) {
        const std::string folder = path.substr(0, parts[missing - 1].end);
        stamped = PlatformFolders_FolderStamp(folder.c_str(), &stamp);
        if (stamped)
            break;
    }
    if (missing == parts.size())
        return path;

    std::string found = path.substr(0, parts[missing].start);
    for (size_t k = missing; k < parts.size(); ++k) {
        const Component& part = parts[k];
        const std::string name = path.substr(part.start, part.end - part.start);
        const EntryKind needed = part.end < path.size() ? EntryKind::Folder : kind;
        // Below a folder found in another case, an entry may exist exactly as written.
        if (k == missing || !IsEntryOfKind(found + name, needed)) {
            const std::string entry = EntryIgnoringCase(found, name, needed, k == missing && stamped ? &stamp : nullptr);
            if (entry.empty())
                return found + path.substr(part.start);
            found += entry;
        } else {
            found += name;
        }
        const size_t next = k + 1 < parts.size() ? parts[k + 1].start : path.size();
        found += path.substr(part.end, next - part.end);
    }
    // A name there as written only as another kind of entry than the one needed stays as it is.
    if (inAnotherCase != nullptr)
        *inAnotherCase = found != path;
    return found;
}
