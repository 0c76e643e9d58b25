/*
 * Keeps lists of admitted paths, newest first, each node owning its copy of the text. The two
 * matchers each look at one kind of entry and skip the other, and PathList_Matches joins them.
 */
#include "core/Path_List.h"

#include "core/Memory_Manager.h"

#include <cstring>

PathListNode* g_AllowedReadPaths = nullptr;
PathListNode* g_AllowedWritePaths = nullptr;

void PathList_Push(PathListNode** list, const char* path, int prefix)
{
    if (list == nullptr || path == nullptr)
        return;
    size_t length = strlen(path);
    auto* node = static_cast<PathListNode*>(MM_ALLOC(sizeof(PathListNode), true));
    node->pPath = static_cast<char*>(MM_ALLOC(length + 1, false));
    // The extra byte carries the terminator across.
    memcpy(node->pPath, path, length + 1);
    node->bPrefix = prefix != 0 ? 1 : 0;
    node->pNext = *list;
    *list = node;
}

bool PathList_MatchesPrefix(const PathListNode* list, const char* path)
{
    if (path == nullptr)
        return false;
    // Only the entry's own length is compared, so "/a/b" also admits "/a/bc", and an empty prefix
    // entry admits every path.
    for (const PathListNode* node = list; node != nullptr; node = node->pNext)
        if (node->bPrefix && strncmp(path, node->pPath, strlen(node->pPath)) == 0)
            return true;
    return false;
}

bool PathList_MatchesExact(const PathListNode* list, const char* path)
{
    if (path == nullptr)
        return false;
    for (const PathListNode* node = list; node != nullptr; node = node->pNext)
        if (!node->bPrefix && strcmp(path, node->pPath) == 0)
            return true;
    return false;
}

bool PathList_Matches(const PathListNode* list, const char* path)
{
    return PathList_MatchesPrefix(list, path) || PathList_MatchesExact(list, path);
}

void PathList_Free(PathListNode** list)
{
    while (list != nullptr && *list != nullptr) {
        // The head moves on before its node is freed, so the list ends up null and can be used
        // again.
        PathListNode* node = *list;
        *list = node->pNext;
        MM_FREE(node->pPath);
        MM_FREE(node);
    }
}
