#pragma once
// The interpreter's execution engine: frames (one per native entry), call records on the value
// stack (script calls never recurse natively), built-in and script calls, and the returns.

#include "core/Game_Data.h"
#include "vm/Language_Exceptions.h"
#include "vm/RValue.h"
#include "vm/RefString.h"
#include "vm/VM_Handlers.h"
#include "vm/VM_Stack_Pool.h"
#include "vm/VM_Strings.h"

#include <cstdint>
#include <cstring>
#include <string>

class CCode;
class CInstance;
class CScript;
class ZqObjectBase;
struct TryRecord;

constexpr uint32_t VM_CALL_RECORD_MARKER = 0xaabbccddu;
// The marker of a record whose call was entered the common way (a caller running code, a callee
// that switched no prototype): its return need not test either again. It differs from the other
// marker in the lowest bit alone, so one comparison accepts both.
constexpr uint32_t VM_CALL_RECORD_MARKER_PLAIN = VM_CALL_RECORD_MARKER & ~1u;
constexpr int32_t VM_STACK_GROWTH = 16384;
// Zero bytes between a call record and the stack above it: a handler that pops too much reads
// zeros (numbers) there, never the record.
constexpr int32_t VM_STACK_GUARD = 64;
// Room kept below the stack pointer between instructions.
constexpr int32_t VM_STACK_MARGIN = 1024;

// One script call's saved caller state. It sits directly below the call's arguments; frames
// address it by its distance from the end of their stack chunk so that a grown (moved) chunk
// keeps it valid. Pointer fields are native width, and the record is a multiple of 16 bytes so
// that the arguments above it stay aligned. What the caller's code entry gives (its block, line
// table, source and name) is not copied here: readers take it from `code`, and every call is
// cheaper for the bytes it does not write. The caller's position is kept both as a byte offset
// (for the call-stack text) and as an instruction index (so a return needs no offset lookup).
struct VMCallRecord {
    uint32_t marker;
    int32_t callerRecord;  // distance from the chunk end, -1 for none
    int32_t callerArgs;    // distance from the chunk end
    int32_t callerTop;     // distance from the chunk end of the caller's stack past the call group
    // The caller's state, in the order the frame holds it: a call and a return copy it whole.
    ZqObjectBase* self;
    ZqObjectBase* other;
    CCode* code;           // null in the bottom record
    ZqObjectBase* locals;
    int32_t pc;
    int32_t index;         // the caller's instruction index at pc
    int32_t argCount;
    int16_t localsGiven;
    int16_t state;
    TryRecord* tryList;
    ZqObjectBase* savedPrototype;  // written only for a callee flagged to set its self's prototype
};
static_assert(sizeof(VMCallRecord) % 16 == 0, "arguments above a record stay 16-byte aligned");

// The interpreter's state for one native entry. The running block's tables are read through
// `block`: the dispatch loop keeps them in locals and reloads them only when the call record
// changes (a call, a return, a grown stack) or an unwind resumes, since every block change comes
// with a record change.
struct VMFrame {
    VMFrame* inner;
    VMFrame* outer;
    uint8_t* chunkBase;
    // What a call saves in its record, from self to state, in the record's order.
    ZqObjectBase* self;
    ZqObjectBase* other;
    CCode* code;
    ZqObjectBase* locals;
    int32_t pc;
    int32_t instructionIndex;
    int32_t argCount;
    int16_t localsGiven;
    int16_t state;         // 0, or VM_STATE_ABORTED
    int32_t chunkSize;
    RValue* args;
    VMCallRecord* callRecord;
    VMBuffer* block;
    // The block's bytes, size and offset map, for the handlers and the jumps.
    const uint8_t* codeBytes;
    const int32_t* offsetMap;
    int32_t codeLength;
    int32_t callDepth;
    int32_t currentInstruction;
    // While the running call calls a built-in (the instruction at currentInstruction): its stack
    // past the call's values, as a distance from the chunk end; 0 otherwise. An error that leaves
    // the built-in finds there what the call keeps below its arguments.
    int32_t builtinCallTop;
};

