#pragma once
// How the interpreter runs the routine of a built-in it calls in place (RFunction::m_inPlace):
// the dispatch loop on arguments where they lie on the stack, a translated statement on
// arguments it gathered from its registers and locals.

#include "vm/Builtin_Args.h"
#include "vm/Code_Function.h"
#include "vm/Language_Exceptions.h"
#include "vm/RValue.h"
#include "vm/VM_Exec.h"
#include "vm/ZqObjectBase.h"

// Notes in the frame that its running call calls a built-in, the calling code's own values ending
// at callTop, past the call's (see VMFrame::builtinCallTop).
[[gnu::always_inline]] inline void VM_NoteBuiltinCall(VMFrame* frame, const uint8_t* callTop)
{
    frame->builtinCallTop = int32_t(frame->chunkBase + frame->chunkSize - callTop);
}

// Runs f's routine on the m values at args into result: the built-in's name is set for the time
// of the call (the argument getters name it in their messages), argSlots shown to the try hook,
// callTop (where the calling code's own values end, past the call's) noted in the frame (see
// VMFrame::builtinCallTop), and the argument scratch area reset after it. When the routine
// raises, the name and the scratch area are put back, onThrow runs and result is let go before
// the error goes on; the frame's note stays for the unwind, which clears it.
template <typename OnThrow>
[[gnu::always_inline]] inline void VM_RunInPlace(const RFunction& f, RValue& result, VMFrame* frame, int32_t m, RValue* args,
                                                 uint8_t* argSlots, const uint8_t* callTop, const OnThrow& onThrow)
{
    const char* savedName = g_CurrentBuiltinName;
    g_CurrentBuiltinName = f.m_name;
    g_pBuiltinArgSlots = argSlots;
    RValue_SetUndefined(&result);
    VM_NoteBuiltinCall(frame, callTop);
    try {
        f.m_routine(result, AsInstance(frame->self), AsInstance(frame->other), m, args);
        frame->builtinCallTop = 0;
    } catch (...) {
        g_CurrentBuiltinName = savedName;
        ArgScratch_Reset();
        onThrow();
        RValue_Free(&result);
        throw;
    }
    g_CurrentBuiltinName = savedName;
    ArgScratch_Reset();
}
