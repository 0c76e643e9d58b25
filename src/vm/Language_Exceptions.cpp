#include "vm/Language_Exceptions.h"

#include "vm/Code_Entry.h"
#include "vm/GCObjectContainer.h"
#include "vm/GC_Object.h"
#include "vm/Object_Property.h"
#include "vm/RuntimeError.h"
#include "vm/VMBuffer.h"
#include "vm/VM_Exec.h"

#include <cstring>
#include <string>

RValue g_ThrownValue = {{0}, 0, VALUE_UNDEFINED};
bool g_ThrowInFlight = false;
bool g_UnwindPending = false;
VMFrame* g_UnwindTargetContext = nullptr;
uint8_t* g_UnwindStackTop = nullptr;
int32_t g_UnwindArgCount = -1;
RValue* g_UnwindArgsSlot = nullptr;
RValue g_UnhandledExceptionHandler = {{0}, 0, VALUE_UNDEFINED};

void ThrowValue(const RValue* value)
{
    RValue copy;
    copy.kind = value->kind;
    copy.flags = value->flags;
    RValue_Copy(&copy, value);
    RValue_Free(&g_ThrownValue);
    g_ThrownValue = copy;
    g_ThrowInFlight = true;
    UnwindToHandler();
}

ThrowInFlight Throw_SetAside()
{
    ThrowInFlight state{g_ThrownValue, g_ThrowInFlight, g_UnwindTargetContext};
    RValue_SetUndefined(&g_ThrownValue);
    g_ThrowInFlight = false;
    g_UnwindTargetContext = nullptr;
    return state;
}

void Throw_Restore(ThrowInFlight& state)
{
    RValue_Free(&g_ThrownValue);
    g_ThrownValue = state.value;
    g_ThrowInFlight = state.inFlight;
    g_UnwindTargetContext = state.target;
    RValue_SetUndefined(&state.value);
}

namespace {

// The instruction a frame's running call is in the middle of, -1 when that is not known: the
// built-in call it noted, or the instruction the frame last started, while the frame's position
// is still just past it (an error raised on the way into a call leaves it elsewhere).
int32_t RunningInstruction(const VMFrame* frame)
{
    const int32_t at = frame->currentInstruction;
    if (frame->builtinCallTop != 0)
        return at;
    const VMBuffer* block = frame->code ? frame->code->m_pCode : nullptr;
    if (!block || !block->m_pCode || at < 0 || at % 4 != 0 || at >= block->m_size - 3)
        return -1;
    const int32_t after = at + int32_t(VM_InstructionLength(Slot_Load<uint32_t>(block->m_pCode + at)));
    return after == frame->pc ? at : -1;
}

} // namespace

// Every call the unwind leaves gives back the values it has on its stack under the instruction it
// is in the middle of (an instruction that raised gives back its own operands); the call that
// takes over keeps those it had at its try. A frame's running call is in the middle of the
// instruction it last started: a built-in call, whose noted top confirms where its values end,
// or any other; each call below it is in the middle of the call that entered the one above.
void UnwindToHandler()
{
    VMFrame* current = g_pCurrentVMFrame;
    for (VMFrame* frame = current; frame; frame = frame->outer) {
        int32_t callOffset = RunningInstruction(frame);
        int32_t callTop = frame->builtinCallTop;
        frame->builtinCallTop = 0;
        VMCallRecord* record = frame->callRecord;
        while (frame->callDepth > 0 && record && !record->tryList) {
            VM_DropValuesUnderCall(frame, callOffset, callTop, nullptr);
            callTop = record->callerTop;
            VM::ReturnFromFrame(nullptr, frame);
            callOffset = VM_InstructionBeforePc(frame);
            record = frame->callRecord;
        }
        g_UnwindPending = true;
        TryRecord* head = record ? record->tryList : nullptr;
        if (head && (head->catchTarget != -1 || head->finallyTarget != -1)) {
            uint8_t* end = VM_ChunkEnd(frame);
            VM_DropValuesUnderCall(frame, callOffset, callTop, end - head->stackOffset);
            const int32_t target = head->catchTarget != -1 ? head->catchTarget : head->finallyTarget;
            VM_Jump(frame, target);
            g_UnwindTargetContext = frame;
            g_UnwindStackTop = end - head->stackOffset;
            g_UnwindArgCount = head->savedArgCount;
            g_UnwindArgsSlot = reinterpret_cast<RValue*>(end - head->savedArgsOffset);
            frame->self = head->savedSelf;
            frame->other = head->savedOther;
            return;
        }
        VM_DropValuesUnderCall(frame, callOffset, callTop, nullptr);
    }
    g_UnwindPending = false;
    const RValue* v = &g_ThrownValue;
    if (RValue_Kind(v) == VALUE_OBJECT && v->pObj && v->pObj->m_class &&
        std::strcmp(v->pObj->m_class, "ZqTQLException") == 0)
        throw ZqTQLException(v);
    const std::string text = VM_ValueText(v);
    const RValue* callstack = RValue_Kind(v) == VALUE_OBJECT && v->pObj ? v->pObj->FindVarByName("callstack") : nullptr;
    if (callstack && RValue_Kind(callstack) == VALUE_STRING)
        RuntimeError("Unable to find a handler for exception %s\n%s\n", text.c_str(), RValue_GetString(callstack));
    else
        RuntimeError("Unable to find a handler for exception %s\n", text.c_str());
}

bool CheckTryCatchHandler()
{
    for (VMFrame* frame = g_pCurrentVMFrame; frame; frame = frame->outer) {
        VMCallRecord* record = frame->callRecord;
        uint8_t* end = VM_ChunkEnd(frame);
        for (int32_t step = 0; record; ++step) {
            if (record->tryList)
                return record->tryList->catchTarget != -1 || record->tryList->finallyTarget != -1;
            if (!record->code || step >= frame->callDepth)
                break;
            record = record->callerRecord < 0 ? nullptr : reinterpret_cast<VMCallRecord*>(end - record->callerRecord);
        }
    }
    return false;
}

uint8_t* ResumeAtHandler(VMFrame* frame)
{
    uint8_t* sp = g_UnwindStackTop - 16;
    RValue copy;
    copy.kind = g_ThrownValue.kind;
    copy.flags = g_ThrownValue.flags;
    RValue_Copy(&copy, &g_ThrownValue);
    Slot_Store(sp, copy);
    g_ArgCount = g_UnwindArgCount;
    g_pArgs = g_UnwindArgsSlot;
    frame->argCount = g_UnwindArgCount;
    frame->args = g_UnwindArgsSlot;
    g_UnwindPending = false;
    g_pCurrentVMFrame = frame;
    return sp;
}

void ThrowReferenceError(const char* message)
{
    RValue error;
    RValue_NewStruct(&error);
    ZqObjectBase* obj = error.pObj;
    obj->m_class = "Error";
    SetVarString(obj, "message", message ? message : "", 0);
    SetVarString(obj, "name", "ReferenceError", 0);
    char* callstack = BuildCallStackText();
    SetVarString(obj, "callstack", callstack, 0);
    StringFree(callstack);
    ThrowValue(&error);
}

ZqObjectBase* Code_GetStaticStruct(CCode* code)
{
    return code->GetMethodObject();
}
