// Item 11: where the interpreter stands, its calls, globals, instances and data structures,
// in full while the editor holds the game and in a light form while it runs.
#include "shell/Debug_Commands.h"

#include "core/Game_Data.h"
#include "game/Run_Loop.h"
#include "shell/Debug_Data_Structures.h"
#include "shell/Debug_Items.h"
#include "shell/Debug_Objects.h"
#include "shell/Debug_Server.h"
#include "shell/Debug_Values.h"
#include "vm/Debug_Code_Address.h"
#include "vm/Debug_Reply.h"
#include "vm/VM_Exec.h"
#include "vm/ZqObjectBase.h"

namespace {

enum : int32_t {
    kFlagInstances = 1 << 0,
    kFlagRenderState = 1 << 1,
    kFlagSurfaces = 1 << 2,
    kFlagGlobals = 1 << 3,
    kFlagLocals = 1 << 4,
    kFlagSelf = 1 << 5,
    kFlagCallStack = 1 << 6,
};

void WritePosition(DebugReply& reply, const VMFrame* frame)
{
    const bool inImage = frame->codeBytes != nullptr && IsInGameData(frame->codeBytes);
    reply.U64(inImage ? kDebugCodeBase + uint64_t(frame->codeBytes - g_pGameDataBase) : 0);
    reply.U32(uint32_t(frame->pc));
}

void WriteArguments(DebugReply& reply, int32_t count, const RValue* args)
{
    reply.U32(uint32_t(count));
    for (int32_t i = 0; i < count && args != nullptr; ++i)
        Debug_WriteValue(args[i], reply);
}

// The arguments of the running code, then every native frame outside the innermost one.
void Debug_WriteCallStack(DebugReply& reply, const VMFrame* innermost, bool enabled)
{
    if (!enabled) {
        reply.U32(0xFFFFFFFFu);
        return;
    }
    WriteArguments(reply, g_ArgCount, g_pArgs);
    const uint32_t at = reply.Placeholder();
    uint32_t count = 0;
    for (const VMFrame* frame = innermost->outer; frame != nullptr; frame = frame->outer, ++count) {
        WritePosition(reply, frame);
        Debug_WriteInstanceRef(reply, frame->self);
        Debug_WriteInstanceRef(reply, frame->other);
        WriteArguments(reply, frame->argCount, frame->args);
        Debug_WriteStruct(reply, frame->locals, true);
    }
    reply.Patch(at, count);
}

void Debug_WriteGameState(DebugReply& reply, int32_t flags)
{
    if (const VMFrame* frame = g_pCurrentVMFrame) {
        WritePosition(reply, frame);
        Debug_WriteInstanceRef(reply, frame->self);
        Debug_WriteInstanceRef(reply, frame->other);
        Debug_WriteStruct(reply, frame->locals, (flags & kFlagLocals) != 0);
        if ((flags & kFlagSelf) != 0 && frame->self != nullptr && frame->self->m_kind == OBJECT_KIND_INSTANCE) {
            reply.U32(1);
            Debug_WriteInstance(reply, AsInstance(frame->self));
        } else {
            reply.U32(0);
        }
        Debug_WriteCallStack(reply, frame, (flags & kFlagCallStack) != 0);
    } else {
        reply.U64(~uint64_t(0));
    }
    Debug_WriteGlobals(reply, (flags & kFlagGlobals) != 0);
    Debug_WriteTextQueue(reply);
    Debug_WriteDsCounts(reply);
    Debug_WriteInstanceList(reply, (flags & kFlagInstances) != 0);
    // The render-state block is not sent: the editor reads it as absent.
    reply.U32(0);
    // The texture and surface lists: none listed.
    reply.U32(0);
    reply.U32(0);
    reply.String(g_DebugServer.pendingError != nullptr ? g_DebugServer.pendingError : "");
    g_DebugServer.pendingError = nullptr;
}

void Debug_WriteLightState(DebugReply& reply, int32_t flags)
{
    Debug_WriteGlobals(reply, (flags & kFlagGlobals) != 0);
    Debug_WriteDsCounts(reply);
    Debug_WriteInstanceList(reply, (flags & kFlagInstances) != 0);
}

} // namespace

void Debug_WriteState(DebugReply& reply, DebugRequest& request)
{
    const int32_t flags = request.I32();
    if (request.Failed())
        return;
    reply.U32(g_DebuggerPaused ? 1 : 0);
    if (g_DebuggerPaused) {
        Debug_WriteMemory(reply);
        Debug_WriteGameState(reply, flags);
    } else {
        Debug_WriteLightState(reply, flags);
    }
}
