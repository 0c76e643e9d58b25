// Control and call instructions: branches, calls, returns, with-blocks and break.
#include "core/Message_Pump.h"
#include "vm/Instance_Scope_Hooks.h"
#include "vm/With_List.h"
#include "vm/Builtin_Args.h"
#include "vm/CScriptRef.h"
#include "vm/Code_Entry.h"
#include "vm/Code_Function.h"
#include "vm/Extension_Calls.h"
#include "vm/GC_Object.h"
#include "vm/Language_Exceptions.h"
#include "vm/Method_Call.h"
#include "vm/Profiler.h"
#include "vm/RefDynamicArrayOfRValue.h"
#include "vm/RuntimeError.h"
#include "vm/Script_Main.h"
#include "vm/VM_Exec.h"
#include "vm/VM_InPlace_Call.h"
#include "vm/Value_Convert.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

namespace {

void CountBranch()
{
    if ((++g_BranchCounter & 0xfff) == 0)
        PumpMessages();
}

// Calls a native routine with m arguments at args; arguments that are not 8-byte aligned on the
// value stack are handed over through an aligned copy (and copied back: routines may change them).
// A routine registered for more arguments than it was given may read all of them: it gets a copy
// padded with undefined values up to that count, and is still told it was given m.
void CallRoutine(TRoutine routine, RValue* result, ZqObjectBase* self, ZqObjectBase* other, int32_t m, uint8_t* args,
                 int32_t registered = -1)
{
    g_pBuiltinArgSlots = args;
    if ((reinterpret_cast<uintptr_t>(args) & 7) == 0 && registered <= m) {
        routine(*result, AsInstance(self), AsInstance(other), m, reinterpret_cast<RValue*>(args));
        return;
    }
    const int32_t n = std::max(m, registered);
    std::vector<RValue> aligned(size_t(n > 0 ? n : 1));
    std::memcpy(static_cast<void*>(aligned.data()), args, size_t(16) * size_t(m));
    for (int32_t i = m; i < n; ++i)
        RValue_SetUndefined(&aligned[size_t(i)]);
    struct CopyBack {
        std::vector<RValue>& aligned;
        uint8_t* args;
        int32_t m, n;
        ~CopyBack()
        {
            std::memcpy(args, static_cast<void*>(aligned.data()), size_t(16) * size_t(m));
            for (int32_t i = m; i < n; ++i)
                VM_FreeValue(&aligned[size_t(i)]);
        }
    } copyBack{aligned, args, m, n};
    routine(*result, AsInstance(self), AsInstance(other), m, aligned.data());
}

// While a built-in runs, the frame knows where the calling code's own values end, above the m
// arguments at sp (see VMFrame::builtinCallTop); an error leaves it for the unwind, which clears it.
[[gnu::always_inline]] inline void NoteBuiltinCall(VMFrame* frame, const uint8_t* sp, int32_t m)
{
    VM_NoteBuiltinCall(frame, sp + 16 * m);
}

// CallRoutine, for a routine that may raise an error: the arguments it leaves on the stack are
// released then (the run ends, or resumes at a handler above them).
void CallRoutineOrDrop(TRoutine routine, RValue* result, ZqObjectBase* self, ZqObjectBase* other, int32_t m,
                       uint8_t* args, int32_t registered = -1)
{
    try {
        CallRoutine(routine, result, self, other, m, args, registered);
    } catch (...) {
        RValue_Free(result);
        VM_DropVariables(args, m);
        throw;
    }
}

// Releases m argument slots at sp and stores the result in place of them. The result is moved a
// word at a time: routines write a value's payload and kind apart, and one 16-byte read of two
// fresh 8-byte writes waits for both to reach the cache, which costs a short call as much again.
uint8_t* StoreCallResult(uint8_t* sp, int32_t m, const RValue& result)
{
    for (int32_t i = 0; i < m; ++i) {
        if (VM_HoldsRelease(Slot_Load<uint32_t>(sp + 16 * i + 12))) {
            RValue a = Slot_Load<RValue>(sp + 16 * i);
            RValue_Free(&a);
        }
    }
    sp += 16 * m - 16;
    uint64_t payload, tag;
    std::memcpy(&payload, &result, 8);
    std::memcpy(&tag, reinterpret_cast<const uint8_t*>(&result) + 8, 8);
    // Held in two registers: the compiler would otherwise merge the two reads into one.
    __asm__("" : "+r"(payload), "+r"(tag));
    Slot_Store(sp, payload);
    Slot_Store(sp + 8, tag);
    return sp;
}

uint8_t* CallBuiltinIndex(int32_t id, int32_t m, uint8_t* sp, VMFrame* frame, ZqObjectBase* self)
{
    if (id < 0 || id >= g_BuiltinCount) {
        FatalError(frame, "attempting to call invalid function with script index %d", id);
        return sp;
    }
    if (!VM_CanPop(frame, sp, 16 * int64_t(m))) {
        FatalError(frame, "Stack underflow - the code popped values it never pushed");
        return sp;
    }
    const RFunction& f = g_BuiltinFunctions[id];
    const char* savedName = g_CurrentBuiltinName;
    const int64_t savedOwner = g_CurrentOwnerToken;
    struct Restore {
        const char* name;
        int64_t owner;
        VMFrame* frame;
        ~Restore()
        {
            g_CurrentBuiltinName = name;
            g_CurrentOwnerToken = owner;
            g_pCurrentVMFrame = frame;
            ArgScratch_Reset();
        }
    } restore{savedName, savedOwner, frame};
    g_CurrentBuiltinName = f.m_name;
    RValue result;
    RValue_SetUndefined(&result);
    {
        const ProfilerScope sample(PROFILE_BUILTIN, uint32_t(id));
        ContextStackScope owner(nullptr);
        NoteBuiltinCall(frame, sp, m);
        CallRoutineOrDrop(f.m_routine, &result, self, frame->other, m, sp, f.m_argumentCount);
        frame->builtinCallTop = 0;
    }
    if (g_UnwindPending) {
        // A throw: the run resumes at a handler above the arguments, which nothing pops now.
        RValue_Free(&result);
        VM_DropVariables(sp, m);
        return sp;
    }
    return StoreCallResult(sp, m, result);
}

} // namespace

