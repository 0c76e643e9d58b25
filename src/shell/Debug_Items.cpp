// The read items of the common reply: status, picked instance and buffers here; the game state,
// instances, objects, arrays, data structures, watches and images beside them.
#include "shell/Debug_Commands.h"
#include "shell/Debug_Items.h"
#include "shell/Debug_Data_Structures.h"
#include "shell/Debug_Objects.h"
#include "shell/Debug_Watches.h"

#include "core/Console.h"
#include "core/Debug_MemoryUsage.h"
#include "data/Buffer_Class.h"
#include "data/Buffer_Table.h"
#include "game/Game_Header.h"
#include "game/Run_Loop.h"
#include "shell/Debug_Server.h"
#include "vm/Debug_Reply.h"
#include "vm/Profiler.h"
#include "vm/Remote_Debugger.h"

#include <algorithm>
#include <cstdint>

namespace {

// Routes an item number of the common reply to its writer, and holds the writers for status and
// buffer pages along with the memory and text fields that other items reuse. A status request is
// more than a read: it empties the collected frame rates, events and console text, and sets the
// profiler and frame pacing from its flags. Buffers are sent one page at a time, each with its
// header.
constexpr int32_t kBufferPage = 1024;

void Debug_WriteStatus(DebugReply& reply, DebugRequest& request)
{
    const uint32_t token = request.U32();
    const int32_t flags = request.I32();
    if (request.Failed())
        return;
    reply.U32(g_DebuggerPaused ? 1 : 0);
    reply.U32(token);
    // From major version 2 on, each frame rate collected since the last status is sent; before
    // that, only their average.
    if (GameHeader_MajorVersion() >= 2) {
        reply.U32(uint32_t(g_DebugServer.frameRates.size()));
        for (float rate : g_DebugServer.frameRates)
            reply.F32(rate);
        reply.I32(g_Fps);
        g_DebugServer.frameRates.clear();
    } else {
        const int32_t count = g_DebugServer.frameRateCount;
        // The average is cut to a whole number, so a sum of 179 over 3 gives 59; with nothing
        // collected it is 0 and the division is skipped.
        reply.I32(count > 0 ? int32_t(g_DebugServer.frameRateSum / float(count)) : 0);
        g_DebugServer.frameRateSum = 0.0f;
        g_DebugServer.frameRateCount = 0;
    }
    Debug_WriteMemory(reply);
    if (GameHeader_MajorVersion() >= 2) {
        reply.U16(uint16_t(Debug_EventCount()));
        for (uint32_t i = 0; i < Debug_EventCount(); ++i) {
            reply.U16(Debug_EventNumber(i));
            reply.String(Debug_EventText(i));
        }
        Debug_ClearEvents();
    }
    Debug_WriteTextQueue(reply);
    // Both settings follow each request: flags of 0 turn the profiler off and pacing on, flags of
    // 3 do the reverse. This comes before the profiler's own data is sent, so that call already
    // sees the new setting.
    Profiler_SetEnabled((flags & 1) != 0);
    g_FramePacingOn = (flags & 2) != 0 ? 0 : 1;
    ProfilerSendToDebugger(reply);
}

void Debug_WriteBuffers(DebugReply& reply, DebugRequest& request)
{
    const int32_t count = request.I32();
    reply.U32(uint32_t(count));
    for (int32_t i = 0; i < count && !request.Failed(); ++i) {
        const int32_t index = request.I32();
        const uint32_t page = request.U32();
        reply.U32(uint32_t(index));
        IBuffer* buffer = Buffer_Get(index);
        if (buffer == nullptr || request.Failed()) {
            // All ones takes the place of the size, and no other header field follows for this
            // buffer.
            reply.U32(0xFFFFFFFFu);
            continue;
        }
        const int32_t size = buffer->m_Size;
        // The product is taken in 64 bits, since a large page number times 1024 would not fit in
        // 32.
        int64_t offset = int64_t(page) * kBufferPage;
        // A page past the end falls back to the last one: with 2500 bytes, page 9 moves to offset
        // 2048 and sends 452 bytes. An empty buffer ends at offset 0 with length 0, as -1 / 1024
        // is 0.
        if (offset >= size)
            offset = int64_t((size - 1) / kBufferPage) * kBufferPage;
        const int32_t length = int32_t(std::clamp<int64_t>(size - offset, 0, kBufferPage));
        reply.U32(uint32_t(size));
        reply.U32(uint32_t(buffer->m_Type));
        reply.U32(uint32_t(buffer->m_Alignment));
        reply.U32(uint32_t(buffer->m_Cursor));
        reply.U32(uint32_t(offset));
        reply.U32(uint32_t(length));
        if (length > 0)
            reply.Raw(buffer->m_pData + offset, size_t(length));
    }
}

} // namespace

void Debug_WriteMemory(DebugReply& reply)
{
    int64_t heap = 0, free = 0;
    GetMemoryUsage(&heap, &free);
    // The debugger's own buffers are taken off so that they do not count as the game's memory.
    heap -= int64_t(Debug_ReplyBuffer().Capacity() + Debug_TextQueueCapacity());
    // The reply has 32 bits for it: a larger heap reads as the most they hold, not as what is left over.
    reply.U32(uint32_t(std::clamp<int64_t>(heap, 0, UINT32_MAX)));
    reply.U64(uint64_t(free));
}

// The length includes the closing zero byte: five queued characters send 6, and a length of 0
// sends 1 and the zero byte alone.
void Debug_WriteTextQueue(DebugReply& reply)
{
    uint32_t length = 0;
    const char* text = Debug_QueuedText(&length);
    reply.U32(length + 1);
    if (text != nullptr)
        reply.Raw(text, length);
    reply.U8(0);
    Debug_ClearTextQueue();
}

bool Debug_ReadCommand(int32_t item, DebugReply& reply, DebugRequest& request)
{
    switch (item) {
    case 1: Debug_WriteStatus(reply, request); return true;
    case 7: Debug_WriteInstances(reply, request); return true;
    case 8: Debug_WriteObjects(reply, request); return true;
    case 10: Debug_EvaluateWatches(reply, request); return true;
    case 11: Debug_WriteState(reply, request); return true;
    case 12: Debug_WriteArrays(reply, request); return true;
    case 13: Debug_WriteDsContents(reply, request); return true;
    case 17: Debug_SetDsValue(reply, request); return true;
    case 18: Debug_WriteImages(reply, request); return true;
    case 15: reply.U32(uint32_t(g_DebugServer.pickedInstance)); return true;
    case 16: Debug_WriteBuffers(reply, request); return true;
    // An unknown item writes nothing to the reply and returns false. True means only that the item
    // was known, not that its request could be read in full.
    default:
        g_pDebugConsole->Printf("Debug_ReadCommand: unknown command %d\n", int(item));
        return false;
    }
}