// The running code's name, line table and source, from its code entry (a call sets only `code`,
// so these are not kept in the frame). Null when the frame runs no code.
const char* VM_FrameName(const VMFrame* frame);
VMBuffer* VM_FrameLineInfo(const VMFrame* frame);
const char* VM_FrameSource(const VMFrame* frame);

extern VMFrame* g_pCurrentVMFrame;
extern int32_t g_ArgCount;
extern RValue* g_pArgs;
extern int64_t& g_CurrentOwnerToken;
extern bool g_VMTrace;
// Branch instructions executed; every 4096th pumps the window messages.
extern uint32_t g_BranchCounter;

// Ends the frame's run with the error of a branch to an offset that starts no instruction.
void VM_BadJump(VMFrame* frame, int32_t target);
// Jumps the frame to a byte offset of its block (its end stops the run). Inline: every taken
// branch runs it.
inline void VM_Jump(VMFrame* frame, int32_t target)
{
    const int32_t length = frame->codeLength;
    if (uint32_t(target) >= uint32_t(length) || (target & 3) != 0) [[unlikely]] {
        if (target == length && (target & 3) == 0) {
            frame->pc = target;
            frame->instructionIndex = 0;
            return;
        }
        VM_BadJump(frame, target);
        return;
    }
    const int32_t index = frame->offsetMap[target / 4];
    if (index < 0) [[unlikely]] {
        VM_BadJump(frame, target);
        return;
    }
    frame->pc = target;
    frame->instructionIndex = index;
}

// Ends the frame's run after the running instruction (the loop stops at the end of the block).
inline void VM_StopRun(VMFrame* frame) { frame->pc = frame->codeLength; }

// A locals object of slotCount slots, its locals placed by the layout (Locals_Layout.h).
ZqObjectBase* CreateLocalsObject(int32_t slotCount, int32_t layout = 0);
// The locals object of a call of code: its block's layout and slots.
ZqObjectBase* CreateLocalsObjectFor(const CCode* code);
// The running code's locals object, made now (and released when the code returns) when the code
// has none yet: a store into a local always has somewhere to go.
ZqObjectBase* VM_LocalsForStore(VMFrame* frame);
// Releases a locals object the interpreter made, at once (locals never wait for the collector).
void ReleaseLocalsObject(ZqObjectBase* locals);

// Calls a callable value (method value, or a function index) from native code.
RValue* CallMethodValue(ZqObjectBase* self, ZqObjectBase* other, RValue* result, int32_t argc, RValue* method,
                        RValue** args);

// A typed slot of a value stack into a value; returns the address after the slot.
uint8_t* VM_LoadStackValue(RValue* out, int type, uint8_t* slot);
// Bytes a value of a type code takes on the stack.
inline int VM_StackWidth(int type)
{
    static constexpr int8_t kWidth[16] = {8, 4, 4, 8, 4, 16, 4, 4, 0, 0, 0, 0, 0, 0, 0, 0};
    return kWidth[type & 15];
}
// Bytes of the operand after a word with bit 30 set, by its first type.
inline uint32_t VM_FastInstructionLength(uint32_t word)
{
    static constexpr uint8_t kOperand[16] = {8, 4, 4, 8, 4, 4, 4, 4, 0, 0, 0, 0, 0, 0, 0, 0};
    return 4u + ((word & 0x40000000u) ? kOperand[(word >> 16) & 15] : 0u);
}
// Whether a value of a kind word holds something its release must give back: a string, array or
// object reference, or a pointer that may own its pointee. Always inlined: the dispatch loop's
// returns test it, where a call would cost more than the test.
[[gnu::always_inline]] inline bool VM_HoldsRelease(uint32_t kindWord)
{
    const uint32_t kind = kindWord & KIND_MASK;
    return kind < 32 && ((0x4eu >> kind) & 1u) != 0;
}
// Releases what a value holds; values without a reference cost one test.
inline void VM_FreeValue(RValue* v)
{
    if (VM_HoldsRelease(v->kind))
        RValue_Free(v);
}

