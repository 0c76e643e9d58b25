/*
 * Stores the frame hook record and the two rollback frame numbers behind plain accessors.
 * Run_Frame passes the record to an installed hook in place of its own steps; the numbers are kept
 * as given, with no check on their order.
 */
#include "game/Run_Frame_Hook.h"

FrameHookRecord g_FrameHookRecord;

namespace {
int64_t s_rollbackFrame = 0;
int64_t s_confirmedFrame = 0;
} // namespace

void Run_SetFrameHook(void (*hook)(FrameHookRecord* record))
{
    g_FrameHookRecord.hook = hook;
}

FrameHookRecord* Run_GetFrameHook()
{
    return &g_FrameHookRecord;
}

void Run_SetRollbackRunning(bool running)
{
    g_FrameHookRecord.rollbackRunning = running ? 1 : 0;
}

bool Run_IsRollbackRunning()
{
    return g_FrameHookRecord.rollbackRunning != 0;
}

void Rollback_SetFrame(int64_t frame)
{
    s_rollbackFrame = frame;
}

int64_t Rollback_GetFrame()
{
    return s_rollbackFrame;
}

void Rollback_SetFrame2(int64_t frame)
{
    s_confirmedFrame = frame;
}

int64_t Rollback_GetFrame2()
{
    return s_confirmedFrame;
}
