#pragma once
// A folder's entries found ignoring letter case, from a listing of the folder that is kept while
// the folder stays as it was listed: looking up a name that is not there costs a stat of its
// folder, not a read of every entry.
#include "data/Entry_Kind.h"
#include "platform/folders/Platform_Folders.h"

#include <cstdint>
#include <string>

enum class FolderListing
{
    Kept,   // a kept listing answers while the folder's stamp stays as it was listed
    Afresh, // the folder is read again, whatever is kept for it
};

// The entry of the folder ("" is the current folder) that equals name ignoring the case of the
// ASCII letters; empty when none does or the folder cannot be read. Of several, one of the kind
// wanted: name itself when it is of that kind, else the first such in byte order; when none is of
// that kind, name itself when it is there, else the first in byte order. Either kind takes name
// itself when it is there, and else chooses as for a file. Kinds are looked at on each look-up,
// not kept with the listing: what a link leads to may change while its folder stays as it was
// listed. stamp, when given, is the folder's stamp just taken.
std::string FolderEntryIgnoringCase(const std::string& folder, const std::string& name,
                                    EntryKind kind = EntryKind::File, const PlatformFolderStamp* stamp = nullptr,
                                    FolderListing use = FolderListing::Kept);

// Whether what lies at the path is of the kind: a folder, or a link to one, is a folder; anything
// else that is there (a link that leads nowhere too) is a file; whatever is there is of either kind.
bool IsEntryOfKind(const std::string& path, EntryKind kind);

// Whether a listing begun at listedAt (a reading of the clock file times are stamped from) may
// stand for the folder for as long as its stamp stays the same, given when its entries last
// changed (both in nanoseconds): a change made later must give the folder another stamp. A later
// change is stamped at least listedAt cut down to the file system's granularity, which is not
// told; a stamp is a multiple of it, so the largest power of ten that divides the stamp's
// nanoseconds (two seconds when there are none, as a disk that counts time in two-second steps
// has) bounds it from above. A clock set back is not covered.
bool FolderListingCanBeKept(int64_t listedAt, int64_t changedAt);
