// Watches and breakpoint conditions: code the editor compiled, linked into this run's variable and
// function ids and run with the caller's self, other and locals.
#include "shell/Debug_Watches.h"

#include "core/CommandLine_Switches.h"
#include "core/Game_Data_Reader.h"
#include "game/Instance.h"
#include "shell/Debug_Values.h"
#include "vm/Code_Check.h"
#include "vm/Code_Entry.h"
#include "vm/Code_Function.h"
#include "vm/Code_Variable.h"
#include "vm/Debug_Reply.h"
#include "vm/Language_Exceptions.h"
#include "vm/Remote_Debugger.h"
#include "vm/RuntimeError.h"
#include "vm/VMBuffer.h"
#include "vm/VM_Exec.h"
#include "vm/VM_Handlers.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kStringPushWord = 0xC0070000u;
constexpr uint32_t kVariableIdMask = 0x07FFFFFFu;

CInstance* s_scratch = nullptr;

// Replaces the bits of mask in the word at an offset; false when the word lies outside the code.
bool Patch(std::vector<uint8_t>& code, uint64_t at, uint32_t value, uint32_t mask)
{
    if (at + 4 > code.size())
        return false;
    uint32_t word;
    std::memcpy(&word, code.data() + at, 4);
    word = (word & ~mask) | (value & mask);
    std::memcpy(code.data() + at, &word, 4);
    return true;
}

// Runs linked code in a frame of its own, with the self, other and locals of the code the game is
// in; an error while it runs makes the result "Unable to evaluate".
void Run(std::vector<uint8_t>& code, RValue* result)
{
    VMFrame* frame = g_pCurrentVMFrame;
    if (s_scratch == nullptr)
        s_scratch = new CInstance(0.0f, 0.0f, 0, 0, false);
    ZqObjectBase* self = frame != nullptr ? frame->self : AsObject(s_scratch);
    ZqObjectBase* other = frame != nullptr ? frame->other : AsObject(s_scratch);
    const bool suppress = g_SuppressErrors, dialogs = g_ShowErrorDialogs;
    const DebugStepRequest step = g_DebugStep;
    g_SuppressErrors = true;
    g_ErrorWhileSuppressed = false;
    g_ShowErrorDialogs = false;
    g_DebugStep.mode = -1;
    auto* entry = new CCode(-1, 0);
    entry->m_pName = "watch";
    auto* block = new VMBuffer();
    block->m_pCode = new uint8_t[code.size()];
    std::memcpy(block->m_pCode, code.data(), code.size());
    block->m_size = int32_t(code.size());
    block->m_ownsCode = true;
    entry->m_pCode = block;
    // The code runs as a chain of its own: an error it does not catch ends it there and never
    // unwinds into the code the game is held in, whose handlers, stack and throw in flight stay as
    // they are.
    ThrowInFlight gameThrow = Throw_SetAside();
    g_pCurrentVMFrame = nullptr;
    try {
        VM::Exec(entry, self, other, result, frame != nullptr ? frame->locals : nullptr, 0, nullptr);
    } catch (...) {
        g_ErrorWhileSuppressed = true;
    }
    g_pCurrentVMFrame = frame;
    Throw_Restore(gameThrow);
    delete entry;
    g_DebugStep = step;
    if (g_ErrorWhileSuppressed) {
        RValue_Free(result);
        RValue_SetString(result, "Unable to evaluate");
    }
    g_ErrorWhileSuppressed = false;
    g_SuppressErrors = suppress;
    g_ShowErrorDialogs = dialogs;
}

