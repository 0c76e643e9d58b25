#include "vm/VM_Exec.h"

#include "core/Memory_Bucket.h"
#include "core/Memory_Manager.h"
#include "core/CommandLine_Switches.h"
#include "core/Console.h"
#include "core/Timing.h"
#include "core/Message_Box.h"
#include "vm/Breakpoints.h"
#include "vm/Builtin_Args.h"
#include "vm/CScriptRef.h"
#include "vm/Code_Entry.h"
#include "vm/Profiler.h"
#include "vm/Code_Function.h"
#include "vm/GC_Object.h"
#include "vm/Language_Exceptions.h"
#include "vm/RefString.h"
#include "vm/Remote_Debugger.h"
#include "vm/RefDynamicArrayOfRValue.h"
#include "vm/RuntimeError.h"
#include "vm/Script_Main.h"
#include "vm/Value_Convert.h"
#include "vm/Method_Call.h"
#include "vm/VM_StackGuard.h"
#include "vm/VM_Fused.h"
#include "vm/VM_Fused_Inline.h"
#include "vm/VM_Handlers.h"
#include "vm/VM_Plain_Ops.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cmath>
#include <emmintrin.h>
#include <limits>
#include <vector>

VMFrame* g_pCurrentVMFrame = nullptr;
int32_t g_ArgCount = 0;
RValue* g_pArgs = nullptr;
// Arrays are stamped with the running code's token: one variable serves both names.
int64_t& g_CurrentOwnerToken = g_CurrentArrayOwner;
uint32_t g_BranchCounter = 0;
uint8_t* g_pBuiltinArgSlots = nullptr;

namespace {

// Value stacks grow in 16 KB steps up to this size; a runaway recursion stops here with an error
// long before the machine runs out of memory.
constexpr int32_t kMaxStackBytes = 64 * 1024 * 1024;
// Native re-entries (built-ins and native callbacks that run script code again) nest at most this
// deep: far below what the native stack can hold.
constexpr int32_t kMaxNativeDepth = 256;

CBucket<32768, 1048576, 0> s_stackPool;
bool s_stackPoolReady = false;
int32_t s_nativeDepth = 0;

uint8_t* TakeChunk(int32_t size)
{
    if (!s_stackPoolReady) {
        s_stackPool.Init();
        s_stackPoolReady = true;
    }
    if (size_t(size) == VM_STACK_CHUNK_SIZE)
        if (void* cell = s_stackPool.Alloc(false))
            return static_cast<uint8_t*>(cell);
    return static_cast<uint8_t*>(MM_ALLOC_ALIGNED(size_t(size), 16, true));
}

void GiveChunk(uint8_t* chunk)
{
    if (!s_stackPool.FreeCell(chunk))
        MM_FREE(chunk);
}

inline uint8_t* ChunkEnd(const VMFrame* frame) { return frame->chunkBase + frame->chunkSize; }
inline int32_t EndDistance(const VMFrame* frame, const void* p)
{
    return int32_t(ChunkEnd(frame) - static_cast<const uint8_t*>(p));
}

// A call saves the frame's fields from self to state in its record, which lays them out alike,
// and a return copies them back: one block copy each way.
constexpr size_t kSavedFrom = offsetof(VMFrame, self);
constexpr size_t kSavedFromRecord = offsetof(VMCallRecord, self);
constexpr size_t kSavedBytes = offsetof(VMFrame, state) + sizeof(VMFrame::state) - kSavedFrom;
static_assert(sizeof(VMCallRecord) == 80, "a call record takes five 16-byte slots");
#define VM_SAVED_ALIKE(frameField, recordField) \
    static_assert(offsetof(VMFrame, frameField) - kSavedFrom == offsetof(VMCallRecord, recordField) - kSavedFromRecord)
VM_SAVED_ALIKE(self, self);
VM_SAVED_ALIKE(other, other);
VM_SAVED_ALIKE(code, code);
VM_SAVED_ALIKE(locals, locals);
VM_SAVED_ALIKE(pc, pc);
VM_SAVED_ALIKE(instructionIndex, index);
VM_SAVED_ALIKE(argCount, argCount);
VM_SAVED_ALIKE(localsGiven, localsGiven);
VM_SAVED_ALIKE(state, state);
#undef VM_SAVED_ALIKE

// The caller's position is given rather than read from the frame: the dispatch loop has it in
// registers when it calls, and a wide read over the fields it would have stored just before
// cannot take them from the store queue and waits for them to reach the cache. The counts
// (argCount, localsGiven, state) are read as one: the common entry writes them as one.
inline void SaveCallerState(VMCallRecord* record, const VMFrame* frame, int32_t pc, int32_t index)
{
    constexpr size_t kPointers = offsetof(VMFrame, pc) - kSavedFrom;
    constexpr size_t kCounts = kSavedBytes - kPointers - 8;
    static_assert(offsetof(VMFrame, argCount) == offsetof(VMFrame, pc) + 8 && kCounts == 8);
    uint8_t* const to = reinterpret_cast<uint8_t*>(record) + kSavedFromRecord;
    const uint8_t* const from = reinterpret_cast<const uint8_t*>(frame) + kSavedFrom;
    std::memcpy(to, from, kPointers);
    // The position and the counts go as one 16-byte store, the width the return reads them in: a
    // call that returns soon after (a leaf) finds them still queued, and a queued store serves
    // only a read it covers whole.
    int64_t counts;
    std::memcpy(&counts, from + kPointers + 8, kCounts);
    const int64_t position = int64_t(uint64_t(uint32_t(pc)) | uint64_t(uint32_t(index)) << 32);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + kPointers), _mm_set_epi64x(counts, position));
}

inline void RestoreCallerState(VMFrame* frame, const VMCallRecord* record)
{
    std::memcpy(reinterpret_cast<uint8_t*>(frame) + kSavedFrom, reinterpret_cast<const uint8_t*>(record) + kSavedFromRecord,
                kSavedBytes);
}

[[gnu::noinline, noreturn]] void RecordDamaged()
{
    // A damaged record means the interpreter itself went wrong; nothing can be trusted after it.
    g_pErrorConsole->Output("VM call record damaged\n");
    std::abort();
}

inline void CheckRecord(const VMCallRecord* record)
{
    if ((record->marker | 1u) != VM_CALL_RECORD_MARKER) [[unlikely]]
        RecordDamaged();
}

// Gives the frame the tables of a block already predecoded.
inline void ShowBlock(VMFrame* frame, VMBuffer* block)
{
    frame->block = block;
    frame->codeBytes = block->m_pCode;
    frame->offsetMap = block->m_pOffsetMap;
    frame->codeLength = block->m_size;
}

inline void SelectBlock(VMFrame* frame, VMBuffer* block)
{
    if (!block->m_pHandlers) [[unlikely]] {
        // The tables are decoded from the clean code, never from a breakpoint's break word.
        const BreakpointsLifted clean;
        block->Predecode();
    }
    ShowBlock(frame, block);
}

// A call or return within one block (recursion, a script calling itself) finds the frame's block
// tables already in place: a block's tables never change once it is predecoded.
inline void SwitchBlock(VMFrame* frame, VMBuffer* block)
{
    if (block != frame->block)
        SelectBlock(frame, block);
}

// Values without a reference are left as they are: nothing reads a released argument again.
inline void ReleaseArgs(RValue* args, int32_t count)
{
    for (int32_t i = 0; i < count; ++i) {
        if (VM_HoldsRelease(args[i].kind)) [[unlikely]] {
            RValue_Free(&args[i]);
            RValue_SetUndefined(&args[i]);
        }
    }
}

// The callee's stack starts below a zero-filled guard under its call record.
inline uint8_t* StackStart(VMCallRecord* record)
{
    uint8_t* start = reinterpret_cast<uint8_t*>(record) - VM_STACK_GUARD;
    std::memset(start, 0, VM_STACK_GUARD);
    return start;
}

// Grows the frame's chunk until at least need bytes lie below sp; returns the moved sp.
uint8_t* GrowStack(VMFrame* frame, uint8_t* sp, int32_t need)
{
    int32_t below = int32_t(sp - frame->chunkBase);
    if (below >= need)
        return sp;
    int32_t newSize = frame->chunkSize;
    while (below + (newSize - frame->chunkSize) < need)
        newSize += VM_STACK_GROWTH;
    if (newSize > kMaxStackBytes) {
        const char* name = VM_FrameName(frame);
        RuntimeError("Stack overflow detected - %s", name ? name : "<unknown>");
        return nullptr;
    }
    uint8_t* base = static_cast<uint8_t*>(MM_ALLOC_ALIGNED(size_t(newSize), 16, true));
    const ptrdiff_t shift = (base + newSize) - ChunkEnd(frame);
    std::memcpy(base + (newSize - frame->chunkSize), frame->chunkBase, size_t(frame->chunkSize));
    GiveChunk(frame->chunkBase);
    frame->chunkBase = base;
    frame->chunkSize = newSize;
    frame->callRecord = reinterpret_cast<VMCallRecord*>(reinterpret_cast<uint8_t*>(frame->callRecord) + shift);
    frame->args = reinterpret_cast<RValue*>(reinterpret_cast<uint8_t*>(frame->args) + shift);
    g_pArgs = frame->args;
    return sp + shift;
}

[[gnu::noinline]] void FreeTryRecords(VMCallRecord* record)
{
    while (TryRecord* t = record->tryList) {
        record->tryList = t->next;
        delete t;
    }
}

// Moves a call's arguments down to a 16-byte boundary and pads them with undefined up to count;
// returns where they start now.
[[gnu::noinline]] uint8_t* PlaceArguments(uint8_t* sp, int32_t argc, int32_t count)
{
    uint8_t* args = reinterpret_cast<uint8_t*>(reinterpret_cast<uintptr_t>(sp) & ~uintptr_t(15)) - 16 * (count - argc);
    if (args != sp)
        std::memmove(args, sp, size_t(16) * size_t(argc));
    RValue* argValues = reinterpret_cast<RValue*>(args);
    for (int32_t i = argc; i < count; ++i)
        RValue_SetUndefined(&argValues[i]);
    return args;
}

[[gnu::noinline]] void TraceCall(const char* name)
{
    g_pDebugConsole->Printf("script call = %s\n", name ? name : "");
}

// A constructor's entry gives its static struct to the self it runs with; the return restores
// the self's own prototype, so the record always gets a value for such a callee.
[[gnu::noinline]] void SwitchPrototype(VMFrame* frame, VMCallRecord* record, CCode* code)
{
    record->savedPrototype = frame->self ? frame->self->m_prototype : nullptr;
    if (frame->self)
        frame->self->m_prototype = Code_GetStaticStruct(code);
}

