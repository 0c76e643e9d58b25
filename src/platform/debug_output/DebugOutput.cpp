/*
 * Writes text to stderr and flushes it; null is ignored.
 */
#include "platform/debug_output/DebugOutput.h"

#include <cstdio>

void OutputDebugStringA(const char* text)
{
    if (text == nullptr)
        return;
    fputs(text, stderr);
    fflush(stderr);
}
