// The skeleton layer's error reporter: one line on the diagnostics console per error, the last
// text kept for the sprite reader's report, and a count.
#include "core/Console.h"
#include "sprite/Skeleton_Runtime.h"

#include <cstring>

namespace {
char s_LastError[SKELETON_ERROR_SIZE];
int s_ErrorCount = 0;
} // namespace

void Skeleton_ReportError(const char* text)
{
    if (!text)
        text = "";
    g_pDebugConsole->Printf("Spine Error:%s\n", text);
    std::strncpy(s_LastError, text, SKELETON_ERROR_SIZE - 1);
    s_LastError[SKELETON_ERROR_SIZE - 1] = '\0';
    ++s_ErrorCount;
}

char* Skeleton_LastError() { return s_LastError; }

int Skeleton_ErrorCount() { return s_ErrorCount; }