// The full call's bookkeeping guards what such a routine cannot do: run code that takes the owner
// stack or the current frame, or leave texts in the argument scratch area for a caller's
// conversion. The name is still set for the argument messages.
namespace {

// Calls the routine on args and releases the m argument slots at sp, storing the result in their
// place; the arguments are released and the error passed on when the routine raises.
[[gnu::always_inline]] inline uint8_t* RunInPlace(const RFunction& f, int32_t m, uint8_t* sp, VMFrame* frame,
                                                  RValue* args, const auto& finish)
{
    RValue result;
    VM_RunInPlace(f, result, frame, m, args, sp, sp + 16 * m, [&] {
        finish();
        VM_DropVariables(sp, m);
    });
    finish();
    if (g_UnwindPending) [[unlikely]] {
        RValue_Free(&result);
        VM_DropVariables(sp, m);
        return sp;
    }
    return StoreCallResult(sp, m, result);
}

// Arguments that lie on a 4-byte boundary (after a with-scope or index push) go through an aligned
// copy on the native stack, and back: the routine reads them as values.
// Each value is copied on its own: a copy of a known 16 bytes is two moves, where one copy of all
// of them is a call of the C library's copy (the empty statement keeps the compiler from joining
// the copies into one).
[[gnu::always_inline]] inline void CopyValues(void* to, const void* from, int32_t m)
{
    for (int32_t i = 0; i < m; ++i) {
        asm("" : "+r"(i));
        std::memcpy(static_cast<uint8_t*>(to) + 16 * i, static_cast<const uint8_t*>(from) + 16 * i, 16);
    }
}

[[gnu::noinline]] uint8_t* CallInPlaceUnaligned(const RFunction& f, int32_t m, uint8_t* sp, VMFrame* frame)
{
    RValue aligned[VM::kInPlaceCopiedArgs];
    CopyValues(aligned, sp, m);
    return RunInPlace(f, m, sp, frame, aligned, [&] { CopyValues(sp, aligned, m); });
}

} // namespace

uint8_t* VM::CallBuiltinInPlace(const RFunction& f, int32_t m, uint8_t* sp, VMFrame* frame)
{
    if ((reinterpret_cast<uintptr_t>(sp) & 7) != 0) [[unlikely]]
        return CallInPlaceUnaligned(f, m, sp, frame);
    return RunInPlace(f, m, sp, frame, reinterpret_cast<RValue*>(sp), [] {});
}

