#pragma once
// The hook through which a rollback game takes over the frame, and the two frame numbers it
// hands the instance code: the frame being simulated, stamped on deferred destructions, and the
// confirmed frame, before which the dead-instance sweep finishes them.
#include <cstdint>

struct FrameHookRecord
{
    uint8_t unused = 0;
    // While set, destroying a managed instance only marks it: a rollback may still need it.
    uint8_t rollbackRunning = 0;
    void (*hook)(FrameHookRecord* record) = nullptr;
};
extern FrameHookRecord g_FrameHookRecord;

// Installs (or, with null, removes) the function that replaces the whole work of each frame.
void Run_SetFrameHook(void (*hook)(FrameHookRecord* record));
FrameHookRecord* Run_GetFrameHook();
void Run_SetRollbackRunning(bool running);
bool Run_IsRollbackRunning();

void Rollback_SetFrame(int64_t frame);
int64_t Rollback_GetFrame();
void Rollback_SetFrame2(int64_t frame);
int64_t Rollback_GetFrame2();