// Writes the call record (with its marker) below a call's arguments, saving the caller's state in it.
[[gnu::always_inline]] inline VMCallRecord* PushRecord(const VMFrame* frame, uint8_t* args, uint8_t* end, const uint8_t* callerTop,
                                                      int32_t pc, int32_t index, uint32_t marker = VM_CALL_RECORD_MARKER)
{
    VMCallRecord* record = reinterpret_cast<VMCallRecord*>(args) - 1;
    const VMCallRecord* callerRecord = frame->callRecord;
    record->marker = marker;
    // A running frame always has a record: its bottom one, which alone has no caller.
    record->callerRecord = int32_t(end - reinterpret_cast<const uint8_t*>(callerRecord));
    record->callerArgs = int32_t(end - reinterpret_cast<uint8_t*>(frame->args));
    record->callerTop = int32_t(end - callerTop);
    SaveCallerState(record, frame, pc, index);
    record->tryList = nullptr;
    return record;
}

// Runs code for one call record in the frame: pushes the record and switches the frame to it.
// Inlined into its callers: a script call is the interpreter's hottest path after dispatch. What
// few calls need (room to grow the stack, aligning or padding the arguments, tracing, the
// prototype switch, a locals object) is kept out of line.
[[gnu::always_inline]] inline uint8_t* EnterCode(CCode* code, const char* name, int32_t argc, uint8_t* sp,
                                                VMFrame* frame, ZqObjectBase* locals, bool localsGiven)
{
    const int32_t declared = code->m_arguments;
    const int32_t count = std::max(argc, declared);
    const int32_t need = int32_t(sizeof(VMCallRecord)) + 16 * (count - argc) + 16 + VM_STACK_GUARD + 1024;
    if (sp - frame->chunkBase < need) [[unlikely]] {
        sp = GrowStack(frame, sp, need);
        if (!sp)
            return nullptr;
    }
    uint8_t* const end = ChunkEnd(frame);
    uint8_t* callerTop = sp + 16 * argc;
    uint8_t* args = sp;
    if (((reinterpret_cast<uintptr_t>(sp) & 15) | uintptr_t(count - argc)) != 0) [[unlikely]]
        args = PlaceArguments(sp, argc, count);
    RValue* argValues = reinterpret_cast<RValue*>(args);

    VMCallRecord* record = PushRecord(frame, args, end, callerTop, frame->pc, frame->instructionIndex);

    if (g_VMTrace) [[unlikely]]
        TraceCall(name);

    frame->code = code;
    frame->state = 0;
    frame->callRecord = record;
    frame->args = argValues;
    frame->argCount = count;
    const uint32_t flags = code->m_codeFlags;
    if (flags & 0x80000000u) [[unlikely]]
        SwitchPrototype(frame, record, code);
    SwitchBlock(frame, code->m_pCode);
    ++frame->callDepth;
    // Most code starts at the top of its block, where an instruction always starts.
    if (code->m_startOffset == 0 && frame->codeLength >= 4) {
        frame->pc = 0;
        frame->instructionIndex = 0;
    } else {
        VM_Jump(frame, code->m_startOffset);
    }
    g_ArgCount = count;
    g_pArgs = argValues;
    g_CurrentOwnerToken = int64_t(reinterpret_cast<intptr_t>(frame->self));
    if (flags & 0x4) {
        frame->locals = nullptr;
        frame->localsGiven = 1;
    } else if (locals) {
        frame->locals = locals;
        frame->localsGiven = localsGiven ? 1 : 0;
    } else if (!code->m_pCode->m_localsAtEntry) {
        // Code without local variables gets no locals object until it stores one (a store into a
        // local it does not declare, VM_LocalsForStore).
        frame->locals = nullptr;
        frame->localsGiven = 1;
    } else {
        frame->locals = CreateLocalsObjectFor(code);
        frame->localsGiven = 0;
    }
    return StackStart(record);
}


// Finishes an unwinding frame whose records the unwinder did not pop: their locals objects,
// try records and arguments are released so that nothing of the frame is left behind.
void DropCallRecords(VMFrame* frame)
{
    while (frame->callDepth > 0)
        VM::ReturnFromFrame(nullptr, frame);
    if (frame->callRecord)
        FreeTryRecords(frame->callRecord);
}

} // namespace

void VM_BadJump(VMFrame* frame, int32_t target)
{
    VM_StopRun(frame);
    FatalError(frame, "Branch to offset %d, which starts no instruction", target);
}

ZqObjectBase* CreateLocalsObject(int32_t slotCount, int32_t layout)
{
    ZqObjectBase* locals = AllocObject(std::max(slotCount, 0), int32_t(VALUE_UNSET), OBJECT_KIND_STRUCT, true);
    locals->m_class = "Locals";
    locals->m_localsLayout = layout;
    return locals;
}

ZqObjectBase* CreateLocalsObjectFor(const CCode* code)
{
    if (const VMBuffer* block = code->m_pCode)
        return CreateLocalsObject(block->m_localsSlots, block->m_localsLayout);
    return CreateLocalsObject(code->m_locals);
}

ZqObjectBase* VM_LocalsForStore(VMFrame* frame)
{
    if (!frame->locals) [[unlikely]] {
        frame->locals = frame->code ? CreateLocalsObjectFor(frame->code) : CreateLocalsObject(0);
        frame->localsGiven = 0;
    }
    return frame->locals;
}

void ReleaseLocalsObject(ZqObjectBase* locals)
{
    if (!locals)
        return;
    // Freeing takes it out of the remembered sets.
    GC_FreeObject(locals, false);
}

namespace {

// A call of a script with nothing to run: the result takes the place of the arguments, as for
// every other call.
[[gnu::noinline]] uint8_t* CallEmptyScript(int32_t argc, uint8_t* sp)
{
    for (int32_t i = 0; i < argc; ++i) {
        RValue a = Slot_Load<RValue>(sp + 16 * i);
        RValue_Free(&a);
    }
    sp += 16 * argc - 16;
    RValue undefinedValue;
    RValue_SetUndefined(&undefinedValue);
    Slot_Store(sp, undefinedValue);
    return sp;
}

[[gnu::noinline]] uint8_t* CallFailed(VMFrame* frame, uint8_t* sp, const char* message)
{
    FatalError(frame, "%s", message);
    return sp;
}

// The common script call: the callee's arguments lie 16-byte aligned exactly as it declares them,
// it needs no locals object, no prototype switch and no arguments object, it starts at the top of
// a predecoded block, and the stack has room for it. Such a call needs none of EnterCode's
// out-of-line steps, so it runs here without them (and without the registers they would need
// saved); null when the call is of another kind, which then takes the general way.
//
// The script's code when a call with argc arguments can enter it the common way as far as the
// code itself goes (none of which changes while the code stays loaded); null otherwise.
[[gnu::always_inline]] inline CCode* PlainCallee(const CScript* script, int32_t argc)
{
    if (!script) [[unlikely]]
        return nullptr;
    CCode* const code = script->m_pCode;
    if (!code) [[unlikely]]
        return nullptr;
    const VMBuffer* const block = code->m_pCode;
    if (!block) [[unlikely]]
        return nullptr;
    const uint32_t flags = code->m_codeFlags;
    if (argc != code->m_arguments || argc < 0 || (flags & 0x80000001u) != 0 ||
        ((flags & 0x4) == 0 && block->m_localsAtEntry) || code->m_startOffset != 0 || !block->m_pHandlers ||
        block->m_size < 4) [[unlikely]]
        return nullptr;
    return code;
}

// The frame's counts as one store (see SaveCallerState).
[[gnu::always_inline]] inline void SetCounts(VMFrame* frame, int32_t argCount, int16_t localsGiven, int16_t state)
{
    static_assert(offsetof(VMFrame, localsGiven) == offsetof(VMFrame, argCount) + 4 &&
                  offsetof(VMFrame, state) == offsetof(VMFrame, argCount) + 6);
    const uint64_t counts = uint64_t(uint32_t(argCount)) | uint64_t(uint16_t(localsGiven)) << 32 |
                            uint64_t(uint16_t(state)) << 48;
    std::memcpy(reinterpret_cast<uint8_t*>(frame) + offsetof(VMFrame, argCount), &counts, sizeof counts);
}

// Enters a plain callee (its code and block) when the call's arguments and the stack allow the
// common way; null, having changed nothing, when they do not. The last pushed of the arguments
// are known to lie on the running call's stack (the caller has just put them there). The caller
// goes on at pc, instruction index, when the call returns. The dispatch loop (InLoop) keeps the
// callee's position itself and shows the callee's block where it loads that block's tables, so
// neither is done here for it.
template <bool InLoop = false>
[[gnu::always_inline]] inline uint8_t* EnterKnown(CCode* code, VMBuffer* block, int32_t argc, uint8_t* sp, VMFrame* frame,
                                                    int32_t pc, int32_t index, int32_t pushed = 0)
{
    if ((reinterpret_cast<uintptr_t>(sp) & 15) != 0 || g_VMTrace) [[unlikely]]
        return nullptr;
    constexpr int32_t need = int32_t(sizeof(VMCallRecord)) + 16 + VM_STACK_GUARD + 1024;
    if (sp - frame->chunkBase < need || (argc > pushed && !VM_CanPop(frame, sp, 16 * int64_t(argc)))) [[unlikely]]
        return nullptr;

    uint8_t* const end = ChunkEnd(frame);
    RValue* const argValues = reinterpret_cast<RValue*>(sp);
    VMCallRecord* const record = PushRecord(frame, sp, end, sp + 16 * argc, pc, index, VM_CALL_RECORD_MARKER_PLAIN);
    // The code and its absent locals object as one 16-byte store: the callee's own calls save
    // the two with one 16-byte read, which a pair of 8-byte stores still queued could not serve.
    static_assert(offsetof(VMFrame, locals) == offsetof(VMFrame, code) + 8);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(reinterpret_cast<uint8_t*>(frame) + offsetof(VMFrame, code)),
                     _mm_cvtsi64_si128(int64_t(reinterpret_cast<intptr_t>(code))));
    frame->callRecord = record;
    frame->args = argValues;
    SetCounts(frame, argc, 1, 0);
    ++frame->callDepth;
    if (!InLoop) {
        if (block != frame->block)
            ShowBlock(frame, block);
        frame->pc = 0;
        frame->instructionIndex = 0;
    }
    g_ArgCount = argc;
    g_pArgs = argValues;
    g_CurrentOwnerToken = int64_t(reinterpret_cast<intptr_t>(frame->self));
    return StackStart(record);
}

