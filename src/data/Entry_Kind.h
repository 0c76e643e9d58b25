#pragma once
// What an operation on a name needs the name to be. On the system a game is made on, a folder
// holds one entry of a name whatever its letter case; here it may hold a file and a folder whose
// names differ only in case, and a name is taken as the one the operation can use.
enum class EntryKind
{
    File,   // read, written, deleted, copied or renamed
    Folder, // created, tested or removed, or gone through on the way to another entry
    Either, // its attributes asked, or its path handed to a library: the entry spelt as written,
            // whatever its kind, else as for a file
};
