#pragma once
// The language's exception state: try records of the running calls, the value in flight and the
// unwinder that moves execution to the nearest catch or finally target.

#include "vm/RValue.h"

#include <cstdint>

class ZqObjectBase;
class CCode;
struct VMFrame;

// One active try. Stack positions are distances from the end of the frame's stack chunk, which
// stay valid when the chunk grows.
struct TryRecord {
    TryRecord* next;
    ZqObjectBase* savedSelf;
    ZqObjectBase* savedOther;
    int32_t stackOffset;
    int32_t catchTarget;
    int32_t finallyTarget;
    int32_t savedArgCount;
    int32_t savedArgsOffset;
};

extern RValue g_ThrownValue;
extern bool g_ThrowInFlight;
extern bool g_UnwindPending;
extern VMFrame* g_UnwindTargetContext;
extern uint8_t* g_UnwindStackTop;
extern int32_t g_UnwindArgCount;
extern RValue* g_UnwindArgsSlot;
extern RValue g_UnhandledExceptionHandler;

// A throw the game has in flight: its value, and the frame whose handler took it. Code run beside
// the game's (a debugger watch) sets it aside, so that its own throws and catches do not replace
// or end the game's.
struct ThrowInFlight {
    RValue value;
    bool inFlight;
    VMFrame* target;
};
// Takes the throw in flight, leaving none.
ThrowInFlight Throw_SetAside();
// Puts a throw set aside back in place of whatever was thrown since.
void Throw_Restore(ThrowInFlight& state);

// Stores a copy of the value as the thrown value and unwinds to the nearest handler.
void ThrowValue(const RValue* value);
void UnwindToHandler();
// Whether any running call of any frame has a try record with a target.
bool CheckTryCatchHandler();
// The target frame takes the thrown value at its handler; returns the frame's new stack pointer.
uint8_t* ResumeAtHandler(VMFrame* frame);
// Throws a script "ReferenceError" object carrying the message.
void ThrowReferenceError(const char* message);

// The static struct of a code entry (its "[[Method]]" object), made on first use.
ZqObjectBase* Code_GetStaticStruct(CCode* code);

// The real stack address of the arguments of the built-in being called.
extern uint8_t* g_pBuiltinArgSlots;