[[gnu::always_inline]] inline uint8_t* EnterPlain(const CScript* script, int32_t argc, uint8_t* sp, VMFrame* frame)
{
    CCode* const code = PlainCallee(script, argc);
    return code ? EnterKnown(code, code->m_pCode, argc, sp, frame, frame->pc, frame->instructionIndex) : nullptr;
}

[[gnu::always_inline]] inline uint8_t* EnterScript(CScript* script, int32_t argc, uint8_t* sp, VMFrame* frame,
                                                     ZqObjectBase* locals)
{
    if (!script) [[unlikely]]
        return CallFailed(frame, sp, "call to non-existent script\n");
    if (!VM_CanPop(frame, sp, 16 * int64_t(argc))) [[unlikely]]
        return CallFailed(frame, sp, "Stack underflow - the code popped values it never pushed");
    CCode* code = script->m_pCode;
    if (!code || !code->m_pCode || code->m_pCode->m_size <= 0) [[unlikely]]
        return CallEmptyScript(argc, sp);
    uint8_t* next = EnterCode(code, script->m_pName, argc, sp, frame, locals, locals != nullptr);
    if (!next) [[unlikely]]
        return sp;
    if (code->m_codeFlags & 0x1) [[unlikely]]
        Arguments_AttachForScript(frame->locals, script, argc, frame->args);
    return next;
}

// Kept out of line so that the common call saves no registers for it.
[[gnu::noinline]] uint8_t* CallScriptGeneral(CScript* script, int32_t argc, uint8_t* sp, VMFrame* frame)
{
    return EnterScript(script, argc, sp, frame, nullptr);
}

} // namespace

uint8_t* VM::CallScript(CScript* script, int32_t argc, uint8_t* sp, VMFrame* frame, ZqObjectBase* locals)
{
    return EnterScript(script, argc, sp, frame, locals);
}

uint8_t* VM_CallCode(CCode* code, int32_t argc, uint8_t* sp, VMFrame* frame, ZqObjectBase* locals, bool localsGiven)
{
    if (!VM_CanPop(frame, sp, 16 * int64_t(argc))) {
        FatalError(frame, "Stack underflow - the code popped values it never pushed");
        return sp;
    }
    uint8_t* next = EnterCode(code, code->m_pName, argc, sp, frame, locals, localsGiven);
    return next ? next : sp;
}

void VM_SetCalleeSelf(VMFrame* frame, ZqObjectBase* self)
{
    VMCallRecord* record = frame->callRecord;
    if (frame->self != self && record && frame->code && (frame->code->m_codeFlags & 0x80000000u)) {
        // A constructor's entry gave the static struct to the self it found; callv picks its self
        // afterwards, so that self gets it back and the chosen self takes it over (and is the one
        // the return restores).
        if (frame->self)
            frame->self->m_prototype = record->savedPrototype;
        record->savedPrototype = self ? self->m_prototype : nullptr;
        if (self)
            self->m_prototype = Code_GetStaticStruct(frame->code);
    }
    frame->self = self;
}

namespace {

[[gnu::noinline]] void RestorePrototype(VMFrame* frame, const VMCallRecord* record)
{
    if (frame->self)
        frame->self->m_prototype = record->savedPrototype;
}

// Kept out of the return, which most calls leave without a locals object of their own.
[[gnu::noinline]] void ReleaseCalleeLocals(ZqObjectBase* locals) { ReleaseLocalsObject(locals); }

} // namespace

// The frame back at the caller of a record the frame has just left.
[[gnu::always_inline]] inline void PopRecord(VMFrame* frame, const VMCallRecord* record, CCode* callerCode, uint8_t* end)
{
    // Only the bottom record has no caller, and it has no code either.
    frame->callRecord = reinterpret_cast<VMCallRecord*>(end - record->callerRecord);
    RestoreCallerState(frame, record);
    SwitchBlock(frame, callerCode->m_pCode);
}

// The caller's arguments and stack again, once the callee's are released.
[[gnu::always_inline]] inline uint8_t* AfterReturn(VMFrame* frame, const VMCallRecord* record, uint8_t* end)
{
    RValue* args = reinterpret_cast<RValue*>(end - record->callerArgs);
    frame->args = args;
    g_pArgs = args;
    g_ArgCount = record->argCount;
    g_CurrentOwnerToken = int64_t(reinterpret_cast<intptr_t>(record->self));
    return end - record->callerTop;
}

// Pops the running call: the callee's arguments, locals and try records are released and the
// frame goes back to the caller. Returns the caller's stack past the call group.
[[gnu::always_inline]] inline uint8_t* LeaveCode(VMFrame* frame)
{
    VMCallRecord* record = frame->callRecord;
    CheckRecord(record);
    --frame->callDepth;
    CCode* callerCode = record->code;
    if (!callerCode) [[unlikely]]
        return reinterpret_cast<uint8_t*>(record + 1);
    if (frame->code->m_codeFlags & 0x80000000u) [[unlikely]]
        RestorePrototype(frame, record);
    RValue* const calleeArgs = frame->args;
    const int32_t calleeCount = frame->argCount;
    ZqObjectBase* const calleeLocals = frame->locals;
    const bool calleeLocalsGiven = frame->localsGiven != 0;

    // The frame is the caller's again before anything of the callee is released.
    uint8_t* const end = ChunkEnd(frame);
    PopRecord(frame, record, callerCode, end);
    if (!calleeLocalsGiven) [[unlikely]]
        ReleaseCalleeLocals(calleeLocals);
    if (record->tryList) [[unlikely]]
        FreeTryRecords(record);
    ReleaseArgs(calleeArgs, calleeCount);
    return AfterReturn(frame, record, end);
}

namespace {

// Whether none of a call's arguments holds a reference (most calls pass one or two numbers).
[[gnu::always_inline]] inline bool ArgsHoldNoReference(const RValue* args, int32_t count)
{
    if (count == 1) [[likely]]
        return !VM_HoldsRelease(args[0].kind);
    for (int32_t i = 0; i < count; ++i)
        if (VM_HoldsRelease(args[i].kind))
            return false;
    return true;
}

// Where a return made in place left the frame: the caller's record and block, as the return
// has just stored them into the frame.
struct CallerPlace {
    const VMCallRecord* record = nullptr;
    VMBuffer* block = nullptr;
};

// Whether the running call (of record) returns the common way: nothing of it needs releasing (no
// locals object, no try record, no argument holding a reference) and it switched no prototype.
// A record entered the common way has a caller running code and a callee without a prototype
// switch by its marker; any other record is tested for them.
[[gnu::always_inline]] inline bool ReturnsInPlace(const VMFrame* frame, const VMCallRecord* record)
{
    const uint32_t marker = record->marker;
    if (marker != VM_CALL_RECORD_MARKER_PLAIN) [[unlikely]] {
        if (marker != VM_CALL_RECORD_MARKER || !record->code || (frame->code->m_codeFlags & 0x80000000u) != 0)
            return false;
    }
    return frame->localsGiven != 0 && !record->tryList && ArgsHoldNoReference(frame->args, frame->argCount);
}

// The return of a call that returns in place (see ReturnsInPlace): the frame only goes back to the
// caller (place), without the out-of-line steps of LeaveCode. Returns the caller's stack past
// the call group. The dispatch loop (InLoop) shows the caller's block where it loads that block's
// tables, so that is not done here for it.
template <bool InLoop = false>
[[gnu::always_inline]] inline uint8_t* LeaveChecked(VMFrame* frame, VMCallRecord* record, CallerPlace& place)
{
    CCode* const callerCode = record->code;
    --frame->callDepth;
    uint8_t* const end = ChunkEnd(frame);
    // A caller's block ran before, so it is predecoded.
    VMCallRecord* const callerRecord = reinterpret_cast<VMCallRecord*>(end - record->callerRecord);
    frame->callRecord = callerRecord;
    RestoreCallerState(frame, record);
    VMBuffer* const block = callerCode->m_pCode;
    if (!InLoop && block != frame->block)
        ShowBlock(frame, block);
    place.record = callerRecord;
    place.block = block;
    return AfterReturn(frame, record, end);
}

// The return of the running call the common way when it returns in place; null, having changed
// nothing, otherwise.
[[gnu::always_inline]] inline uint8_t* LeavePlain(VMFrame* frame, CallerPlace& place)
{
    VMCallRecord* const record = frame->callRecord;
    return ReturnsInPlace(frame, record) ? LeaveChecked(frame, record, place) : nullptr;
}

[[gnu::noinline]] uint8_t* ReturnValueGeneral(VMFrame* frame, RValue value)
{
    uint8_t* sp = LeaveCode(frame) - 16;
    Slot_Store(sp, value);
    return sp;
}


using vm_fused::Num;

// The dispatch loop's in-place steps (see VMInlineKind). Each takes its way only where the
// step's handler would take its common way; otherwise it returns false or null having changed
// nothing, and the handler runs. None of them can raise an error or start an unwind.

// source, constant, comparison, conditional branch: moves pc and index past the step or to the
// branch's target.
template <vm_fused::Source L>
[[gnu::always_inline]] inline bool InlineCompareBranch(const VMFusedStep& f, const VMFrame* frame, int32_t& pc,
                                                       intptr_t& index)
{
    Num left{};
    if (!vm_fused::ReadSource<L>(f.left, frame, left))
        return false;
    const double d = left.d - f.right.value.d;
    const double size = std::fabs(d);
    // A finite difference means two finite operands; every 4096th branch pumps the messages,
    // which the handler does.
    if (!(size <= std::numeric_limits<double>::max()) || ((g_BranchCounter + 1) & 0xfff) == 0)
        return false;
    ++g_BranchCounter;
    // The tolerance is positive, so the difference is below, within or above it: the step's
    // mask holds whether the branch is taken in each case.
    const int where = size <= g_MathEpsilon ? 1 : d > 0 ? 2 : 0;
    if ((f.takenMask >> where) & 1) {
        pc = f.target;
        index = f.targetIndex;
    } else {
        pc = f.donePc;
        index += 1 + f.doneCount;
    }
    return true;
}

// The script call instruction at callPc of the block's bytes, the caller to go on at pc,
// instruction index: the common call is entered (the callee's stack is returned), any other
// gives null, having changed nothing. A call whose last argument a fused step made (step, else
// null) remembers its callee there. The callee's block is given in block; the loop shows it.
[[gnu::always_inline]] inline uint8_t* CallFrom(const VMFusedStep* step, const uint8_t* bytes, int32_t callPc, uint8_t* sp,
                                                VMFrame* frame, int32_t pc, int32_t index, VMBuffer*& block)
{
    // A fused step has just pushed the last argument.
    if (step && step->callGeneration == g_CodeGeneration) [[likely]] {
        block = step->callBlock;
        return EnterKnown<true>(step->callCode, step->callBlock, step->callArgc, sp, frame, pc, index, 1);
    }
    // The instruction is read only here: a remembered callee needs nothing of it.
    const uint8_t* const call = bytes + callPc;
    const int32_t argc = int32_t(Slot_Load<uint32_t>(call) & 0xffff);
    CCode* const code = PlainCallee(Script_Data(Slot_Load<int32_t>(call + 4) - FUNCTION_ID_SCRIPT_BASE), argc);
    if (!code)
        return nullptr;
    if (step) {
        step->callCode = code;
        step->callBlock = code->m_pCode;
        step->callArgc = uint16_t(argc);
        step->callGeneration = g_CodeGeneration;
    }
    block = code->m_pCode;
    return EnterKnown<true>(code, code->m_pCode, argc, sp, frame, pc, index, step ? 1 : 0);
}

// The same call the general way.
[[gnu::noinline]] uint8_t* CallGeneralAt(const uint8_t* call, uint8_t* sp, VMFrame* frame)
{
    const uint32_t word = Slot_Load<uint32_t>(call);
    return CallScriptGeneral(Script_Data(Slot_Load<int32_t>(call + 4) - FUNCTION_ID_SCRIPT_BASE), int32_t(word & 0xffff),
                             sp, frame);
}

// A plain value returned by the common return from the loop: sp becomes the caller's stack with
// the value on top. False, having changed nothing, where the handler runs: at the end of a
// frame's own code (its bottom record has no caller) and for any other return.
[[gnu::always_inline]] inline bool InlineReturn(VMFrame* frame, const RValue& value, uint8_t*& sp, CallerPlace& place)
{
    VMCallRecord* const record = frame->callRecord;
    if (!ReturnsInPlace(frame, record)) [[unlikely]]
        return false;
    sp = LeaveChecked<true>(frame, record, place) - 16;
    Slot_Store(sp, value);
    return true;
}

// push.v of an argument, ret.v
[[gnu::always_inline]] inline bool InlineArgReturn(const VMFusedStep& f, VMFrame* frame, uint8_t*& sp, CallerPlace& place)
{
    const int32_t k = f.left.argIndex;
    // A running frame always has its arguments' place (see vm_fused::ReadSource).
    if (uint32_t(k) >= uint32_t(g_ArgCount) || !vm_fused::ReturnsPlain(g_pArgs[k]))
        return false;
    return InlineReturn(frame, g_pArgs[k], sp, place);
}

// arithmetic, ret.v: both operands on the stack (whose top is top) as variables (the kinds give
// no other).
[[gnu::always_inline]] inline bool InlineArithReturn(const VMFusedStep& f, uint8_t*& sp, const uint8_t* top,
                                                     VMFrame* frame, CallerPlace& place)
{
    Num left{}, right{};
    RValue r;
    if (sp + 32 > top || !vm_fused::ReadStacked(VM_TYPE_VARIABLE, sp, right) ||
        !vm_fused::ReadStacked(VM_TYPE_VARIABLE, sp + 16, left) || !vm_fused::Compute(f.op, left, right, r))
        return false;
    return InlineReturn(frame, r, sp, place);
}

// Checks the stack pointer between instructions: code that pops more than it pushed meets the
// zero-filled guard below its call record and ends with an error before it reaches the record;
// code that pushes without bound gets a larger chunk.
[[gnu::noinline]] uint8_t* StackOutOfBounds(VMFrame* frame, uint8_t* sp)
{
    if (sp > VM_StackTop(frame)) {
        FatalError(frame, "Stack underflow - the code popped values it never pushed");
        VM_AbortFrame(frame);
        return nullptr;
    }
    return GrowStack(frame, sp, 4 * VM_STACK_MARGIN);
}

// The running block's tables, the call record, the stack bounds and the position, as the
// dispatch loop keeps them in registers.
struct LoopState {
    const VMBuffer* block;
    const uint8_t* code;
    const VMHandler* handlers;
    const int32_t* nextOffsets;
    uint8_t* kinds;
    const VMFusedStep* steps;
    const int32_t* offsetMap;
    int32_t length;
    const VMCallRecord* record;
    const uint8_t* top;
    const uint8_t* low;
    int32_t pc;
    // Pointer-wide: it indexes the block's tables at every step, which then need no widening.
    intptr_t index;

