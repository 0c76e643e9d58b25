// The breakpoint trap: the break word the debugger wrote over an instruction.
#include "vm/Breakpoints.h"
#include "vm/Profiler.h"
#include "vm/Remote_Debugger.h"
#include "vm/VM_Exec.h"
#include "vm/VM_Handlers.h"

// Decides whether a breakpoint holds the game, then lifts the break words, runs the original
// instruction through its slot's handler and patches the break words back in.
uint8_t* VM_BreakpointTrap(uint8_t* sp, VMFrame* frame)
{
    // The word that trapped lies just before pc.
    const int32_t pc = frame->pc - 4;
    const Breakpoint* record = Breakpoint_Find(frame->codeBytes + pc);
    // A trap without a record or condition stops unconditionally.
    const bool stop = record == nullptr || record->condition == nullptr ||
                      g_RemoteDebuggerHooks.evaluateCondition(record->condition, record->conditionLength);
    frame->pc = pc;
    if (stop)
        Profiler_SetPaused(true);
    Breakpoint_RestoreAll();
    if (stop && DebuggerServerExists())
        g_RemoteDebuggerHooks.pausedLoop();
    // Must follow the restore, since until then this address still holds the break word.
    const uint32_t word = Slot_Load<uint32_t>(frame->codeBytes + pc);
    const int32_t after = pc + int32_t(VM_InstructionLength(word));
    frame->currentInstruction = pc;
    frame->pc = after;
    // The map is indexed by 4-byte word, so offset 12 reads entry 3; at the code's end the index
    // is 0.
    frame->instructionIndex = after < frame->codeLength ? frame->offsetMap[after / 4] : 0;
    g_pCurrentVMFrame = frame;
    sp = g_SlotHandlers[VM_Slot(word)](word, sp, frame->codeBytes + pc + 4, frame);
    Breakpoint_PatchAll();
    return sp;
}
