// Dispatch of the remote debugger's requests and the commands that act without a reply of their
// own.
#include "shell/Debug_Commands.h"

#include "core/Console.h"
#include "game/Instance_Commands.h"
#include "game/Run_Loop.h"
#include "shell/Debug_Server.h"
#include "shell/Graphics_Window.h"
#include "shell/Window_Main.h"
#include "vm/Breakpoints.h"
#include "vm/Debug_Reply.h"
#include "vm/Profiler.h"
#include "vm/Remote_Debugger.h"

namespace {

constexpr uint32_t kHeaderSize = 16;

// Shared by the replies built here and, through Debug_ReplyBuffer, by the senders of game data.
// One reply must be sent before the next is begun, since beginning clears it.
DebugReply s_reply;

// Writes the three header words: magic at byte 0, size at byte 4, command at byte 8. The size
// stays 0 until Debug_SendReply patches it.
void StartReply(uint32_t command)
{
    s_reply.Clear();
    s_reply.U32(kDebugMagic);
    s_reply.U32(0);
    s_reply.U32(command);
}

// The common reply: one item, or a batch of them (command 19). A request whose fields run past
// its bytes is not answered.
void DebugReplyPacket(uint32_t command, zqSocket* connection, DebugRequest& request)
{
    StartReply(command);
    request.Seek(kHeaderSize);
    if (command == 19) {
        // The count is signed, so a negative one is echoed but runs no item. In a batch each
        // item's number precedes its data, and the loop ends at the first field that cannot be
        // read.
        const int32_t count = request.I32();
        s_reply.U32(uint32_t(count));
        for (int32_t i = 0; i < count && !request.Failed(); ++i) {
            const int32_t item = request.I32();
            s_reply.U32(uint32_t(item));
            Debug_ReadCommand(item, s_reply, request);
        }
    } else {
        Debug_ReadCommand(int32_t(command), s_reply, request);
    }
    if (!request.Failed())
        Debug_SendReply(connection, s_reply);
}

void Step(int32_t mode)
{
    // The mode is handed over while the pause still holds; the flag is cleared after it.
    DebugStep_SetStart(mode);
    g_DebuggerPaused = 0;
}

void Restart()
{
    g_BreakpointsSuspended = true;
    Breakpoint_RestoreAll();
    Command_GameRestart();
    // Undoes what command 3 did, and leaves the window alone when the game was not paused.
    if (g_DebuggerPaused) {
        Profiler_SetPaused(false);
        g_DebuggerPaused = 0;
        DebugStep_Reset();
        if (!WindowGetFullscreen())
            BringMainWindowToFront();
    }
}

void SendPicked(zqSocket* connection)
{
    StartReply(15);
    s_reply.U32(uint32_t(g_DebugServer.pickedInstance));
    Debug_SendReply(connection, s_reply);
}

} // namespace

DebugReply& Debug_ReplyBuffer()
{
    return s_reply;
}

void Debug_SendReply(zqSocket* connection, DebugReply& reply)
{
    // Patched last, when the contents are complete; the size counts the whole reply, header
    // included.
    reply.Patch(4, reply.Size());
    Debug_Send(connection, reply.Data(), reply.Size());
}

void ProcessDebugPacket(zqSocket* connection, const uint8_t* bytes, int32_t length)
{
    // A negative length makes an empty request whose reads fail. Failed() is tested first below,
    // so the cast of a negative length to a huge unsigned bound is not relied on.
    DebugRequest request(bytes, length > 0 ? uint32_t(length) : 0);
    // Declarators of one declaration are initialised from left to right, so the words are read in
    // the order they were sent.
    const uint32_t magic = request.U32(), word = request.U32(), size = request.U32();
    const uint32_t command = request.U32();
    // A request names its own length; one too short for its header, or longer than what came, is
    // dropped.
    if (request.Failed() || magic != kDebugMagic || word != 44 || size < kHeaderSize || size > uint32_t(length))
        return;
    // Limited to the size the request names, not to what arrived: with 40 bytes received and a
    // size of 24, the commands can read 8 bytes of fields after the header.
    DebugRequest body(bytes, size);
    switch (command) {
    case 1: case 7: case 8: case 10: case 11: case 12: case 13: case 16: case 17: case 18: case 19:
        DebugReplyPacket(command, connection, body);
        break;
    case 2:
        Debug_SendGameData(connection);
        break;
    case 3:
        Profiler_SetPaused(true);
        g_DebuggerPaused = 1;
        DebugStep_Reset();
        break;
    case 4:
        DebugSetPaused(false);
        break;
    case 6: {
        body.Seek(kHeaderSize);
        const int32_t mode = body.I32();
        if (!body.Failed())
            Step(mode);
        break;
    }
    case 9:
        // DebugSetBreakpoints reads its count from the current position, so the header has to be
        // skipped here.
        body.Seek(kHeaderSize);
        DebugSetBreakpoints(body);
        break;
    case 14:
        Restart();
        break;
    case 15:
        SendPicked(connection);
        break;
    case 20:
        g_DebugServer.quitRequested = true;
        g_pErrorConsole->Printf("Got Debugger quit command\n");
        break;
    case 21:
        Debug_SendZqDebug(connection);
        break;
    default:
        g_pErrorConsole->Printf("ProcessDebugPacket called with unknown command %d\n", int(command));
        break;
    }
}