namespace {

uint8_t* CallScriptIndex(int32_t id, int32_t m, uint8_t* sp, VMFrame* frame)
{
    const int32_t index = id - FUNCTION_ID_SCRIPT_BASE;
    return VM::CallScript(Script_Data(index), m, sp, frame, nullptr);
}

// The callee gets copies of the arguments, which are released after it returns; an id that is not
// bound leaves the result undefined.
uint8_t* CallExtensionIndex(int32_t id, int32_t m, uint8_t* sp, VMFrame* frame)
{
    if (!VM_CanPop(frame, sp, 16 * int64_t(m))) {
        FatalError(frame, "Stack underflow - the code popped values it never pushed");
        return sp;
    }
    std::vector<RValue> copies(size_t(m > 0 ? m : 1));
    for (int32_t i = 0; i < m; ++i) {
        const RValue source = Slot_Load<RValue>(sp + 16 * i);
        copies[size_t(i)].kind = source.kind;
        // A copy never owns a pointee: releasing it must not delete what the argument holds.
        copies[size_t(i)].flags = source.flags & ~uint32_t(RVF_OWNS_POINTER);
        RValue_Copy(&copies[size_t(i)], &source);
    }
    RValue result;
    RValue_SetUndefined(&result);
    const auto releaseCopies = [&] {
        for (int32_t i = 0; i < m; ++i)
            RValue_Free(&copies[size_t(i)]);
    };
    try {
        // A library may raise a runtime error through its interface table.
        Extension_CallFunction(AsInstance(frame->self), AsInstance(frame->other), id - FUNCTION_ID_EXTENSION_BASE, m,
                               copies.data(), &result);
    } catch (...) {
        releaseCopies();
        RValue_Free(&result);
        VM_DropVariables(sp, m);
        throw;
    }
    releaseCopies();
    return StoreCallResult(sp, m, result);
}

ZqObjectBase* SelfOfValue(VMFrame* frame, const RValue& v, bool native, bool& failed)
{
    failed = false;
    if (RValue_Kind(&v) == VALUE_OBJECT)
        return v.pObj;
    if (RValue_Kind(&v) == VALUE_UNDEFINED || RValue_Kind(&v) == VALUE_UNSET)
        return frame->self;
    const int32_t target = RValue_ToInt32(&v);
    if (target == -1)
        return frame->self;
    if (target == -2)
        return frame->other;
    if (target == -5)
        return g_pGlobalObject;
    if (ZqObjectBase* inst = Scope_FirstOfTargetHook(target, frame->self, frame->other))
        return inst;
    if (native) {
        failed = true;
        RuntimeError("Unable to get object for index %d\n", target);
    }
    return frame->self;
}

// A bound method's "[[BoundArgs]]" array goes in front of the call's m arguments at sp: copies
// of its elements are pushed below them. Returns the new stack pointer (m grows), or null when the
// stack cannot take them.
uint8_t* PushBoundArguments(CScriptRef* method, VMFrame* frame, uint8_t* sp, int32_t& m)
{
    const RValue* bound = method->m_properties ? method->FindVarByName("[[BoundArgs]]") : nullptr;
    if (!bound || RValue_Kind(bound) != VALUE_ARRAY || !bound->pArray || bound->pArray->m_length <= 0)
        return sp;
    RefDynamicArrayOfRValue* array = bound->pArray;
    const int32_t k = array->m_length;
    // More than a stack may hold fails with the stack's own error: in the growth below, or here
    // when the size is past what a chunk size can count.
    const int64_t need = 16 * int64_t(k) + VM_STACK_MARGIN;
    if (need > INT32_MAX / 2) {
        const char* name = VM_FrameName(frame);
        RuntimeError("Stack overflow detected - %s", name ? name : "<unknown>");
        return nullptr;
    }
    sp = VM_GrowStack(frame, sp, int32_t(need));
    if (sp - frame->chunkBase < need)
        return nullptr;
    sp -= 16 * k;
    for (int32_t i = 0; i < k; ++i) {
        RValue copy;
        copy.kind = array->m_elements[i].kind;
        copy.flags = array->m_elements[i].flags;
        RValue_Copy(&copy, &array->m_elements[i]);
        Slot_Store(sp + 16 * i, copy);
    }
    m += k;
    return sp;
}

// The self of a callv whose target, self value and m arguments lie at sp: the bound self when
// given, else the one the self value names; the self value is let go. A self value that names
// nothing a built-in can run as raises, and the callv's values go with it.
ZqObjectBase* TakeCallSelf(VMFrame* frame, uint8_t* sp, int32_t m, bool native, ZqObjectBase* bound)
{
    RValue selfValue = Slot_Load<RValue>(sp + 16);
    ZqObjectBase* self = bound;
    if (!self) {
        bool failed;
        try {
            self = SelfOfValue(frame, selfValue, native, failed);
        } catch (...) {
            VM_DropVariables(sp, m + 2);
            throw;
        }
    }
    RValue_Free(&selfValue);
    return self;
}

uint8_t* CallValue(uint32_t word, uint8_t* sp, VMFrame* frame)
{
    int32_t m = int32_t(word & 0xffff);
    if (!VM_CanPop(frame, sp, 32 + 16 * int64_t(m))) {
        FatalError(frame, "Stack underflow - the code popped values it never pushed");
        return sp;
    }
    // Until the call is made, an error gives back what the callv took: no unwind releases an
    // instruction's own values.
    RValue callee = Slot_Load<RValue>(sp);
    const uint32_t kind = RValue_Kind(&callee);
    if (kind == VALUE_REAL || kind == VALUE_INT32 || kind == VALUE_INT64 || kind == VALUE_BOOL) {
        const int32_t index = RValue_ToInt32(&callee);
        const bool isScript = index >= FUNCTION_ID_SCRIPT_BASE && Script_Exists(index);
        if (index < 0 || (index >= g_BuiltinCount && !isScript)) {
            VM_DropVariables(sp, m + 2);
            RuntimeError("attempting to call invalid function with script index %d", index);
            return sp;
        }
        ZqObjectBase* self = TakeCallSelf(frame, sp, m, !isScript, nullptr);
        sp += 32;
        if (isScript) {
            CCode* entered = Script_Data(index - FUNCTION_ID_SCRIPT_BASE)->m_pCode;
            uint8_t* next = CallScriptIndex(index, m, sp, frame);
            if (frame->code == entered)
                VM_SetCalleeSelf(frame, self);
            else
                frame->self = self;
            g_CurrentOwnerToken = int64_t(reinterpret_cast<intptr_t>(self));
            return next;
        }
        return CallBuiltinIndex(index, m, sp, frame, self);
    }
    if (kind == VALUE_OBJECT && callee.pObj && callee.pObj->m_kind == OBJECT_KIND_METHOD) {
        CScriptRef* method = static_cast<CScriptRef*>(callee.pObj);
        CCode* code = method->m_code ? method->m_code : (method->m_script ? method->m_script->m_pCode : nullptr);
        const bool boundSelf = RValue_Kind(&method->m_boundSelf) == VALUE_OBJECT && method->m_boundSelf.pObj;
        ZqObjectBase* self = TakeCallSelf(frame, sp, m, code == nullptr, boundSelf ? method->m_boundSelf.pObj : nullptr);
        sp += 32;
        if (boundSelf) {
            uint8_t* moved = PushBoundArguments(method, frame, sp, m);
            if (!moved)
                return sp;
            sp = moved;
        }
        if (!code) {
            if (!method->m_native) {
                VM_DropVariables(sp, m);
                RuntimeError("Invalid callv target #1");
                return sp;
            }
            RValue result;
            RValue_SetUndefined(&result);
            {
                ContextStackScope owner(nullptr);
                NoteBuiltinCall(frame, sp, m);
                CallRoutineOrDrop(method->m_native, &result, self, frame->self, m, sp);
                frame->builtinCallTop = 0;
            }
            g_pCurrentVMFrame = frame;
            if (g_UnwindPending) {
                RValue_Free(&result);
                VM_DropVariables(sp, m);
                return sp;
            }
            return StoreCallResult(sp, m, result);
        }
        ZqObjectBase* locals = nullptr;
        if (!(code->m_codeFlags & 0x10)) {
            locals = CreateLocalsObjectFor(code);
            if (RValue_Kind(&method->m_static) == VALUE_OBJECT)
                locals->m_prototype = method->m_static.pObj;
        }
        uint8_t* next = VM_CallCode(code, m, sp, frame, locals, false);
        if (next != sp || frame->code == code) {
            VM_SetCalleeSelf(frame, self);
            g_CurrentOwnerToken = int64_t(reinterpret_cast<intptr_t>(self));
            if (code->m_codeFlags & 0x1)
                Arguments_Attach(frame->locals, method, m, frame->args);
        } else if (locals) {
            ReleaseLocalsObject(locals);
        }
        return next;
    }
    VM_DropVariables(sp, m + 2);
    if (kind == VALUE_UNSET) {
        ThrowReferenceError("Invalid callv target");
        return sp;
    }
    RuntimeError("Invalid callv target #2");
    return sp;
}

} // namespace

