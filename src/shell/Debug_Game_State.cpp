// Item 11: where the interpreter stands, its calls, globals, instances and data structures,
// in full while the editor holds the game and in a light form while it runs.
#include "shell/Debug_Commands.h"

#include "core/Game_Data.h"
#include "game/Run_Loop.h"
#include "gfx/Graphics_Primitive.h"
#include "gfx/State_Block.h"
#include "gfx/Surface.h"
#include "gfx/Texture_Table.h"
#include "shell/Debug_Data_Structures.h"
#include "shell/Debug_Items.h"
#include "shell/Debug_Objects.h"
#include "shell/Debug_Server.h"
#include "shell/Debug_Values.h"
#include "vm/Code_Entry.h"
#include "vm/Debug_Code_Address.h"
#include "vm/Debug_Reply.h"
#include "vm/VMBuffer.h"
#include "vm/VM_Exec.h"
#include "vm/ZqObjectBase.h"

#include <cstring>

namespace {

// Answers a request for the game's state: one word of flags comes in, and the reply opens with
// whether the game is held, which tells the reader which of two layouts follows. A held game sends
// memory figures and the full state, led by the running code's position; a running one sends
// globals, data structure counts and the instance list. A section that is switched off still
// leaves a count or marker in its place, so the next one can be found. Lists of unknown length
// reserve a count word and patch it after the walk.
enum : int32_t {
    kFlagInstances = 1 << 0,
    kFlagRenderState = 1 << 1,
    kFlagSurfaces = 1 << 2,
    kFlagGlobals = 1 << 3,
    kFlagLocals = 1 << 4,
    kFlagSelf = 1 << 5,
    kFlagCallStack = 1 << 6,
};

// The render states 1 to 35 as requested, the draw colour, the draw alpha's bit pattern and a
// spare word, after their count.
void Debug_WriteRenderState(DebugReply& reply, bool enabled)
{
    if (!enabled) {
        reply.U32(0);
        return;
    }
    // The 35 states, the colour, the alpha and the spare word make 38. The number is fixed, so it
    // holds only while RENDER_STATE_COUNT is 36.
    reply.U32(38);
    for (int state = 1; state < RENDER_STATE_COUNT; ++state)
        reply.U32(StateBlock.requestedRender[state]);
    reply.U32(g_DrawColour);
    // An alpha of 255 becomes 1.0 and goes out as the bits 0x3F800000; memcpy takes the bits
    // without breaking the aliasing rules.
    const float alpha = float(g_DrawAlpha) / 255.0f;
    uint32_t alphaBits;
    std::memcpy(&alphaBits, &alpha, 4);
    reply.U32(alphaBits);
    reply.U32(0);
}

// The textures that have a device texture, then each surface with its texture, after the two
// counts.
void Debug_WriteSurfaceList(DebugReply& reply, bool enabled)
{
    // Both counts precede both lists, so the two words are reserved before the first entry, even
    // when the lists are off.
    const uint32_t textureCount = reply.Placeholder();
    const uint32_t surfaceCount = reply.Placeholder();
    if (!enabled)
        return;
    uint32_t textures = 0, surfaces = 0;
    for (int32_t i = 0; i < g_TextureTableCount; ++i)
        if (const TextureEntry* entry = TextureGetUsedEntry(i); entry != nullptr && entry->pTexture != nullptr) {
            reply.I32(i);
            ++textures;
        }
    Surface_ForEach([&](const SurfaceEntry& surface) {
        reply.I32(surface.id);
        reply.I32(surface.texture);
        ++surfaces;
    });
    reply.Patch(textureCount, textures);
    reply.Patch(surfaceCount, surfaces);
}

// Hands an error over once: the pointer is dropped after sending, not freed, and a null one goes
// out as an empty string so that the field is still there.
void Debug_WritePendingError(DebugReply& reply)
{
    reply.String(g_DebugServer.pendingError != nullptr ? g_DebugServer.pendingError : "");
    g_DebugServer.pendingError = nullptr;
}

// Code inside the game data is sent as kDebugCodeBase plus its offset, so code 0x40 bytes in reads
// as kDebugCodeBase + 0x40. Null code, or code outside the data, is sent as 0 with its pc still
// following.
void WritePosition(DebugReply& reply, const uint8_t* codeBytes, int32_t pc)
{
    const bool inImage = codeBytes != nullptr && IsInGameData(codeBytes);
    reply.U64(inImage ? kDebugCodeBase + uint64_t(codeBytes - g_pGameDataBase) : 0);
    reply.U32(uint32_t(pc));
}

void WritePosition(DebugReply& reply, const VMFrame* frame)
{
    WritePosition(reply, frame->codeBytes, frame->pc);
}

void WriteArguments(DebugReply& reply, int32_t count, const RValue* args)
{
    reply.U32(uint32_t(count));
    for (int32_t i = 0; i < count && args != nullptr; ++i)
        Debug_WriteValue(args[i], reply);
}

// The arguments of the running code, then, from the innermost native frame outward, each frame
// (but the innermost, whose position the state has sent) and the script calls inside it, each
// call as its caller stood when it called.
void Debug_WriteCallStack(DebugReply& reply, const VMFrame* innermost, bool enabled)
{
    constexpr int32_t kMostCallsPerFrame = 100;
    if (!enabled) {
        // All ones stands where the argument count would be, which tells a stack that was not
        // asked for from running code with no arguments.
        reply.U32(0xFFFFFFFFu);
        return;
    }
    WriteArguments(reply, g_ArgCount, g_pArgs);
    const uint32_t at = reply.Placeholder();
    uint32_t count = 0;
    for (VMFrame* frame = const_cast<VMFrame*>(innermost); frame != nullptr; frame = frame->outer) {
        if (frame != innermost) {
            WritePosition(reply, frame);
            Debug_WriteInstanceRef(reply, frame->self);
            Debug_WriteInstanceRef(reply, frame->other);
            WriteArguments(reply, frame->argCount, frame->args);
            Debug_WriteStruct(reply, frame->locals, true);
            ++count;
        }
        uint8_t* const chunkEnd = VM_ChunkEnd(frame);
        int32_t taken = 0;
        VM_ForEachCallRecord(frame, [&](VMCallRecord* record) {
            // The limit is per native frame, as taken restarts with each one. The lambda returns
            // nothing to the walk, so records past the hundredth are still visited but neither
            // written nor counted.
            if (taken++ >= kMostCallsPerFrame)
                return;
            const VMBuffer* block = record->code->m_pCode;
            WritePosition(reply, block != nullptr ? block->m_pCode : nullptr, record->pc);
            Debug_WriteInstanceRef(reply, record->self);
            Debug_WriteInstanceRef(reply, record->other);
            // A record keeps its arguments as a byte distance back from the end of the frame's
            // chunk, so the address is found by subtracting.
            WriteArguments(reply, record->argCount, reinterpret_cast<const RValue*>(chunkEnd - record->callerArgs));
            Debug_WriteStruct(reply, record->locals, true);
            ++count;
        });
    }
    // The count covers native frames and script calls together: two frames with 3 and 2 calls give
    // 3 + 1 + 2 = 6, as the innermost frame itself is left out.
    reply.Patch(at, count);
}

void Debug_WriteGameState(DebugReply& reply, int32_t flags)
{
    if (const VMFrame* frame = g_pCurrentVMFrame) {
        WritePosition(reply, frame);
        Debug_WriteInstanceRef(reply, frame->self);
        Debug_WriteInstanceRef(reply, frame->other);
        Debug_WriteStruct(reply, frame->locals, (flags & kFlagLocals) != 0);
        // The kind is checked before the cast because self can also be an object that is not an
        // instance; the word 1 or 0 says whether a record follows.
        if ((flags & kFlagSelf) != 0 && frame->self != nullptr && frame->self->m_kind == OBJECT_KIND_INSTANCE) {
            reply.U32(1);
            Debug_WriteInstance(reply, AsInstance(frame->self));
        } else {
            reply.U32(0);
        }
        Debug_WriteCallStack(reply, frame, (flags & kFlagCallStack) != 0);
    } else {
        // With no code running, this one value replaces everything from the position to the call
        // stack. It differs from the 0 sent for code outside the game data.
        reply.U64(~uint64_t(0));
    }
    Debug_WriteGlobals(reply, (flags & kFlagGlobals) != 0);
    // Sending the text queue empties it, as sending the pending error does below, so each text
    // reaches the editor in one reply.
    Debug_WriteTextQueue(reply);
    Debug_WriteDsCounts(reply);
    Debug_WriteInstanceList(reply, (flags & kFlagInstances) != 0);
    Debug_WriteRenderState(reply, (flags & kFlagRenderState) != 0);
    Debug_WriteSurfaceList(reply, (flags & kFlagSurfaces) != 0);
    Debug_WritePendingError(reply);
}

// Leaves the text queue and the pending error untouched, so they wait for a reply that does send
// them.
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
