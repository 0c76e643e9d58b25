// Stepping: where a step starts and the instruction it ends at.
#include "vm/Code_Entry.h"
#include "vm/Remote_Debugger.h"
#include "vm/VM_Exec.h"

namespace {

int32_t FrameLine(const VMFrame* frame)
{
    const int32_t* record = Code_FindLineInfo(VM_FrameLineInfo(frame), frame->pc);
    return record != nullptr ? Code_GetLineNumber(record, VM_FrameSource(frame)) : -1;
}

// The calls in progress: every native frame and the script calls inside it.
int32_t Depth(const VMFrame* frame)
{
    int32_t depth = 0;
    // A frame counts as one plus its script calls: callDepth 2 outside and 0 inside give 3 + 1 =
    // 4.
    for (; frame != nullptr; frame = frame->outer)
        depth += frame->callDepth + 1;
    return depth;
}

} // namespace

void DebugStep_Reset()
{
    g_DebugStep = DebugStepRequest{};
}

void DebugStep_SetStart(int32_t mode)
{
    g_DebugStep.mode = mode;
    const VMFrame* frame = g_pCurrentVMFrame;
    g_DebugStep.startLine = frame != nullptr ? FrameLine(frame) : -1;
    g_DebugStep.startCode = frame != nullptr ? frame->code : nullptr;
    g_DebugStep.startDepth = Depth(frame);
}

// Compares the frame with the start saved by DebugStep_SetStart. A negative mode is off, and mode
// 0 stops on a new line or in other code at any depth.
bool DebugStep_StopsAt(const VMFrame* frame)
{
    if (g_DebugStep.mode < 0 || frame->code == nullptr)
        return false;
    const bool otherCode = frame->code != g_DebugStep.startCode;
    if (!otherCode && FrameLine(frame) == g_DebugStep.startLine)
        return false;
    if (g_DebugStep.mode == 0)
        return true;
    // The other modes run through calls made from the starting line, as those frames are deeper.
    if (Depth(frame) > g_DebugStep.startDepth)
        return false;
    // Mode 2 also passes over new lines in the starting code.
    return g_DebugStep.mode != 2 || otherCode;
}
