// Listings of folders, kept while the folders stay as they were listed.
#include "data/Folder_Entries.h"

#include "data/Ascii_Case.h"

#include <algorithm>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace {

constexpr int64_t kSecond = 1000000000;
// A game looks names up in few folders at a time: its own, the save area and folders in them.
constexpr size_t kKeptListings = 64;

// The entries that fold to one name, in byte order.
using Entries = std::vector<std::string>;

struct Listing
{
    PlatformFolderStamp stamp;
    std::unordered_map<std::string, Entries> entries; // by folded name
    uint64_t lastUse = 0;
};

// The resolvers also run on the threads of asynchronous saves and loads.
std::mutex s_mutex;
std::unordered_map<std::string, Listing> s_listings;
uint64_t s_uses = 0;

Listing Index(std::vector<std::string>& names, const PlatformFolderStamp& stamp)
{
    Listing listing;
    listing.stamp = stamp;
    listing.entries.reserve(names.size());
    for (std::string& entry : names)
        listing.entries[FoldAsciiCase(entry)].push_back(std::move(entry));
    for (auto& [folded, entries] : listing.entries)
        if (entries.size() > 1)
            std::sort(entries.begin(), entries.end());
    return listing;
}

void Keep(const std::string& folder, Listing&& listing)
{
    std::lock_guard<std::mutex> lock(s_mutex);
    if (s_listings.size() >= kKeptListings && s_listings.find(folder) == s_listings.end())
        s_listings.erase(std::min_element(s_listings.begin(), s_listings.end(), [](const auto& a, const auto& b) {
            return a.second.lastUse < b.second.lastUse;
        }));
    listing.lastUse = ++s_uses;
    s_listings[folder] = std::move(listing);
}

void Forget(const std::string& folder)
{
    std::lock_guard<std::mutex> lock(s_mutex);
    s_listings.erase(folder);
}

Entries EntriesOf(const Listing& listing, const std::string& folded)
{
    auto found = listing.entries.find(folded);
    return found != listing.entries.end() ? found->second : Entries();
}

// Whether a kept listing answers, and its answer.
bool KeptEntries(const std::string& folder, const PlatformFolderStamp& stamp, const std::string& folded, Entries* entries)
{
    std::lock_guard<std::mutex> lock(s_mutex);
    auto it = s_listings.find(folder);
    if (it == s_listings.end() || !(it->second.stamp == stamp))
        return false;
    it->second.lastUse = ++s_uses;
    *entries = EntriesOf(it->second, folded);
    return true;
}

// Of the entries that fold to name, the one a look-up gives (FolderEntryIgnoringCase).
std::string Chosen(const std::string& folder, const std::string& name, EntryKind kind, const Entries& entries)
{
    if (entries.size() < 2)
        return entries.empty() ? std::string() : entries.front();
    const std::string in = folder.empty() || folder.back() == '/' ? folder : folder + "/";
    const auto exact = std::find(entries.begin(), entries.end(), name);
    if (exact != entries.end() && IsEntryOfKind(in + name, kind))
        return name;
    const EntryKind preferred = kind == EntryKind::Either ? EntryKind::File : kind;
    for (auto entry = entries.begin(); entry != entries.end(); ++entry)
        if (entry != exact && IsEntryOfKind(in + *entry, preferred))
            return *entry;
    return exact != entries.end() ? name : entries.front();
}

int64_t GranularityBound(int64_t stamp)
{
    int64_t nanoseconds = stamp % kSecond;
    if (nanoseconds < 0)
        nanoseconds += kSecond;
    if (nanoseconds == 0)
        return 2 * kSecond;
    int64_t bound = 1;
    while (nanoseconds % (bound * 10) == 0)
        bound *= 10;
    return bound;
}

} // namespace

bool FolderListingCanBeKept(int64_t listedAt, int64_t changedAt)
{
    // A stamp ahead of the clock (another machine's, or set by hand) tells nothing of the next one.
    if (changedAt > listedAt)
        return false;
    const uint64_t since = uint64_t(listedAt) - uint64_t(changedAt);
    return since >= uint64_t(GranularityBound(changedAt));
}

std::string FolderEntryIgnoringCase(const std::string& folder, const std::string& name, EntryKind kind,
                                    const PlatformFolderStamp* stamp, FolderListing use)
{
    const std::string path = folder.empty() ? std::string(".") : folder;
    PlatformFolderStamp taken;
    if (stamp == nullptr) {
        if (!PlatformFolders_FolderStamp(path.c_str(), &taken))
            return std::string();
        stamp = &taken;
    }
    const std::string folded = FoldAsciiCase(name);
    Entries entries;
    if (use == FolderListing::Afresh)
        Forget(path);
    else if (KeptEntries(path, *stamp, folded, &entries))
        return Chosen(folder, name, kind, entries);
    // A change made after the listing begins must show in the stamp, or the listing would answer
    // for a folder that no longer holds what it lists: the clock is read before the listing, and
    // only a folder whose times this system stamps from that clock can be told by its stamp.
    const bool keep = FolderListingCanBeKept(PlatformFolders_FileClockNow(), std::max(stamp->modified, stamp->changed));
    std::vector<std::string> names;
    const bool whole = PlatformFolders_ListDirectory(path.c_str(), &names);
    Listing listing = Index(names, *stamp);
    entries = EntriesOf(listing, folded);
    if (keep && whole && PlatformFolders_TimesStampedHere(path.c_str()))
        Keep(path, std::move(listing));
    return Chosen(folder, name, kind, entries);
}

bool IsEntryOfKind(const std::string& path, EntryKind kind)
{
    // Most names looked up are not there, and cost one lstat.
    PlatformPathKind at = PlatformFolders_PathKind(path.c_str(), false);
    if (at == PlatformPathKind::Missing)
        return false;
    if (kind == EntryKind::Either)
        return true;
    if (at == PlatformPathKind::Link)
        at = PlatformFolders_PathKind(path.c_str(), true);
    return (at == PlatformPathKind::Directory) == (kind == EntryKind::Folder);
}
