#pragma once
// Games are made on a file system that ignores letter case, and name their files in whatever case
// their authors typed; here one file can have several spellings that all mean it.
#include "data/Entry_Kind.h"

#include <cstddef>
#include <string>

// The path as the game's own system would find it. When it is not there as written, or is there as
// an entry of another kind than the one needed, each of its components from byte `from` on that is
// not there as needed is taken as the entry of its folder that equals it ignoring the case of the
// ASCII letters (FolderEntryIgnoringCase): a component followed by a separator needs a folder, the
// last one without a separator an entry of the kind given. From the first component that matches
// nothing, the rest stays as written, for the caller to create. Only '/' separates components; the
// text before `from` is kept as it is. A name that is not there costs a stat of the path and one of
// its folder, not a read of the folder. An entry that another program deletes or renames after the
// listing that gave it is sought again in a fresh listing. inAnotherCase, when given, tells whether
// the path found differs from the path given: that entry may be gone by the time the caller uses
// it.
std::string MatchPathCase(const std::string& path, size_t from = 0, EntryKind kind = EntryKind::File,
                          bool* inAnotherCase = nullptr);