uint8_t* DoB(uint32_t word, uint8_t* sp, const uint8_t*, VMFrame* frame)
{
    CountBranch();
    VM_Jump(frame, frame->currentInstruction + 4 * VM_BranchWords(word));
    return sp;
}

uint8_t* DoBT(uint32_t word, uint8_t* sp, const uint8_t*, VMFrame* frame)
{
    CountBranch();
    const int32_t v = Slot_Load<int32_t>(sp);
    if (v != 0)
        VM_Jump(frame, frame->currentInstruction + 4 * VM_BranchWords(word));
    return sp + 4;
}

uint8_t* DoBF(uint32_t word, uint8_t* sp, const uint8_t*, VMFrame* frame)
{
    CountBranch();
    const int32_t v = Slot_Load<int32_t>(sp);
    if (v == 0)
        VM_Jump(frame, frame->currentInstruction + 4 * VM_BranchWords(word));
    return sp + 4;
}

uint8_t* VM::CallBuiltin(uint32_t word, uint8_t* sp, const uint8_t* operand, VMFrame* frame)
{
    return CallBuiltinIndex(Slot_Load<int32_t>(operand), int32_t(word & 0xffff), sp, frame, frame->self);
}

uint8_t* DoCall(uint32_t word, uint8_t* sp, const uint8_t* operand, VMFrame* frame)
{
    const int type = VM_FirstType(word);
    if (type == VM_TYPE_VARIABLE)
        return CallValue(word, sp, frame);
    if (type != VM_TYPE_INT || !VM_HasOperand(word)) {
        FatalError(frame, "DoCall :: Execution Engine type error");
        return sp;
    }
    const int32_t id = Slot_Load<int32_t>(operand);
    int32_t m = int32_t(word & 0xffff);
    if (id < FUNCTION_ID_SCRIPT_BASE)
        return CallBuiltinIndex(id, m, sp, frame, frame->self);
    if (id == FUNCTION_ID_SCRIPT_INDIRECT) {
        if (m < 1 || !VM_CanPop(frame, sp, 16 * int64_t(m))) {
            FatalError(frame, "call to non-existent script\n");
            return sp;
        }
        RValue first = Slot_Load<RValue>(sp);
        int32_t script = RValue_ToInt32(&first);
        RValue_Free(&first);
        if (script >= FUNCTION_ID_SCRIPT_BASE)
            script -= FUNCTION_ID_SCRIPT_BASE;
        return VM::CallScript(Script_Data(script), m - 1, sp + 16, frame, nullptr);
    }
    if (id >= FUNCTION_ID_EXTENSION_BASE)
        return CallExtensionIndex(id, m, sp, frame);
    return CallScriptIndex(id, m, sp, frame);
}