// The load-time check of the editor's code. A block it refuses cannot be evaluated; its report
// is not raised, which would end the game over a watch.
bool CheckQuietly(const std::vector<uint8_t>& code)
{
    const bool suppress = g_SuppressErrors, errorWhileSuppressed = g_ErrorWhileSuppressed, loadFailed = g_GameDataLoadFailed;
    g_SuppressErrors = true;
    const bool passed = Code_CheckBlock(0, "watch", code.data(), uint32_t(code.size()), 0);
    g_SuppressErrors = suppress;
    g_ErrorWhileSuppressed = errorWhileSuppressed;
    g_GameDataLoadFailed = loadFailed;
    return passed;
}

} // namespace

void Debug_LinkCode(DebugRequest& request, bool condition, DebugLinkedCode& out)
{
    std::vector<uint8_t>& code = out.code;
    uint32_t count = 0;
    request.Bytes(&count);
    const uint8_t* bytes = request.Bytes(&count);
    code.assign(bytes, bytes + (bytes != nullptr ? count : 0));
    bool linked = true;
    const uint32_t names = request.U32();
    for (uint32_t i = 0; i < names && !request.Failed(); ++i) {
        const std::string name = request.Text();
        const uint32_t refs = request.U32();
        for (uint32_t r = 0; r < refs && !request.Failed(); ++r) {
            const uint32_t kind = request.U32(), offset = request.U32();
            const int id = Variable_FindForDebugger(name.c_str(), int(kind));
            linked &= Patch(code, uint64_t(offset) + 4, uint32_t(id), kVariableIdMask);
        }
    }
    const uint32_t functions = request.U32();
    for (uint32_t i = 0; i < functions && !request.Failed(); ++i) {
        const std::string name = request.Text();
        int32_t id = -1;
        Function_Find(name.c_str(), &id);
        const uint32_t refs = request.U32();
        for (uint32_t r = 0; r < refs && !request.Failed(); ++r)
            linked &= Patch(code, uint64_t(request.U32()) + (condition ? 4 : 0), uint32_t(id), ~0u);
    }
    const uint32_t strings = request.U32();
    for (uint32_t i = 0; i < strings && !request.Failed(); ++i)
        out.strings.push_back(request.Text());
    const uint32_t patches = request.U32();
    for (uint32_t i = 0; i < patches && !request.Failed(); ++i) {
        const uint32_t offset = request.U32();
        linked &= offset >= 4 && Patch(code, uint64_t(offset) - 4, kStringPushWord, ~0u);
    }
    out.linked = linked && !request.Failed() && !code.empty() && CheckQuietly(code);
}

void Debug_Evaluate(DebugLinkedCode& linked, RValue* result)
{
    RValue_SetUndefined(result);
    result->kind = VALUE_UNSET;
    if (!linked.linked) {
        RValue_SetString(result, "Unable to evaluate");
        return;
    }
    const std::vector<std::string>* saved = g_DebuggerStrings;
    g_DebuggerStrings = &linked.strings;
    Run(linked.code, result);
    g_DebuggerStrings = saved;
}

void Debug_EvaluateWatches(DebugReply& reply, DebugRequest& request)
{
    const uint32_t count = request.U32();
    reply.U32(count);
    for (uint32_t i = 0; i < count && !request.Failed(); ++i) {
        const uint32_t id = request.U32();
        DebugLinkedCode linked;
        Debug_LinkCode(request, false, linked);
        if (request.Failed())
            return;
        RValue result;
        Debug_Evaluate(linked, &result);
        reply.U32(id);
        Debug_WriteValue(result, reply);
        RValue_Free(&result);
    }
}

ZqObjectBase* Debug_ScratchInstance()
{
    return s_scratch != nullptr ? AsObject(s_scratch) : nullptr;
}

bool Debug_EvaluateCondition(const uint8_t* condition, int32_t length)
{
    DebugRequest request(condition, uint32_t(length));
    DebugLinkedCode linked;
    Debug_LinkCode(request, true, linked);
    RValue result;
    Debug_Evaluate(linked, &result);
    const bool stop = !linked.linked || RValue_Kind(&result) == VALUE_STRING || result.val > 0.5;
    RValue_Free(&result);
    return stop;
}