    [[gnu::always_inline]] void LoadBlock(const VMFrame* frame)
    {
        block = frame->block;
        code = block->m_pCode;
        handlers = block->m_pHandlers;
        nextOffsets = block->m_pNextOffset;
        kinds = block->m_pInline;
        steps = block->m_pFused;
        offsetMap = block->m_pOffsetMap;
        length = block->m_size;
    }
    // The position a handler left. Read as two separate loads: handlers store the two fields one
    // by one, and one wide load over two fresh narrow stores waits for them to reach the cache.
    [[gnu::always_inline]] void LoadPosition(const VMFrame* frame)
    {
        pc = frame->pc;
        asm("" : "+r"(pc));
        index = frame->instructionIndex;
    }
    // After a call or a return: the new record and the position it gives.
    [[gnu::always_inline]] void LoadRecord(const VMFrame* frame)
    {
        record = frame->callRecord;
        top = VM_StackTop(frame);
        LoadPosition(frame);
        if (frame->block != block) [[unlikely]]
            LoadBlock(frame);
    }
    // After a call entered in place: the callee (of block entered, which the frame is shown
    // here) starts at its first instruction with an empty stack (sp) under its new record. What
    // the call stored is known here, so none of it is read back from the frame.
    [[gnu::always_inline]] void EnteredCall(VMFrame* frame, uint8_t* sp, VMBuffer* entered)
    {
        record = reinterpret_cast<const VMCallRecord*>(sp + VM_STACK_GUARD);
        top = sp;
        pc = 0;
        index = 0;
        if (entered != block)
            SwitchTo(frame, entered);
    }
    // After a return made in place from the call of record left to the caller's place (whose
    // block the frame is shown here): the caller's position is the one the record kept, read
    // from the record rather than from the frame fields just copied from it.
    [[gnu::always_inline]] void Returned(VMFrame* frame, const VMCallRecord* left, const CallerPlace& place)
    {
        record = place.record;
        top = reinterpret_cast<const uint8_t*>(place.record) - VM_STACK_GUARD;
        pc = left->pc;
        index = left->index;
        if (place.block != block) [[unlikely]]
            SwitchTo(frame, place.block);
    }
    // The frame and the loop on another block, already predecoded (a callee the common way
    // enters, or a caller, ran before).
    [[gnu::always_inline]] void SwitchTo(VMFrame* frame, VMBuffer* other)
    {
        ShowBlock(frame, other);
        LoadBlock(frame);
    }
    [[gnu::always_inline]] void LoadAll(const VMFrame* frame)
    {
        LoadBlock(frame);
        LoadRecord(frame);
        low = frame->chunkBase + VM_STACK_MARGIN;
    }
};

// source, constant, arithmetic, script call: pushes the result as the call's last argument and
// gives the call (callPc, with the step to remember its callee in) and where the caller goes on
// after it (nextPc, nextIndex); false, having changed nothing, when the result is not a plain
// number.
template <vm_fused::Source L>
[[gnu::always_inline]] inline bool InlineCallArgument(const LoopState& s, uint8_t*& sp, VMFrame* frame, int32_t& callPc,
                                                      const VMFusedStep*& callStep, int32_t& nextPc, int32_t& nextIndex)
{
    const VMFusedStep& f = s.steps[s.index];
    RValue r;
    if (!vm_fused::ComputeSources<L, vm_fused::SRC_CONST>(f, frame, r))
        return false;
    sp -= 16;
    Slot_Store(sp, r);
    callPc = f.branchPc;
    callStep = &f;
    nextPc = f.donePc;
    nextIndex = s.index + 1 + f.doneCount;
    return true;
}

// The common ways of the single instructions the loop runs itself (see VMInlineKind): each is
// its handler's own common way, taken only where the stack stays inside the loop's bounds, so
// that nothing the handler and the loop's checks would do differs. Each returns false, having
// changed nothing, where the handler must run.

[[gnu::always_inline]] inline uint32_t WordOf(const LoopState& s) { return Slot_Load<uint32_t>(s.code + s.pc); }

// The loop's position moves on past the instruction, of length bytes. The length is known where
// the step is chosen, so the table of next offsets stays out of the steps (the handler calls keep
// it in memory, not in a register they would have to save).
[[gnu::always_inline]] inline void StepOn(LoopState& s, int32_t length)
{
    s.pc += length;
    ++s.index;
}

// The position at a branch's target, when that starts an instruction of the block; every 4096th
// branch pumps the messages, which the handler does.
[[gnu::always_inline]] inline bool JumpTo(LoopState& s, uint32_t word)
{
    const int32_t target = s.pc + 4 * VM_BranchWords(word);
    if (uint32_t(target) >= uint32_t(s.length) || (target & 3) != 0 || ((g_BranchCounter + 1) & 0xfff) == 0)
        return false;
    const int32_t index = s.offsetMap[target / 4];
    if (index < 0)
        return false;
    ++g_BranchCounter;
    s.pc = target;
    s.index = index;
    return true;
}

[[gnu::always_inline]] inline bool PlainPushConst(LoopState& s, uint8_t*& sp)
{
    const uint32_t word = WordOf(s);
    const int type = VM_FirstType(word);
    const uint8_t* operand = s.code + s.pc + 4;
    if (sp - 8 < s.low)
        return false;
    if (VM_IsOp(word, Opcode::PushShort) || type == VM_TYPE_ERROR) {
        sp -= 4;
        Slot_Store<int32_t>(sp, VM_Immediate(word));
    } else if (type == VM_TYPE_DOUBLE || type == VM_TYPE_LONG) {
        sp -= 8;
        std::memcpy(sp, operand, 8);
    } else {
        sp -= 4;
        std::memcpy(sp, operand, 4);
    }
    StepOn(s, int32_t(VM_InstructionLength(word)));
    return true;
}

[[gnu::always_inline]] inline bool PlainPushLocal(LoopState& s, uint8_t*& sp, const VMFrame* frame)
{
    const RValue* cell = vm_fused::LocalCellOf(frame, int32_t(Slot_Load<uint32_t>(s.code + s.pc + 4) & 0x7ffffff));
    if (!cell || RValue_Kind(cell) == VALUE_UNSET || sp - 16 < s.low)
        return false;
    // A text's copy takes a reference, as the handler's copy does; an array's or a struct's is
    // the handler's own copy, which records it for the collector.
    RValue copy = *cell;
    if (RValue_KindIsRefCounted(cell->kind)) {
        if (RValue_Kind(cell) != VALUE_STRING)
            RValue_Copy(&copy, cell);
        else if (cell->pRefString)
            RefString_AddRef(cell->pRefString);
    }
    sp -= 16;
    Slot_Store(sp, copy);
    StepOn(s, 8);
    return true;
}

[[gnu::always_inline]] inline bool PlainPopLocal(LoopState& s, uint8_t*& sp, const VMFrame* frame)
{
    RValue* cell = vm_fused::LocalCellOf(frame, int32_t(Slot_Load<uint32_t>(s.code + s.pc + 4) & 0x7ffffff));
    if (!cell || sp + 16 > s.top)
        return false;
    const RValue value = Slot_Load<RValue>(sp);
    if (RValue_KindIsRefCounted(value.kind) || RValue_KindIsRefCounted(cell->kind) || (cell->kind & KIND_MASK) == VALUE_PTR)
        return false;
    *cell = value;
    sp += 16;
    StepOn(s, 8);
    return true;
}

[[gnu::always_inline]] inline bool PlainConvIntToReal(LoopState& s, uint8_t*& sp)
{
    if (sp + 4 > s.top || sp - 12 < s.low)
        return false;
    const int32_t i = Slot_Load<int32_t>(sp);
    sp -= 12;
    RValue v;
    RValue_SetReal(&v, i);
    Slot_Store(sp, v);
    StepOn(s, 4);
    return true;
}

// Two numbers of which one at least is a variable, giving a real, as the arithmetic handlers'
// common way gives it; two int32s (whose result the handlers keep an int32 where they can), the
// remainder and a modulo by zero are theirs.
[[gnu::always_inline]] inline bool PlainArith(LoopState& s, uint8_t*& sp)
{
    const uint32_t word = WordOf(s);
    const int rt = VM_FirstType(word), lt = VM_SecondType(word);
    const int rw = VM_StackWidth(rt), lw = VM_StackWidth(lt);
    double a, b;
    if (sp + rw + lw > s.top || !VM_FastNumber(rt, sp, b) || !VM_FastNumber(lt, sp + rw, a))
        return false;
    const bool rightInt = rt == VM_TYPE_INT || (rt == VM_TYPE_VARIABLE && (Slot_Load<uint32_t>(sp + 12) & KIND_MASK) == VALUE_INT32);
    const bool leftInt = lt == VM_TYPE_INT || (lt == VM_TYPE_VARIABLE && (Slot_Load<uint32_t>(sp + rw + 12) & KIND_MASK) == VALUE_INT32);
    if (rightInt && leftInt)
        return false;
    double r;
    switch (VM_Slot(word)) {
    case Opcode_Slot(Opcode::Add): r = a + b; break;
    case Opcode_Slot(Opcode::Sub): r = a - b; break;
    case Opcode_Slot(Opcode::Mul): r = a * b; break;
    case Opcode_Slot(Opcode::Div): r = a / b; break;
    case Opcode_Slot(Opcode::Mod):
        if (VM_ModByZero(b))
            return false;
        r = VM_RemainderInline(a, b);
        break;
    default: return false;
    }
    sp += rw + lw - 16;
    RValue v;
    RValue_SetReal(&v, r);
    Slot_Store(sp, v);
    StepOn(s, 4);
    return true;
}

[[gnu::always_inline]] inline bool PlainPushSelf(LoopState& s, uint8_t*& sp, const VMFrame* frame)
{
    RValue out;
    if (sp - 16 < s.low ||
        vm_fused::ReadSelf(frame->self, int32_t(Slot_Load<uint32_t>(s.code + s.pc + 4) & 0x7ffffff), out) !=
            vm_fused::SELF_DIRECT)
        return false;
    g_AccessInstanceMissing = false;
    sp -= 16;
    Slot_Store(sp, out);
    StepOn(s, 8);
    return true;
}

[[gnu::always_inline]] inline bool PlainPopSelf(LoopState& s, uint8_t*& sp, const VMFrame* frame)
{
    if (!frame->self || sp + 16 > s.top)
        return false;
    const RValue value = Slot_Load<RValue>(sp);
    if (!vm_fused::StoresPlain(value) ||
        vm_fused::StoreSelf(frame->self, int32_t(Slot_Load<uint32_t>(s.code + s.pc + 4) & 0x7ffffff), value) !=
            vm_fused::SELF_DIRECT)
        return false;
    sp += 16;
    StepOn(s, 8);
    return true;
}

// bt and bf: the condition's int32 is popped and the branch taken when it is (bt) or is not (bf)
// zero.
template <bool IfTrue> [[gnu::always_inline]] inline bool PlainBranchIf(LoopState& s, uint8_t*& sp)
{
    if (sp + 4 > s.top)
        return false;
    const uint32_t word = WordOf(s);
    if ((Slot_Load<int32_t>(sp) != 0) == IfTrue) {
        if (!JumpTo(s, word))
            return false;
    } else {
        if (((g_BranchCounter + 1) & 0xfff) == 0)
            return false;
        ++g_BranchCounter;
        StepOn(s, 4);
    }
    sp += 4;
    return true;
}

// The operands of a binary instruction lie inside the running call's stack.
[[gnu::always_inline]] inline bool OperandsOnStack(const LoopState& s, const uint8_t* sp, uint32_t word)
{
    return sp + VM_StackWidth(VM_FirstType(word)) + VM_StackWidth(VM_SecondType(word)) <= s.top;
}

[[gnu::always_inline]] inline bool PlainCompare(LoopState& s, uint8_t*& sp)
{
    const uint32_t word = WordOf(s);
    if (!OperandsOnStack(s, sp, word) || !VM_CompareNumbers(word, sp))
        return false;
    StepOn(s, 4);
    return true;
}

// and, or, xor, shl and shr by their handler slot.
[[gnu::always_inline]] inline bool PlainLogic(LoopState& s, uint8_t*& sp)
{
    const uint32_t word = WordOf(s);
    VMLogicOp op;
    switch (VM_Slot(word)) {
    case Opcode_Slot(Opcode::And): op = VM_LOGIC_AND; break;
    case Opcode_Slot(Opcode::Or): op = VM_LOGIC_OR; break;
    case Opcode_Slot(Opcode::Xor): op = VM_LOGIC_XOR; break;
    case Opcode_Slot(Opcode::Shl): op = VM_LOGIC_SHL; break;
    default: op = VM_LOGIC_SHR; break;
    }
    if (!OperandsOnStack(s, sp, word) || !VM_LogicNumbers(op, word, sp))
        return false;
    StepOn(s, 4);
    return true;
}

// neg (Negate) or not in place of the number on top.
template <bool Negate> [[gnu::always_inline]] inline bool PlainUnary(LoopState& s, uint8_t* sp)
{
    const int type = VM_FirstType(WordOf(s));
    if (sp + VM_StackWidth(type) > s.top || !(Negate ? VM_NegNumber(type, sp) : VM_NotNumber(type, sp)))
        return false;
    StepOn(s, 4);
    return true;
}

// dup of values that hold no reference: their bytes copied.
[[gnu::always_inline]] inline bool PlainDup(LoopState& s, uint8_t*& sp)
{
    const uint32_t word = WordOf(s);
    const int type = VM_FirstType(word);
    const int n = int(word & 0x7fff) + 1;
    const int32_t bytes = VM_StackWidth(type) * n;
    if (sp + bytes > s.top || sp - bytes < s.low)
        return false;
    if (type == VM_TYPE_VARIABLE)
        for (int i = 0; i < n; ++i)
            if (VM_HoldsRelease(Slot_Load<uint32_t>(sp + 16 * i + 12))) [[unlikely]]
                return false;
    std::memmove(sp - bytes, sp, size_t(bytes));
    sp -= bytes;
    StepOn(s, 4);
    return true;
}

// popz of a value that holds no reference.
[[gnu::always_inline]] inline bool PlainPopz(LoopState& s, uint8_t*& sp)
{
    const int type = VM_FirstType(WordOf(s));
    const int width = VM_StackWidth(type);
    if (type > VM_TYPE_VARIABLE || sp + width > s.top)
        return false;
    if (type == VM_TYPE_VARIABLE) {
        const uint32_t kind = Slot_Load<uint32_t>(sp + 12);
        if ((kind & KIND_MASK) == VALUE_UNSET || VM_HoldsRelease(kind))
            return false;
    }
    sp += width;
    StepOn(s, 4);
    return true;
}

// conv.v.i and conv.v.b of a real, bool or int32, and conv.b.v and conv.d.v, as the conversion
// handler gives them.
[[gnu::always_inline]] inline bool PlainConv(LoopState& s, uint8_t*& sp)
{
    const uint32_t word = WordOf(s);
    const int from = VM_FirstType(word), to = VM_SecondType(word);
    if (from == VM_TYPE_VARIABLE) {
        if (sp + 16 > s.top)
            return false;
        const uint32_t kind = Slot_Load<uint32_t>(sp + 12) & KIND_MASK;
        int32_t out;
        if (kind == VALUE_INT32)
            out = to == VM_TYPE_INT ? Slot_Load<int32_t>(sp) : Slot_Load<int32_t>(sp) > 0;
        else if (kind == VALUE_REAL || kind == VALUE_BOOL)
            out = to == VM_TYPE_INT ? int32_t(VM_Trunc64(Slot_Load<double>(sp))) : Slot_Load<double>(sp) > 0.5;
        else
            return false;
        sp += 12;
        Slot_Store(sp, out);
    } else {
        const int width = VM_StackWidth(from);
        if (sp + width > s.top || sp + width - 16 < s.low)
            return false;
        RValue v;
        if (from == VM_TYPE_BOOL)
            RValue_SetBool(&v, Slot_Load<int32_t>(sp) != 0);
        else
            RValue_SetReal(&v, Slot_Load<double>(sp));
        sp += width - 16;
        Slot_Store(sp, v);
    }
    StepOn(s, 4);
    return true;
}

// The variable id of the instruction's operand.
[[gnu::always_inline]] inline int32_t OperandId(const LoopState& s)
{
    return int32_t(Slot_Load<uint32_t>(s.code + s.pc + 4) & 0x7ffffff);
}

// push.v of a number in an element of a local array: the index on the stack and, in the popped
// form, the scope (-7) below it; as the element read's handler reads it.
template <bool Popped> [[gnu::always_inline]] inline bool PlainPushElement(LoopState& s, uint8_t*& sp, const VMFrame* frame)
{
    constexpr int kTaken = Popped ? 8 : 4;
    if (sp + kTaken > s.top || sp + kTaken - 16 < s.low || (Popped && Slot_Load<int32_t>(sp + 4) != -7))
        return false;
    RefDynamicArrayOfRValue* array;
    const RValue* element = vm_fused::LocalElementOf(frame, OperandId(s), Slot_Load<int32_t>(sp), array);
    if (!element || RValue_KindIsRefCounted(element->kind))
        return false;
    g_AccessInstanceMissing = false;
    ArraySetOwner(array);
    g_LastArrayWritten = nullptr;
    sp += kTaken - 16;
    Slot_Store(sp, *element);
    StepOn(s, 8);
    return true;
}

// pop.v.v of a number or a text into an element of a local array, the array written in place where the
// copy-on-write rules allow (see VM_MoveIntoElement).
template <bool Popped> [[gnu::always_inline]] inline bool PlainPopElement(LoopState& s, uint8_t*& sp, const VMFrame* frame)
{
    constexpr int kTaken = Popped ? 8 : 4;
    if (sp + kTaken + 16 > s.top || (Popped && Slot_Load<int32_t>(sp + 4) != -7))
        return false;
    RValue* cell = vm_fused::LocalCellOf(frame, OperandId(s));
    if (!cell || !VM_MoveIntoElement(cell, Slot_Load<int32_t>(sp), Slot_Load<RValue>(sp + kTaken)))
        return false;
    sp += kTaken + 16;
    StepOn(s, 8);
    return true;
}

// The end of a fused arithmetic step with its result, as its handler ends it: the result is
// stored into the local of the pop that follows where that local holds no reference, and is
// pushed for the instructions after the arithmetic otherwise (the caller has checked the room).
[[gnu::always_inline]] inline void FinishArith(LoopState& s, uint8_t*& sp, const VMFusedStep& f, const RValue& r,
                                               const VMFrame* frame)
{
    if (f.storeId >= 0) {
        RValue* cell = vm_fused::LocalCellOf(frame, f.storeId);
        if (cell && !RValue_KindIsRefCounted(cell->kind) && (cell->kind & KIND_MASK) != VALUE_PTR) {
            *cell = r;
            s.pc = f.donePc;
            s.index += 1 + f.doneCount;
            return;
        }
    }
    s.pc = f.partPc;
    s.index += 1 + f.partCount;
    sp -= 16;
    Slot_Store(sp, r);
}

// source, source, arithmetic
template <vm_fused::Source L, vm_fused::Source R>
[[gnu::always_inline]] inline bool InlineSourcesArith(LoopState& s, uint8_t*& sp, const VMFrame* frame)
{
    const VMFusedStep& f = s.steps[s.index];
    RValue r;
    if (sp - 16 < s.low || !vm_fused::ComputeSources<L, R>(f, frame, r))
        return false;
    FinishArith(s, sp, f, r, frame);
    return true;
}

// source, arithmetic with the value on the stack
template <vm_fused::Source R> [[gnu::always_inline]] inline bool InlineStackArith(LoopState& s, uint8_t*& sp, const VMFrame* frame)
{
    const VMFusedStep& f = s.steps[s.index];
    const int width = VM_StackWidth(f.leftType);
    Num left{}, right{};
    RValue r;
    if (sp + width > s.top || sp + width - 16 < s.low || !vm_fused::ReadStacked(f.leftType, sp, left) ||
        !vm_fused::ReadSource<R>(f.right, frame, right) || !vm_fused::Compute(f.op, left, right, r))
        return false;
    sp += width;
    FinishArith(s, sp, f, r, frame);
    return true;
}

// arithmetic of the two values on the stack, then a store
[[gnu::always_inline]] inline bool InlineStackStackArith(LoopState& s, uint8_t*& sp, const VMFrame* frame)
{
    const VMFusedStep& f = s.steps[s.index];
    const int rw = VM_StackWidth(f.rightType), lw = VM_StackWidth(f.leftType);
    Num left{}, right{};
    RValue r;
    if (sp + rw + lw > s.top || sp + rw + lw - 16 < s.low || !vm_fused::ReadStacked(f.rightType, sp, right) ||
        !vm_fused::ReadStacked(f.leftType, sp + rw, left) || !vm_fused::Compute(f.op, left, right, r))
        return false;
    sp += rw + lw;
    FinishArith(s, sp, f, r, frame);
    return true;
}

// An instruction whose common way did not apply (a local holding text, say) is left to its
// handler from then on: it would most likely not apply the next time either, and the handler gives
// the same in every case.
[[gnu::always_inline]] inline void LeaveToHandler(LoopState& s) { s.kinds[s.index] = VM_INLINE_NONE; }

// The built-in a call.i names, when the dispatch loop may call it in place: it is marked so, its
// arguments are all on the stack (a few, when not aligned), at least as many as it is registered
// for, and its result has room. A built-in that is not marked goes to the handler from now on.
[[gnu::always_inline]] inline const RFunction* InPlaceBuiltin(LoopState& s, const uint8_t* sp)
{
    const int32_t id = Slot_Load<int32_t>(s.code + s.pc + 4);
    if (id < 0 || id >= g_BuiltinCount) [[unlikely]]
        return nullptr;
    const RFunction& f = g_BuiltinFunctions[id];
    if (!f.m_inPlace) {
        LeaveToHandler(s);
        return nullptr;
    }
    const int32_t m = int32_t(WordOf(s) & 0xffff);
    if (m > (s.top - sp) / 16 || sp + 16 * m - 16 < s.low || f.m_argumentCount > m ||
        ((reinterpret_cast<uintptr_t>(sp) & 7) != 0 && m > VM::kInPlaceCopiedArgs)) [[unlikely]]
        return nullptr;
    return &f;
}

// Runs the frame's instructions until its code ends (or an unwind leaves the frame: null). The
// loop keeps its state in locals (see LoopState). The position goes to the frame before every
// handler call, which may move it (a branch, a fused sequence, the end of the run), and is read
// back after it; the in-place steps move only the locals, and a call or return made in place
// sets them from what it did. The block's tables change only with the call record or an unwind.
// The end of the block and the stack bounds are checked after handlers and returns: an in-place
// branch or call always lands on an instruction, with the stack where it was or freshly made.
[[gnu::noinline]] uint8_t* RunLoop(VMFrame* frame, uint8_t* sp)
{
    // Where each in-place step runs (by VMInlineKind). A step goes on to the next one directly,
    // without the loop's checks where it cannot have changed what they check.
    static const void* const kSteps[] = {&&generic,       &&compare_local, &&compare_arg,  &&arith_call_local,
                                         &&arith_call_arg, &&arg_return,    &&arith_return, &&call_step,
                                         &&return_step,   &&push_const,    &&push_local,   &&pop_local,
                                         &&conv_int_real, &&arith,         &&push_self,    &&pop_self,
                                         &&branch,        &&branch_true,   &&branch_false,
                                         &&compare,       &&logic,         &&negate,       &&bit_not,
                                         &&dup,           &&popz,          &&conv,         &&push_element,
                                         &&push_popped_element, &&pop_element, &&pop_popped_element,
                                         &&arith_local_const, &&arith_local_local, &&arith_stack_const,
                                         &&arith_stack_local, &&arith_stack_stack, &&call_builtin,
                                         &&push_text};
    static_assert(sizeof kSteps / sizeof kSteps[0] == VM_INLINE_PUSH_TEXT + 1, "a label for every kind");
#define VM_NEXT_STEP() goto* kSteps[s.kinds[s.index]]
    // After a built-in called in place: on to the next step unless the loop's checks have
    // something to do.
#define VM_CHECKED_NEXT_STEP()                                           \
    if (s.pc >= s.length || sp > s.top || sp < s.low) [[unlikely]]      \
        continue;                                                        \
    else                                                                 \
        VM_NEXT_STEP()
    // After a return made in place: the caller's stack past its call group lies inside the
    // caller's bounds (every call is entered with its arguments on the caller's stack and with
    // room to spare below them), so only the end of the block is checked: a call can be its
    // block's last instruction.
#define VM_RETURNED_NEXT_STEP()                                          \
    if (s.pc >= s.length) [[unlikely]]                                   \
        continue;                                                        \
    else                                                                 \
        VM_NEXT_STEP()
    LoopState s;
    s.LoadAll(frame);
    // A call's offset, the fused step that made its last argument (null for a call alone) and
    // where the caller goes on after it.
    int32_t callPc = 0, nextPc = 0, nextIndex = 0;
    const VMFusedStep* callStep = nullptr;
    // The callee's block of a call entered in place, and the caller's place a return made in
    // place went back to.
    VMBuffer* enteredBlock = nullptr;
    CallerPlace place;
    for (;;) {
        if (s.pc >= s.length) {
            frame->pc = s.pc;
            frame->instructionIndex = s.index;
            return sp;
        }
        // Two branches, not one over both tests (the empty statement keeps the compiler from
        // joining them): this runs after every handler call.
        if (sp > s.top) [[unlikely]]
            goto out_of_bounds;
        asm("");
        if (sp < s.low) [[unlikely]]
            goto out_of_bounds;
        VM_NEXT_STEP();
    out_of_bounds:
        frame->pc = s.pc;
        frame->instructionIndex = s.index;
        sp = StackOutOfBounds(frame, sp);
        if (!sp)
            return VM_StackTop(frame);
        s.LoadAll(frame);
        continue;

    compare_local:
        if (InlineCompareBranch<vm_fused::SRC_LOCAL>(s.steps[s.index], frame, s.pc, s.index))
            VM_NEXT_STEP();
        goto generic;
    compare_arg:
        if (InlineCompareBranch<vm_fused::SRC_ARG>(s.steps[s.index], frame, s.pc, s.index))
            VM_NEXT_STEP();
        goto generic;
    arith_call_local:
        if (InlineCallArgument<vm_fused::SRC_LOCAL>(s, sp, frame, callPc, callStep, nextPc, nextIndex))
            goto call;
        goto generic;
    arith_call_arg:
        if (InlineCallArgument<vm_fused::SRC_ARG>(s, sp, frame, callPc, callStep, nextPc, nextIndex))
            goto call;
        goto generic;
    call_step:
        callPc = s.pc;
        callStep = nullptr;
        nextPc = s.nextOffsets[s.index];
        nextIndex = s.index + 1;
        goto call;
    arg_return:
        if (InlineArgReturn(s.steps[s.index], frame, sp, place)) {
            s.Returned(frame, s.record, place);
            VM_RETURNED_NEXT_STEP();
        }
        goto generic;
    arith_return:
        if (InlineArithReturn(s.steps[s.index], sp, s.top, frame, place)) {
            s.Returned(frame, s.record, place);
            VM_RETURNED_NEXT_STEP();
        }
        goto generic;
    return_step:
        // With nothing on the stack the handler raises the underflow.
        if (sp + 16 <= s.top && InlineReturn(frame, Slot_Load<RValue>(sp), sp, place)) {
            s.Returned(frame, s.record, place);
            VM_RETURNED_NEXT_STEP();
        }
        goto generic;

    push_const:
        if (PlainPushConst(s, sp))
            VM_NEXT_STEP();
        goto generic;
    push_local:
        if (PlainPushLocal(s, sp, frame))
            VM_NEXT_STEP();
        LeaveToHandler(s);
        goto generic;
    pop_local:
        if (PlainPopLocal(s, sp, frame))
            VM_NEXT_STEP();
        LeaveToHandler(s);
        goto generic;
    conv_int_real:
        if (PlainConvIntToReal(s, sp))
            VM_NEXT_STEP();
        goto generic;
    arith:
        if (PlainArith(s, sp))
            VM_NEXT_STEP();
        LeaveToHandler(s);
        goto generic;
    push_self:
        if (PlainPushSelf(s, sp, frame))
            VM_NEXT_STEP();
        LeaveToHandler(s);
        goto generic;
    pop_self:
        if (PlainPopSelf(s, sp, frame))
            VM_NEXT_STEP();
        LeaveToHandler(s);
        goto generic;
    branch:
        if (JumpTo(s, WordOf(s)))
            VM_NEXT_STEP();
        goto generic;
    branch_true:
        if (PlainBranchIf<true>(s, sp))
            VM_NEXT_STEP();
        goto generic;
    branch_false:
        if (PlainBranchIf<false>(s, sp))
            VM_NEXT_STEP();
        goto generic;
    compare:
        if (PlainCompare(s, sp))
            VM_NEXT_STEP();
        LeaveToHandler(s);
        goto generic;
    logic:
        if (PlainLogic(s, sp))
            VM_NEXT_STEP();
        LeaveToHandler(s);
        goto generic;
    negate:
        if (PlainUnary<true>(s, sp))
            VM_NEXT_STEP();
        LeaveToHandler(s);
        goto generic;
    bit_not:
        if (PlainUnary<false>(s, sp))
            VM_NEXT_STEP();
        LeaveToHandler(s);
        goto generic;
    dup:
        if (PlainDup(s, sp))
            VM_NEXT_STEP();
        LeaveToHandler(s);
        goto generic;
    popz:
        if (PlainPopz(s, sp))
            VM_NEXT_STEP();
        LeaveToHandler(s);
        goto generic;
    conv:
        if (PlainConv(s, sp))
            VM_NEXT_STEP();
        LeaveToHandler(s);
        goto generic;
    push_element:
        if (PlainPushElement<false>(s, sp, frame))
            VM_NEXT_STEP();
        goto generic;
    push_popped_element:
        if (PlainPushElement<true>(s, sp, frame))
            VM_NEXT_STEP();
        goto generic;
    pop_element:
        if (PlainPopElement<false>(s, sp, frame))
            VM_NEXT_STEP();
        goto generic;
    pop_popped_element:
        if (PlainPopElement<true>(s, sp, frame))
            VM_NEXT_STEP();
        goto generic;
    arith_local_const:
        if (InlineSourcesArith<vm_fused::SRC_LOCAL, vm_fused::SRC_CONST>(s, sp, frame))
            VM_NEXT_STEP();
        goto generic;
    arith_local_local:
        if (InlineSourcesArith<vm_fused::SRC_LOCAL, vm_fused::SRC_LOCAL>(s, sp, frame))
            VM_NEXT_STEP();
        goto generic;
    arith_stack_const:
        if (InlineStackArith<vm_fused::SRC_CONST>(s, sp, frame))
            VM_NEXT_STEP();
        goto generic;
    arith_stack_local:
        if (InlineStackArith<vm_fused::SRC_LOCAL>(s, sp, frame))
            VM_NEXT_STEP();
        goto generic;
    arith_stack_stack:
        if (InlineStackStackArith(s, sp, frame))
            VM_NEXT_STEP();
        goto generic;

    push_text:
        // The text goes onto the stack as the variable the conversion makes of it, without
        // passing through the table of stacked texts.
        if (sp - 16 >= s.low) {
            RValue text;
            text.pRefString = VM_ConstantString(Slot_Load<uint32_t>(s.code + s.pc + 4));
            text.flags = 0;
            text.kind = VALUE_STRING;
            sp -= 16;
            Slot_Store(sp, text);
            s.pc = s.nextOffsets[s.index + 1];
            s.index += 2;
            VM_NEXT_STEP();
        }
        goto generic;

    call_builtin:
        if (const RFunction* f = InPlaceBuiltin(s, sp)) {
            // The position goes to the frame first: an error raised inside names this call.
            const int32_t after = s.nextOffsets[s.index];
            frame->currentInstruction = s.pc;
            frame->pc = after;
            frame->instructionIndex = s.index + 1;
            sp = VM::CallBuiltinInPlace(*f, int32_t(WordOf(s) & 0xffff), sp, frame);
            if (g_UnwindPending) [[unlikely]]
                goto handled;
            s.pc = after;
            ++s.index;
            VM_CHECKED_NEXT_STEP();
        }
        goto generic;

    call:
        // A script call at callPc, the frame's position already past it and its arguments on
        // the stack: the common call enters the callee at its first instruction.
        if (uint8_t* entered = CallFrom(callStep, s.code, callPc, sp, frame, nextPc, nextIndex, enteredBlock)) {
            sp = entered;
            s.EnteredCall(frame, entered, enteredBlock);
            VM_NEXT_STEP();
        }
        frame->pc = nextPc;
        frame->instructionIndex = nextIndex;
        frame->currentInstruction = callPc;
        sp = CallGeneralAt(s.code + callPc, sp, frame);
        goto handled;

    generic:
        {
            // pc and the instruction index always move together (a jump sets both), so the next
            // offset comes from the predecoded table rather than from decoding the word. The word
            // is read between the stores: they then stay two plain stores (the read may alias
            // the frame), not a vector store assembled from two registers.
            const int32_t after = s.nextOffsets[s.index];
            frame->currentInstruction = s.pc;
            frame->pc = after;
            const uint8_t* at = s.code + s.pc;
            const uint32_t word = Slot_Load<uint32_t>(at);
            frame->instructionIndex = s.index + 1;
            sp = s.handlers[s.index](word, sp, at + 4, frame);
        }
    handled:
        if (g_UnwindPending) [[unlikely]] {
            if (g_UnwindTargetContext != frame)
                return nullptr;
            sp = ResumeAtHandler(frame);
            s.LoadAll(frame);
            continue;
        }
        // A call, a return or a grown stack moves the call record.
        if (frame->callRecord != s.record) {
            s.LoadAll(frame);
            continue;
        }
        s.LoadPosition(frame);
    }
#undef VM_RETURNED_NEXT_STEP
#undef VM_CHECKED_NEXT_STEP
#undef VM_NEXT_STEP
}

// The loop while a debugger is connected: every instruction word is read from the code as it
// stands (a breakpoint's break word included) and run by its slot's handler; a step or a break
// request holds the game before the instruction, and long stretches of code serve the debugger.
[[gnu::noinline]] uint8_t* ExecLoopDebug(VMFrame* frame, uint8_t* sp)
{
    constexpr uint32_t kServiceEvery = 20000;
    constexpr int64_t kServiceInterval = 500000;
    static uint32_t s_count = 0;
    for (;;) {
        const int32_t pc = frame->pc;
        if (pc >= frame->codeLength)
            return sp;
        if (sp > VM_StackTop(frame) || sp < frame->chunkBase + VM_STACK_MARGIN) [[unlikely]] {
            sp = StackOutOfBounds(frame, sp);
            if (!sp)
                return VM_StackTop(frame);
            continue;
        }
        if (++s_count > kServiceEvery) {
            s_count = 0;
            if (Timing_Time() - g_DebugLastService > kServiceInterval)
                g_RemoteDebuggerHooks.tick();
        }
        const bool stop = g_DebugBreakNow || DebugStep_StopsAt(frame);
        if (stop) {
            // The editor sees and steps through clean code; the instruction runs as it stands.
            Breakpoint_RestoreAll();
            g_DebugStep.mode = -1;
            g_RemoteDebuggerHooks.pausedLoop();
        }
        const uint32_t word = Slot_Load<uint32_t>(frame->codeBytes + pc);
        const int32_t after = pc + int32_t(VM_InstructionLength(word));
        frame->currentInstruction = pc;
        frame->pc = after;
        frame->instructionIndex = after < frame->codeLength ? frame->offsetMap[after / 4] : 0;
        g_pCurrentVMFrame = frame;
        sp = g_SlotHandlers[VM_Slot(word)](word, sp, frame->codeBytes + pc + 4, frame);
        if (stop)
            Breakpoint_PatchAll();
        if (g_UnwindPending) [[unlikely]] {
            if (g_UnwindTargetContext != frame)
                return nullptr;
            sp = ResumeAtHandler(frame);
        }
    }
}

} // namespace

