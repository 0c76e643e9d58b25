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

struct Listing
{
    PlatformFolderStamp stamp;
    // Each folded name's entry: of several that fold to it, the first in byte order.
    std::unordered_map<std::string, std::string> entries;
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
    for (std::string& entry : names) {
        auto [it, added] = listing.entries.try_emplace(FoldAsciiCase(entry), std::string());
        if (added || entry < it->second)
            it->second = std::move(entry);
    }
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

// Whether a kept listing answers, and its answer.
bool KeptEntry(const std::string& folder, const PlatformFolderStamp& stamp, const std::string& folded, std::string* entry)
{
    std::lock_guard<std::mutex> lock(s_mutex);
    auto it = s_listings.find(folder);
    if (it == s_listings.end() || !(it->second.stamp == stamp))
        return false;
    it->second.lastUse = ++s_uses;
    auto found = it->second.entries.find(folded);
    *entry = found != it->second.entries.end() ? found->second : std::string();
    return true;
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

std::string FolderEntryIgnoringCase(const std::string& folder, const std::string& name, const PlatformFolderStamp* stamp,
                                    FolderListing use)
{
    const std::string path = folder.empty() ? std::string(".") : folder;
    PlatformFolderStamp taken;
    if (stamp == nullptr) {
        if (!PlatformFolders_FolderStamp(path.c_str(), &taken))
            return std::string();
        stamp = &taken;
    }
    const std::string folded = FoldAsciiCase(name);
    std::string entry;
    if (use == FolderListing::Afresh)
        Forget(path);
    else if (KeptEntry(path, *stamp, folded, &entry))
        return entry;
    // A change made after the listing begins must show in the stamp, or the listing would answer
    // for a folder that no longer holds what it lists: the clock is read before the listing, and
    // only a folder whose times this system stamps from that clock can be told by its stamp.
    const bool keep = FolderListingCanBeKept(PlatformFolders_FileClockNow(), std::max(stamp->modified, stamp->changed));
    std::vector<std::string> names;
    const bool whole = PlatformFolders_ListDirectory(path.c_str(), &names);
    Listing listing = Index(names, *stamp);
    auto found = listing.entries.find(folded);
    entry = found != listing.entries.end() ? found->second : std::string();
    if (keep && whole && PlatformFolders_TimesStampedHere(path.c_str()))
        Keep(path, std::move(listing));
    return entry;
}