// Stack slots can be 4-byte aligned only, so they are read and written as bytes.
template <class T> inline T Slot_Load(const uint8_t* p)
{
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
template <class T> inline void Slot_Store(uint8_t* p, const T& v) { std::memcpy(p, &v, sizeof v); }

// The record of game data text index that push.s pushes (a new reference): one record per index,
// shared by every push; an index outside the table gives an empty text. A record serves while the
// string table is the one it was made under. Inline: a loop that stores a constant text pays one
// reference, not a call.
struct VMConstantString {
    RefString* string = nullptr;
    uint32_t generation = 0;
};
// The records made so far, by index, and their count (see VM_ConstantString).
extern const VMConstantString* g_pConstantStrings;
extern uint32_t g_ConstantStringCount;
// Makes (or makes again, under a new string table) the record of index: VM_ConstantString's way
// when the record it has does not serve.
RefString* VM_MakeConstantString(uint32_t index);
inline RefString* VM_ConstantString(uint32_t index)
{
    if (index < g_ConstantStringCount) [[likely]] {
        const VMConstantString& entry = g_pConstantStrings[index];
        if (entry.generation == GameData_StringGeneration() && entry.string && entry.string->m_pString) [[likely]] {
            RefString_AddRef(entry.string);
            return entry.string;
        }
    }
    return VM_MakeConstantString(index);
}
// String slots hold a 32-bit handle into the table of live runtime strings; handle 0 is none.
// Every handle owns one reference of its string.
uint32_t StackString_Add(RefString* s);
// The string of a live handle, or null (an unknown handle names no string).
RefString* StackString_Get(uint32_t handle);
// Takes the reference out of the table and frees the handle.
RefString* StackString_Take(uint32_t handle);
void StackString_Release(uint32_t handle);
int32_t StackString_LiveCount();
void StackString_ReleaseAll();
// Releases the two operands of a binary instruction that failed and left them on the stack
// (the run then ends or resumes at a handler below them); the slots are left empty.
void VM_DropOperands(uint32_t word, uint8_t* sp);
// The same for the one operand of a unary instruction.
void VM_DropOperand(uint32_t word, uint8_t* sp);
// The same for n variable slots at sp (the arguments of a call that failed).
void VM_DropVariables(uint8_t* sp, int32_t n);
// An error leaves the frame's running call in the middle of the instruction at callOffset: the
// values the call has below those the instruction takes are released, or those pushed since
// keepDownTo (the stack point of a try that takes over) when it is given. For a call instruction
// callTop gives where the call's own values end, as a distance from the chunk end, and nothing is
// released unless the code's own walk accounts for every byte from the call's bottom to it; 0
// when the instruction is not known to be in a call.
void VM_DropValuesUnderCall(VMFrame* frame, int32_t callOffset, int32_t callTop, const uint8_t* keepDownTo);
// The offset of the instruction that ends where the running code goes on (frame->pc): the call a
// caller is in the middle of. -1 when there is none.
int32_t VM_InstructionBeforePc(const VMFrame* frame);

// The text of a value as scripts print it.
std::string VM_ValueText(const RValue* v);
uint8_t* VM_ChunkEnd(const VMFrame* frame);

// Calls f with the frame's call records from the running one outward, at most call-depth of them.
// Reads only, so a crash report may walk them too.
template <class F> void VM_ForEachCallRecord(VMFrame* frame, F&& f)
{
    VMCallRecord* record = frame->callRecord;
    uint8_t* end = VM_ChunkEnd(frame);
    for (int32_t taken = 0; record && record->code && taken < frame->callDepth; ++taken) {
        f(record);
        record = record->callerRecord < 0 ? nullptr : reinterpret_cast<VMCallRecord*>(end - record->callerRecord);
    }
}
// Moves the frame's stack to a larger chunk when fewer than need bytes lie below sp.
uint8_t* VM_GrowStack(VMFrame* frame, uint8_t* sp, int32_t need);
// Runs a code entry as an in-VM call (a method's code, which may have no script).
uint8_t* VM_CallCode(CCode* code, int32_t argc, uint8_t* sp, VMFrame* frame, ZqObjectBase* locals, bool localsGiven);
// Gives the code just entered the self it runs with, moving a constructor's prototype switch to it.
void VM_SetCalleeSelf(VMFrame* frame, ZqObjectBase* self);

// The kinds the integer instructions read as an int32: an instance reference (what `id` and the
// creation built-ins give) is its id, so ids take part in arithmetic, comparisons and bit
// operations like any other int32.
inline bool VM_KindIsInt32(uint32_t kind) { return kind == VALUE_INT32 || kind == VALUE_REF; }

// A number held by a stack slot of a declared type, for the fast paths of the arithmetic and
// comparison instructions: false when the slot holds anything but a real or an int32.
inline bool VM_FastNumber(int type, const uint8_t* p, double& out)
{
    if (type == 5) {
        const uint32_t kind = Slot_Load<uint32_t>(p + 12) & KIND_MASK;
        if (kind == 0) {
            out = Slot_Load<double>(p);
            return true;
        }
        if (kind == 7) {
            out = Slot_Load<int32_t>(p);
            return true;
        }
        return false;
    }
    if (type == 0) {
        out = Slot_Load<double>(p);
        return true;
    }
    if (type == 2) {
        out = Slot_Load<int32_t>(p);
        return true;
    }
    return false;
}

// A comparison kind (1 <, 2 <=, 3 ==, 4 !=, 5 >=, 6 >) applied to the difference of two numbers,
// equal within eps; false for a NaN difference.
inline bool VM_EpsilonCompare(int kind, double d, double eps)
{
    if (d != d)
        return false;
    switch (kind) {
    case 1: return d < -eps;
    case 2: return d <= eps;
    case 3: return d >= -eps && d <= eps;
    case 4: return d < -eps || d > eps;
    case 5: return d >= -eps;
    case 6: return d > eps;
    default: return false;
    }
}

// A number or a text stored into an element of the array a variable cell holds, where the running
// code may write the array in place: what the general element store does in that case, without
// its owner bookkeeping for references. The element takes the value over from the caller (a value
// popped off the stack: its reference moves, no copy is made and none is released); texts are not
// collector objects, so storing one needs none of the owner bookkeeping either. False (nothing
// done) when the general store is needed.
bool VM_MoveIntoElement(RValue* cell, int32_t index, const RValue& value);

// The remainder of the mod instruction for two reals (b not near zero).
double VM_Remainder(double a, double b);

// Ends a frame after the running instruction: its script calls are returned from (their locals,
// try records and arguments released) and the run gives no result.
void VM_AbortFrame(VMFrame* frame);
constexpr int32_t VM_STATE_ABORTED = -0x7fff;

// Runs the step of an instruction. A step that fails (it throws, or it returns sp having started a
// script throw or ended the frame) leaves its operands on the stack: drop gives them back.
template <class Step, class Drop> inline uint8_t* VM_StepOrDrop(uint8_t* sp, VMFrame* frame, Step step, Drop drop)
{
    uint8_t* next;
    try {
        next = step();
    } catch (...) {
        drop();
        throw;
    }
    if (next == sp && (g_UnwindPending || frame->state == VM_STATE_ABORTED)) [[unlikely]]
        drop();
    return next;
}

template <class Step> inline uint8_t* VM_BinaryOrDrop(uint32_t word, uint8_t* sp, VMFrame* frame, Step step)
{
    return VM_StepOrDrop(sp, frame, step, [&] { VM_DropOperands(word, sp); });
}

template <class Step> inline uint8_t* VM_UnaryOrDrop(uint32_t word, uint8_t* sp, VMFrame* frame, Step step)
{
    return VM_StepOrDrop(sp, frame, step, [&] { VM_DropOperand(word, sp); });
}

// The highest stack pointer the running call may have: its empty stack.
inline uint8_t* VM_StackTop(const VMFrame* frame)
{
    return reinterpret_cast<uint8_t*>(frame->callRecord) - VM_STACK_GUARD;
}
// Whether n bytes can be popped from sp by the running call.
inline bool VM_CanPop(const VMFrame* frame, const uint8_t* sp, int64_t n)
{
    return n >= 0 && n <= VM_StackTop(frame) - sp;
}

void VM_Init();