uint8_t* VM::ReturnFromFrame(uint8_t*, VMFrame* frame) { return LeaveCode(frame); }

uint8_t* VM::ReturnValue(VMFrame* frame, RValue value)
{
    CallerPlace place;
    uint8_t* sp = LeavePlain(frame, place);
    if (!sp) [[unlikely]]
        return ReturnValueGeneral(frame, value);
    sp -= 16;
    Slot_Store(sp, value);
    return sp;
}

uint8_t* VM::CallScriptById(uint32_t word, uint8_t* sp, const uint8_t* operand, VMFrame* frame)
{
    const int32_t id = Slot_Load<int32_t>(operand);
    CScript* const script = Script_Data(id - FUNCTION_ID_SCRIPT_BASE);
    const int32_t argc = int32_t(word & 0xffff);
    if (uint8_t* next = EnterPlain(script, argc, sp, frame)) [[likely]]
        return next;
    return CallScriptGeneral(script, argc, sp, frame);
}

uint8_t* DoRet(uint32_t word, uint8_t* sp, const uint8_t*, VMFrame* frame)
{
    const int type = int((word >> 16) & 0xff);
    if (frame->callDepth <= 0) {
        if (type == VM_TYPE_ERROR) {
            RValue u;
            RValue_SetUndefined(&u);
            sp -= 16;
            Slot_Store(sp, u);
        }
        VM_StopRun(frame);
        return sp;
    }
    int width = type >= 16 ? 0 : VM_StackWidth(type);
    // Below the call's values lies the zero-filled guard, which would be returned as 0.
    if (type != VM_TYPE_ERROR && !VM_CanPop(frame, sp, width)) [[unlikely]] {
        FatalError(frame, "Stack underflow - the code popped values it never pushed");
        return sp;
    }
    if (type == VM_TYPE_VARIABLE) {
        // The common return of a value: kept in registers across the pop of the call.
        return VM::ReturnValue(frame, Slot_Load<RValue>(sp));
    }
    // The value is moved in fixed-size pieces: a copy of a width known only at run time costs a
    // string-move instruction, the most expensive part of a return.
    uint8_t value[16] = {};
    if (type == VM_TYPE_ERROR) {
        RValue u;
        RValue_SetUndefined(&u);
        std::memcpy(value, &u, 16);
        width = 16;
    } else if (width == 16) {
        std::memcpy(value, sp, 16);
    } else if (width == 8) {
        std::memcpy(value, sp, 8);
    } else if (width == 4) {
        std::memcpy(value, sp, 4);
    }
    sp = LeaveCode(frame) - width;
    if (width == 16)
        std::memcpy(sp, value, 16);
    else if (width == 8)
        std::memcpy(sp, value, 8);
    else if (width == 4)
        std::memcpy(sp, value, 4);
    return sp;
}

