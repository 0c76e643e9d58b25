#include "vm/Crash_Hooks.h"

#include "platform/crash/Platform_Crash.h"
#include "vm/Code_Entry.h"
#include "vm/VM_Exec.h"

namespace {

void WriteEntry(int fd, const char* name)
{
    PlatformCrash_Write(fd, name != nullptr ? name : "");
    PlatformCrash_Write(fd, "\n");
}

} // namespace

// The entries debug_get_callstack gives, innermost first. Line numbers are left out: finding one
// may build a source's line table, and nothing here may allocate.
void Crash_WriteScriptCallStack(int fd)
{
    for (VMFrame* frame = g_pCurrentVMFrame; frame != nullptr; frame = frame->outer) {
        WriteEntry(fd, VM_FrameName(frame));
        VM_ForEachCallRecord(frame, [fd](VMCallRecord* record) { WriteEntry(fd, record->code->m_pName); });
    }
}

const char* Crash_FailingFunctionName()
{
    return g_pCurrentVMFrame != nullptr ? VM_FrameName(g_pCurrentVMFrame) : nullptr;
}
