#pragma once
// The instruction handlers that predecoding chooses between, one per handler slot, and the
// specialised ones it puts in place of the general handler where an instruction allows.

#include "vm/VMBuffer.h"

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

// The interpreter's specialised handlers.
struct VM
{
    static uint8_t* PopLocalFast(uint32_t, uint8_t*, const uint8_t*, VMFrame*);
    static uint8_t* ConvIntToRealFast(uint32_t, uint8_t*, const uint8_t*, VMFrame*);
    static uint8_t* CallBuiltin(uint32_t, uint8_t*, const uint8_t*, VMFrame*);
    static uint8_t* CallScriptById(uint32_t, uint8_t*, const uint8_t*, VMFrame*);
};

// The general handler of each slot.
extern const VMHandler g_SlotHandlers[32];