void VM::Exec(CCode* code, ZqObjectBase* self, ZqObjectBase* other, RValue* result, ZqObjectBase* locals, int32_t argc,
              RValue* args)
{
    if (!code || !code->m_pCode)
        return;
    if (s_nativeDepth >= kMaxNativeDepth) {
        // Native re-entry this deep stands for a native stack overflow: the run cannot go on.
        VM_StackOverflow(code->m_pName ? code->m_pName : "<unknown>");
        return;
    }
    VM_ArmStackGuard();
    const ProfilerScope sample(PROFILE_CODE, uint32_t(code->m_index));
    if (g_VMTrace)
        g_pDebugConsole->Printf("script = %s\n", code->m_pName ? code->m_pName : "");
    argc = std::max(argc, 0);
    const int32_t count = std::max(argc, code->m_arguments);
    int32_t chunkSize = int32_t(VM_STACK_CHUNK_SIZE);
    const int32_t need = 16 * count + 16 + int32_t(sizeof(VMCallRecord)) + VM_STACK_GUARD + 4096;
    while (chunkSize < need)
        chunkSize += VM_STACK_GROWTH;

    VMFrame frame{};
    frame.chunkBase = TakeChunk(chunkSize);
    frame.chunkSize = chunkSize;
    uint8_t* end = frame.chunkBase + chunkSize;
    RValue* stackArgs = reinterpret_cast<RValue*>(end - 16 - 16 * count);
    if (argc > 0)
        std::memcpy(static_cast<void*>(stackArgs), args, size_t(16) * size_t(argc));
    for (int32_t i = argc; i < count; ++i)
        RValue_SetUndefined(&stackArgs[i]);

    const int32_t savedArgCount = g_ArgCount;
    RValue* savedArgs = g_pArgs;
    const int64_t savedOwner = g_CurrentOwnerToken;
    g_ArgCount = count;
    g_pArgs = stackArgs;
    g_CurrentOwnerToken = int64_t(reinterpret_cast<intptr_t>(self));

    VMCallRecord* bottom = reinterpret_cast<VMCallRecord*>(stackArgs) - 1;
    std::memset(static_cast<void*>(bottom), 0, sizeof *bottom);
    bottom->marker = VM_CALL_RECORD_MARKER;
    bottom->callerRecord = -1;
    bottom->argCount = count;
    bottom->callerArgs = int32_t(end - reinterpret_cast<uint8_t*>(stackArgs));

    frame.self = self;
    frame.other = other;
    frame.code = code;
    frame.args = stackArgs;
    frame.argCount = count;
    frame.callRecord = bottom;
    frame.outer = g_pCurrentVMFrame;
    if (frame.outer)
        frame.outer->inner = &frame;
    g_pCurrentVMFrame = &frame;
    SelectBlock(&frame, code->m_pCode);
    if (locals) {
        frame.locals = locals;
        frame.localsGiven = 1;
    } else {
        frame.locals = CreateLocalsObjectFor(code);
        frame.localsGiven = 0;
    }

    // Whatever way the run ends, the frame leaves the chain, the caller gets its arguments back
    // (the code may have replaced them) and what the frame made is released.
    struct Leave {
        VMFrame& frame;
        RValue* callerArgs;
        int32_t argc, count, savedArgCount;
        RValue* savedArgs;
        int64_t savedOwner;
        ~Leave()
        {
            // With no frame left running no stack slot can hold a string, so any string still in
            // the table was left behind by an error that cut a run short.
            if (--s_nativeDepth == 0)
                StackString_ReleaseAll();
            if (frame.callDepth > 0)
                DropCallRecords(&frame);
            else if (frame.callRecord)
                FreeTryRecords(frame.callRecord);
            if (frame.outer)
                frame.outer->inner = nullptr;
            g_pCurrentVMFrame = frame.outer;
            if (argc > 0)
                std::memcpy(static_cast<void*>(callerArgs), frame.args, size_t(16) * size_t(argc));
            ReleaseArgs(frame.args + argc, count - argc);
            g_ArgCount = savedArgCount;
            g_pArgs = savedArgs;
            g_CurrentOwnerToken = savedOwner;
            ArgScratch_Reset();
            if (!frame.localsGiven)
                ReleaseLocalsObject(frame.locals);
            GiveChunk(frame.chunkBase);
        }
    } leave{frame, args, argc, count, savedArgCount, savedArgs, savedOwner};
    ++s_nativeDepth;

    VM_Jump(&frame, code->m_startOffset);
    uint8_t* sp = StackStart(bottom);
    for (;;) {
        try {
            sp = g_DebugLoopWanted ? ExecLoopDebug(&frame, sp) : RunLoop(&frame, sp);
            if (!sp)
                return; // a handler in an outer frame takes over
            if (frame.callDepth > 0) {
                // A script that runs off the end of its code returns 0.
                sp = VM::ReturnFromFrame(sp, &frame) - 16;
                RValue zero;
                RValue_SetReal(&zero, 0.0);
                Slot_Store(sp, zero);
                continue;
            }
            break;
        } catch (const ZqTQLException& e) {
            g_pCurrentVMFrame = &frame;
            frame.inner = nullptr;
            if (!CheckTryCatchHandler())
                throw;
            ThrowValue(&e.m_value);
            if (!g_UnwindPending)
                continue;
            if (g_UnwindTargetContext != &frame)
                return;
            sp = ResumeAtHandler(&frame);
        }
    }
    // The value left on top is the run's result.
    if (result && frame.state != VM_STATE_ABORTED && sp + 16 <= reinterpret_cast<uint8_t*>(bottom) - VM_STACK_GUARD) {
        RValue_Free(result);
        std::memcpy(static_cast<void*>(result), sp, 16);
    }
}

