#pragma once
// Paths a game may use outside its own folders: a file the player picked in an open or save
// dialog, or a folder an extension registered. Entries are never removed during a run.

struct PathListNode
{
    PathListNode* pNext;
    char* pPath;  // owned UTF-8 copy
    int bPrefix;  // 1: admits every path that begins with it; 0: admits exactly that path
};

extern PathListNode* g_AllowedReadPaths;
extern PathListNode* g_AllowedWritePaths;

// Pushes a copy of the path at the head of the list; a null path is ignored.
void PathList_Push(PathListNode** list, const char* path, int prefix);
// True when a prefix entry's bytes equal the path's leading bytes (a plain prefix: extensions
// register folders both with and without their trailing separator).
bool PathList_MatchesPrefix(const PathListNode* list, const char* path);
// True when an exact entry equals the path. Linux paths are case-sensitive, so exact entries
// compare case-sensitively.
bool PathList_MatchesExact(const PathListNode* list, const char* path);
// True when a prefix entry admits the path, or an exact entry equals it.
bool PathList_Matches(const PathListNode* list, const char* path);
// Frees every entry of the list.
void PathList_Free(PathListNode** list);