uint8_t* DoExit(uint32_t, uint8_t* sp, const uint8_t*, VMFrame* frame)
{
    if (frame->callDepth <= 0) {
        VM_StopRun(frame);
        return sp;
    }
    sp = VM::ReturnFromFrame(sp, frame) - 16;
    RValue u;
    RValue_SetUndefined(&u);
    Slot_Store(sp, u);
    return sp;
}

namespace {

int32_t Handle(ZqObjectBase* obj) { return obj ? obj->m_slotIndex + 1 : 0; }
ZqObjectBase* FromHandle(int32_t h) { return h > 0 ? ObjectSlotTable_Get(h - 1) : nullptr; }

uint8_t* SkipBlock(uint32_t word, uint8_t* sp, VMFrame* frame)
{
    // The matching popenv finds no next instance and restores self and other.
    WithRecord record{0, 0, Handle(frame->other), Handle(frame->self)};
    sp -= 16;
    Slot_Store(sp, record);
    VM_Jump(frame, frame->currentInstruction + 4 * VM_BranchWords(word));
    return sp;
}

} // namespace

uint8_t* DoPushEnv(uint32_t word, uint8_t* sp, const uint8_t*, VMFrame* frame)
{
    ZqObjectBase* target = nullptr;
    if (word & 0x800000) {
        RValue v = Slot_Load<RValue>(sp);
        sp += 16;
        if (RValue_Kind(&v) != VALUE_OBJECT) {
            RValue_Free(&v);
            FatalError(frame, "FOo");
            return SkipBlock(word, sp, frame);
        }
        target = v.pObj;
    } else {
        int32_t scope = Slot_Load<int32_t>(sp);
        sp += 4;
        if (scope == -9) {
            RValue v = Slot_Load<RValue>(sp);
            sp += 16;
            const uint32_t kind = RValue_Kind(&v);
            if (kind == VALUE_OBJECT) {
                target = v.pObj;
                scope = 0x7fffffff;
            } else if (kind == VALUE_UNDEFINED) {
                return SkipBlock(word, sp, frame);
            } else {
                // A text that is no number raises in the conversion, with the value already taken.
                try {
                    scope = RValue_ToInt32(&v);
                } catch (...) {
                    RValue_Free(&v);
                    throw;
                }
                RValue_Free(&v);
            }
        }
        if (scope == -1 || scope == -6)
            target = frame->self;
        else if (scope == -2)
            target = frame->other;
        else if (scope == -5) {
            FatalError(frame, "Cannot use global in with statement");
            return SkipBlock(word, sp, frame);
        } else if (scope == -7) {
            FatalError(frame, "Cannot use local in with statement");
            return SkipBlock(word, sp, frame);
        } else if (scope != 0x7fffffff) {
            // All instances, an instance id or an object index: with three or more instances the
            // block runs from the last gathered to the first; with two, in gathering order.
            std::vector<ZqObjectBase*> gathered;
            if (g_InstanceScopeHooks.gatherWith)
                g_InstanceScopeHooks.gatherWith(scope, gathered);
            if (gathered.empty())
                return SkipBlock(word, sp, frame);
            WithRecord record{0, 0, Handle(frame->other), Handle(frame->self)};
            ZqObjectBase* first = gathered.front();
            if (gathered.size() == 2) {
                record.next = Handle(gathered[1]);
            } else if (gathered.size() > 2) {
                first = gathered.back();
                std::vector<int32_t> rest;
                for (size_t i = 0; i + 1 < gathered.size(); ++i)
                    rest.push_back(Handle(gathered[i]));
                record.spare = WithList_Make(std::move(rest));
                record.next = WithList_Take(record.spare);
            }
            sp -= 16;
            Slot_Store(sp, record);
            frame->other = frame->self;
            frame->self = first;
            return sp;
        }
    }
    if (!target)
        return SkipBlock(word, sp, frame);
    WithRecord record{0, 0, Handle(frame->other), Handle(frame->self)};
    sp -= 16;
    Slot_Store(sp, record);
    if (((word & 0x800000) == 0) && target == frame->other && target != frame->self) {
        frame->other = frame->self;
        frame->self = target;
    } else {
        frame->other = frame->self;
        frame->self = target;
    }
    return sp;
}

uint8_t* DoPopEnv(uint32_t word, uint8_t* sp, const uint8_t*, VMFrame* frame)
{
    WithRecord record = Slot_Load<WithRecord>(sp);
    if (((word >> 16) & 0xff) != 0xf0 && record.next != 0) {
        ZqObjectBase* next = FromHandle(record.next);
        record.next = WithList_Take(record.spare);
        Slot_Store(sp, record);
        if (next) {
            frame->self = next;
            VM_Jump(frame, frame->currentInstruction + 4 * VM_BranchWords(word));
            return sp;
        }
    }
    WithList_Free(record.spare);
    frame->other = FromHandle(record.savedOther);
    frame->self = FromHandle(record.savedSelf);
    return sp + 16;
}