uint8_t* VM_ChunkEnd(const VMFrame* frame) { return ChunkEnd(frame); }

const char* VM_FrameName(const VMFrame* frame) { return frame->code ? frame->code->m_pName : nullptr; }
VMBuffer* VM_FrameLineInfo(const VMFrame* frame) { return frame->code ? frame->code->m_pLineInfo : nullptr; }
const char* VM_FrameSource(const VMFrame* frame) { return frame->code ? frame->code->m_pSource : nullptr; }

uint8_t* VM_GrowStack(VMFrame* frame, uint8_t* sp, int32_t need)
{
    uint8_t* moved = GrowStack(frame, sp, need);
    return moved ? moved : sp;
}

void VM_Init()
{
    g_pCurrentVMFrame = nullptr;
    g_ArgCount = 0;
    g_pArgs = nullptr;
    g_BranchCounter = 0;
}

RValue* CallMethodValue(ZqObjectBase* self, ZqObjectBase* other, RValue* result, int32_t argc, RValue* method,
                        RValue** args)
{
    RValue made;
    RValue_SetUndefined(&made);
    const uint32_t kind = RValue_Kind(method);
    if (kind == VALUE_REAL || kind == VALUE_INT32 || kind == VALUE_INT64 || kind == VALUE_BOOL) {
        const int32_t index = RValue_ToInt32(method);
        const bool isScript = index >= FUNCTION_ID_SCRIPT_BASE && Script_Exists(index);
        if (index < 0 || (index >= g_BuiltinCount && !isScript)) {
            RuntimeError("attempting to call invalid function with script index %d", index);
            return result;
        }
        RValue_NewMethodObject(&made);
        CScriptRef* ref = static_cast<CScriptRef*>(made.pObj);
        if (isScript)
            ref->m_script = Script_Data(index - FUNCTION_ID_SCRIPT_BASE);
        else
            ref->m_native = g_BuiltinFunctions[index].m_routine;
        method = &made;
    }
    if (RValue_Kind(method) != VALUE_OBJECT || !method->pObj || method->pObj->m_kind != OBJECT_KIND_METHOD) {
        RuntimeError("argument is not a method, unable to call");
        return result;
    }
    RValue_Free(result);
    RValue_SetUndefined(result);
    CScriptRef* ref = static_cast<CScriptRef*>(method->pObj);
    std::vector<RValue> copies(size_t(argc > 0 ? argc : 0));
    for (int32_t i = 0; i < argc; ++i) {
        copies[size_t(i)].kind = args[i]->kind;
        copies[size_t(i)].flags = args[i]->flags;
        RValue_Copy(&copies[size_t(i)], args[i]);
    }
    struct Release {
        std::vector<RValue>& copies;
        ~Release()
        {
            for (RValue& v : copies)
                RValue_Free(&v);
        }
    } release{copies};
    InvokeMethod(self, other, result, ref, argc, copies.data());
    return result;
}

void VM_AbortFrame(VMFrame* frame)
{
    while (frame->callDepth > 0)
        VM::ReturnFromFrame(nullptr, frame);
    VM_StopRun(frame);
    frame->state = VM_STATE_ABORTED;
}
