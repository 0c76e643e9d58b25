#pragma once
// Games are made on a file system that ignores letter case, and name their files in whatever case
// their authors typed; here one file can have several spellings that all mean it.
#include <cstddef>
#include <string>

// The path as the game's own system would find it. When it does not exist as written, each of its
// components from byte `from` on that does not exist is taken as the entry of its folder that
// equals it ignoring the case of the ASCII letters (an exact entry always wins; of several that
// differ only in case, the first in byte order). From the first component that matches nothing,
// the rest stays as written, for the caller to create. Only '/' separates components; the text
// before `from` is kept as it is. Folders are read through FolderEntryIgnoringCase, so a name
// that is not there costs a stat of the path and one of its folder, not a read of the folder. An
// entry that another program deletes or renames after the listing that gave it is sought again in
// a fresh listing. inAnotherCase, when given, tells whether the whole path was found with a
// component taken from a listing: that entry may be gone by the time the caller uses it.
std::string MatchPathCase(const std::string& path, size_t from = 0, bool* inAnotherCase = nullptr);
