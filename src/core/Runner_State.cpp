/*
 * Defines the process-wide run state and the routine that gives a text slot its own new[] block.
 */
#include "core/Runner_State.h"

#include <cstring>

char* g_pGameFileName = nullptr;

void ReplaceStateText(char*& slot, const char* text)
{
    delete[] slot;
    slot = nullptr;
    if (text == nullptr)
        return;
    size_t size = strlen(text) + 1;
    slot = new char[size];
    memcpy(slot, text, size);
}
uint8_t g_MainLoopRunning = 0;
int32_t g_GameExitCode = 0;
