#pragma once
// The instruction handlers that predecoding chooses between, one per handler slot, and the
// specialised ones it puts in place of the general handler where an instruction allows.

#include "vm/VMBuffer.h"

struct VMPaths;

uint8_t* DoPush(uint32_t, uint8_t*, const uint8_t*, VMFrame*);
uint8_t* DoPushLocal(uint32_t, uint8_t*, const uint8_t*, VMFrame*);
uint8_t* DoPushGlobal(uint32_t, uint8_t*, const uint8_t*, VMFrame*);
uint8_t* DoPushBuiltin(uint32_t, uint8_t*, const uint8_t*, VMFrame*);
uint8_t* DoPushI(uint32_t, uint8_t*, const uint8_t*, VMFrame*);
uint8_t* DoPop(uint32_t, uint8_t*, const uint8_t*, VMFrame*);
uint8_t* DoDup(uint32_t, uint8_t*, const uint8_t*, VMFrame*);
uint8_t* DoConv(uint32_t, uint8_t*, const uint8_t*, VMFrame*);
uint8_t* DoMul(uint32_t, uint8_t*, const uint8_t*, VMFrame*);
uint8_t* DoDiv(uint32_t, uint8_t*, const uint8_t*, VMFrame*);
uint8_t* DoRem(uint32_t, uint8_t*, const uint8_t*, VMFrame*);
uint8_t* DoMod(uint32_t, uint8_t*, const uint8_t*, VMFrame*);
uint8_t* DoAdd(uint32_t, uint8_t*, const uint8_t*, VMFrame*);
uint8_t* DoSub(uint32_t, uint8_t*, const uint8_t*, VMFrame*);
uint8_t* DoAnd(uint32_t, uint8_t*, const uint8_t*, VMFrame*);
uint8_t* DoOr(uint32_t, uint8_t*, const uint8_t*, VMFrame*);
uint8_t* DoXor(uint32_t, uint8_t*, const uint8_t*, VMFrame*);
uint8_t* DoNeg(uint32_t, uint8_t*, const uint8_t*, VMFrame*);
uint8_t* DoNot(uint32_t, uint8_t*, const uint8_t*, VMFrame*);
uint8_t* DoShl(uint32_t, uint8_t*, const uint8_t*, VMFrame*);
uint8_t* DoShr(uint32_t, uint8_t*, const uint8_t*, VMFrame*);
uint8_t* DoSet(uint32_t, uint8_t*, const uint8_t*, VMFrame*);
uint8_t* DoB(uint32_t, uint8_t*, const uint8_t*, VMFrame*);
uint8_t* DoBT(uint32_t, uint8_t*, const uint8_t*, VMFrame*);
uint8_t* DoBF(uint32_t, uint8_t*, const uint8_t*, VMFrame*);
uint8_t* DoCall(uint32_t, uint8_t*, const uint8_t*, VMFrame*);
uint8_t* DoPushEnv(uint32_t, uint8_t*, const uint8_t*, VMFrame*);
uint8_t* DoPopEnv(uint32_t, uint8_t*, const uint8_t*, VMFrame*);
uint8_t* DoRet(uint32_t, uint8_t*, const uint8_t*, VMFrame*);
uint8_t* DoExit(uint32_t, uint8_t*, const uint8_t*, VMFrame*);
uint8_t* DoPopNull(uint32_t, uint8_t*, const uint8_t*, VMFrame*);

// Puts fused and specialised handlers and the handlers of translated statements in place of the
// handlers of the instructions that start them, as far as paths allows; returns the records of the
// fused steps and statements by instruction index (null when the block has none). The block's
// locals lie in the slots of localsLayout.
VMFusedStep* VM_FuseBlock(const uint8_t* code, uint32_t size, uint32_t count, VMHandler* handlers,
                          const VMPaths& paths, int32_t localsLayout);
void VM_FreeFused(VMFusedStep* steps);
// What the dispatch loop runs in place of each instruction's handler (a VMInlineKind per
// instruction index), from the final handlers; fills the target indexes of the fused branches.
// Every kind is VM_INLINE_NONE when paths turns the in-place steps off.
uint8_t* VM_InlineKinds(const uint8_t* code, uint32_t size, uint32_t count, const VMHandler* handlers,
                        VMFusedStep* steps, const int32_t* offsetMap, const VMPaths& paths);

class CCode;
class CScript;
struct RFunction;
class ZqObjectBase;
struct RValue;

// The interpreter's specialised handlers and its entry, call and return paths.
struct VM
{
    // Runs a code entry to its end on a stack chunk of its own.
    static void Exec(CCode* code, ZqObjectBase* self, ZqObjectBase* other, RValue* result, ZqObjectBase* locals,
                     int32_t argc, RValue* args);
    // In-VM script call: pushes a call record and switches the frame to the script; returns the
    // new stack pointer.
    static uint8_t* CallScript(CScript* script, int32_t argc, uint8_t* sp, VMFrame* frame, ZqObjectBase* locals);
    // Pops the running call; returns the stack pointer where the caller's result goes.
    static uint8_t* ReturnFromFrame(uint8_t* sp, VMFrame* frame);
    // Pops the running call (the frame is inside one) and pushes value, a value without a
    // reference, as its result; returns the new stack pointer.
    static uint8_t* ReturnValue(VMFrame* frame, RValue value);
    static uint8_t* PopLocalFast(uint32_t, uint8_t*, const uint8_t*, VMFrame*);
    static uint8_t* ConvIntToRealFast(uint32_t, uint8_t*, const uint8_t*, VMFrame*);
    static uint8_t* CallBuiltin(uint32_t, uint8_t*, const uint8_t*, VMFrame*);
    static uint8_t* CallScriptById(uint32_t, uint8_t*, const uint8_t*, VMFrame*);
    // Calls built-in f, which may be called in place (RFunction::m_inPlace), with the m arguments
    // at sp, at least as many as it is registered for and, when they are not 8-byte aligned, at
    // most kInPlaceCopiedArgs; the frame's position is already past the call. Returns where its
    // result lies; the arguments are left to the handler above them when it raises.
    static constexpr int32_t kInPlaceCopiedArgs = 8;
    static uint8_t* CallBuiltinInPlace(const RFunction& f, int32_t m, uint8_t* sp, VMFrame* frame);
};

// The general handler of each slot.
extern const VMHandler g_SlotHandlers[32];
