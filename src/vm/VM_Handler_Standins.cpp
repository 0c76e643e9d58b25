// STAND-IN: the instruction handlers come with the interpreter (arithmetic, comparison, stack and
// variable, control and call, logic and conversion instructions). Until then predecoding chooses
// between these, and running one raises a runtime error that names it.
#include "vm/VM_Handlers.h"

#include "vm/RuntimeError.h"

#define STANDIN_HANDLER(name)                                                                      \
    uint8_t* name(uint32_t, uint8_t* sp, const uint8_t*, VMFrame*)                                 \
    {                                                                                              \
        RuntimeError("%s is not available in this build", #name);                                 \
        return sp;                                                                                 \
    }

STANDIN_HANDLER(DoPush)
STANDIN_HANDLER(DoPushLocal)
STANDIN_HANDLER(DoPushGlobal)
STANDIN_HANDLER(DoPushBuiltin)
STANDIN_HANDLER(DoPushI)
STANDIN_HANDLER(DoPop)
STANDIN_HANDLER(DoDup)
STANDIN_HANDLER(DoConv)
STANDIN_HANDLER(DoMul)
STANDIN_HANDLER(DoDiv)
STANDIN_HANDLER(DoRem)
STANDIN_HANDLER(DoMod)
STANDIN_HANDLER(DoAdd)
STANDIN_HANDLER(DoSub)
STANDIN_HANDLER(DoAnd)
STANDIN_HANDLER(DoOr)
STANDIN_HANDLER(DoXor)
STANDIN_HANDLER(DoNeg)
STANDIN_HANDLER(DoNot)
STANDIN_HANDLER(DoShl)
STANDIN_HANDLER(DoShr)
STANDIN_HANDLER(DoSet)
STANDIN_HANDLER(DoB)
STANDIN_HANDLER(DoBT)
STANDIN_HANDLER(DoBF)
STANDIN_HANDLER(DoCall)
STANDIN_HANDLER(DoPushEnv)
STANDIN_HANDLER(DoPopEnv)
STANDIN_HANDLER(DoRet)
STANDIN_HANDLER(DoExit)
STANDIN_HANDLER(DoPopNull)
STANDIN_HANDLER(VM::PopLocalFast)
STANDIN_HANDLER(VM::ConvIntToRealFast)
STANDIN_HANDLER(VM::CallBuiltin)
STANDIN_HANDLER(VM::CallScriptById)
