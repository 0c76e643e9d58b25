// The remote debugger's server and its service: listening, the editor's connection, the frame's
// tick, the paused loop and the ping datagram.
#include "shell/Debug_Server.h"

#include "core/Console.h"
#include "core/Timing.h"
#include "game/Game_Header.h"
#include "game/Instance.h"
#include "game/Options_Ini.h"
#include "game/Room.h"
#include "game/Run_Loop.h"
#include "net/Function_Networking.h"
#include "net/Network_Debugger_Hooks.h"
#include "net/Network_Protocol.h"
#include "net/Network_Server.h"
#include "net/Network_Socket.h"
#include "shell/Debug_Commands.h"
#include "shell/Debug_Watches.h"
#include "shell/Graphics_Window.h"
#include "shell/IO_Input.h"
#include "shell/Input_Events.h"
#include "shell/Runner.h"
#include "shell/Window_Main.h"
#include "vm/Breakpoints.h"
#include "vm/Profiler.h"
#include "vm/Remote_Debugger.h"

#include <cstring>

// Serves the editor from three loops that share g_DebugServer and s_interface: DebugServer_Tick,
// DebuggerPausedLoop while the game is held, and WaitForEditor until the breakpoints have arrived.
// They reach the socket through Debug_PollServer, and network events come back through
// OnConnected, OnPacket and OnDisconnected, which a static initializer puts in the hook tables.
// CreateDebuggerServer has to run first, since a null s_interface turns the tick and the poll into
// no-ops. If DebuggerCreateIPSocket opened a socket, the tick also sends pings until an editor
// connects.
DebugServerState g_DebugServer;

namespace {

struct DebugNetworkInterface
{
    zqServer* server = nullptr;
    uint8_t ready = 0;
};
DebugNetworkInterface* s_interface = nullptr;

constexpr int kPortAttempts = 5;
constexpr int64_t kPingInterval = 500000;
constexpr uint32_t kDeadFlags = 0x1 | 0x2 | 0x100000;

void PingIP()
{
    const int64_t now = Timing_Time();
    if (now - g_DebugServer.lastPing <= kPingInterval)
        return;
    // DebuggerDestroyIPSocket frees the slot under the same lock, so the slot cannot go away
    // between the inUse test and the send.
    SocketLock lock;
    // Stamped before the slot is checked, so a dead slot is also retried only once per interval.
    g_DebugServer.lastPing = now;
    g_pErrorConsole->Printf("PingIP %s Port:%d\n", g_DebuggerHost.c_str(), g_DebuggerIpPort);
    const int32_t slot = g_DebugServer.pingSocket;
    if (slot < 0 || slot >= kSocketSlotCount || !g_SocketTable[slot].inUse)
        return;
    // Spelled as characters to leave out the terminating zero: exactly 8 bytes go out.
    static constexpr uint8_t kPing[] = {'T', 'Q', 'S', ':', 'P', 'i', 'n', 'g'};
    const int sent = Network_SendUdp(slot, g_DebuggerHost.c_str(), g_DebuggerIpPort, kPing, int32_t(sizeof kPing), true);
    g_pDebugConsole->Printf("---sent= %d\n", sent);
}

// The instance under the mouse when the left button goes down while the game is paused.
void Debug_PickInstance()
{
    const bool down = IO_MouseButtonDown(1, 0);
    // Only a change of the button counts, so holding it down picks once and a release is merely
    // recorded.
    if (down == g_DebugServer.lastButton)
        return;
    g_DebugServer.lastButton = down;
    if (!down || g_pCurrentRoom == nullptr)
        return;
    // Cleared before the search, so a click that hits nothing leaves -1 and not the previous pick.
    g_DebugServer.pickedInstance = -1;
    for (CInstance* inst = g_pCurrentRoom->m_active.head; inst != nullptr; inst = inst->m_pNextDepth) {
        if ((inst->m_instFlags & kDeadFlags) != 0)
            continue;
        if (inst->CollisionPoint(float(g_MouseRoomX), float(g_MouseRoomY), true)) {
            g_DebugServer.pickedInstance = inst->i_id;
            return;
        }
    }
}

void SampleFrameRate()
{
    // A g_DeltaTime of 16667 gives about 60; zero or less gives 0 instead of a division by zero.
    const float rate = g_DeltaTime > 0 ? 1000000.0f / float(g_DeltaTime) : 0.0f;
    if (GameHeader_MajorVersion() >= 2) {
        if (g_DebugServer.frameRates.capacity() == 0)
            g_DebugServer.frameRates.reserve(128);
        // Once 128 rates are held, those of later frames are dropped until the list is emptied.
        if (g_DebugServer.frameRates.size() < 128)
            g_DebugServer.frameRates.push_back(rate);
    } else {
        g_DebugServer.frameRateSum += rate;
        ++g_DebugServer.frameRateCount;
    }
}

void OnConnected(zqSocket* socket)
{
    g_DebugServer.connection = socket;
    // Pings have done their work once the editor is here; this also clears pingActive, so the tick
    // stops sending them.
    DebuggerDestroyIPSocket();
    SetDebuggerConnected(true);
}

void OnDisconnected(zqSocket* socket)
{
    if (socket == g_DebugServer.connection)
        g_DebugServer.connection = nullptr;
    Breakpoint_Reset();
    // Clears g_DebuggerPaused, which lets DebuggerPausedLoop end instead of waiting for an editor
    // that has gone.
    DebugSetPaused(false);
    SetDebuggerConnected(false);
}

void OnPacket(zqSocket* socket, const uint8_t* data, int32_t length)
{
    ProcessDebugPacket(socket, data, length);
}

bool ServerExists()
{
    return s_interface != nullptr;
}

bool IsConnected()
{
    return g_DebugServer.connected;
}

void PauseOnError(const char* text)
{
    // The text is borrowed, not copied: it has to outlive the paused loop, after which the pointer
    // is cleared.
    g_DebugServer.pendingError = text;
    // A step mode left at 0 or above would make the paused loop return after its first round.
    g_DebugStep.mode = -1;
    DebuggerPausedLoop();
    g_DebugServer.pendingError = nullptr;
}

void WaitForEditor()
{
    if (s_interface == nullptr || !g_DebuggerWaiting)
        return;
    g_pErrorConsole->Printf("Waiting for debugger to connect...\n");
    // The tick clears g_DebuggerWaiting as soon as the game is not paused, so it is mostly
    // breakpointsReceived that holds this loop. The tick can also destroy the server, hence the
    // test of s_interface on every round.
    while (s_interface != nullptr && (g_DebuggerWaiting || !g_DebugServer.breakpointsReceived) && !g_QuitSeen) {
        DebugServer_Tick();
        PumpPendingMessages();
        Timing_Sleep(1000, false);
    }
}

// The comma expression assigns both tables during static initialization and yields true. Entries
// are matched by position, so their order must follow the members of the hook structs.
const bool s_filled = (g_NetworkDebuggerHooks = {OnConnected, OnDisconnected, OnPacket},
                       g_RemoteDebuggerHooks = {ServerExists, IsConnected, StartDebuggerThread, StopDebuggerThread,
                                                PauseOnError, DebugServer_Tick, DebuggerPausedLoop,
                                                Debug_OnRoomRequest, WaitForEditor, Debug_EvaluateCondition,
                                                Debug_ScratchInstance},
                       true);

} // namespace

void Debug_InitRemoteInterface() {}

void Debug_PollServer()
{
    if (s_interface != nullptr && s_interface->server != nullptr)
        s_interface->server->Process();
}

bool CreateDebuggerServer()
{
    if (s_interface != nullptr) {
        g_pErrorConsole->Printf("m_Debugger already set\n");
        return false;
    }
    s_interface = new DebugNetworkInterface{new zqServer(false), 1};
    zqServer* server = s_interface->server;
    // Only the editor may read and change the game: the loopback address, or the one editor
    // address the options name.
    char allowed[16] = {};
    // A host that is set but does not resolve also ends in loopback only.
    if (!g_DebuggerHost.empty() && Network_Resolve(g_DebuggerHost.c_str(), allowed))
        std::memcpy(server->m_allowedPeer, allowed, sizeof allowed);
    else
        server->m_bLoopbackOnly = true;
    g_DebugServer.port = g_GameHeader.debuggerPort;
    for (int attempt = 0; attempt < kPortAttempts; ++attempt) {
        g_pErrorConsole->Printf("Creating Debugger server port:%d\n", g_DebugServer.port);
        if (server->Listen(eSocketType_tcp, g_DebugServer.port, 1, true) == 0) {
            g_pErrorConsole->Printf("[DbgServer]%d\n", g_DebugServer.port);
            return true;
        }
        // Not advanced after the last failure, so port names the last one tried: starting at 6502,
        // the five attempts end at 6506.
        if (attempt + 1 < kPortAttempts)
            ++g_DebugServer.port;
    }
    return false;
}

void DestroyDebuggerServer()
{
    if (s_interface == nullptr)
        return;
    // The interface holds a raw pointer and has no destructor of its own, so the server is deleted
    // first.
    delete s_interface->server;
    delete s_interface;
    s_interface = nullptr;
}

void DebuggerCreateIPSocket()
{
    if (g_DebuggerHost.empty())
        return;
    g_pErrorConsole->Printf("DebuggerCreateIPSocket\n");
    g_DebugServer.pingSocket = CreateSocket(eSocketType_udp, false, 0);
    // A negative slot means the socket could not be made; pinging then stays off.
    g_DebugServer.pingActive = g_DebugServer.pingSocket >= 0;
}

void DebuggerDestroyIPSocket()
{
    if (g_DebugServer.pingSocket >= 0) {
        g_pErrorConsole->Printf("DebuggerDestroyIPSocket %d\n", g_DebugServer.pingSocket);
        SocketLock lock;
        FreeSocket(g_DebugServer.pingSocket);
        g_DebugServer.pingSocket = -1;
    }
    g_DebugServer.pingActive = false;
}

void SetDebuggerConnected(bool connected)
{
    g_DebugServer.connected = connected;
    g_DebugLoopWanted = connected;
    g_pErrorConsole->Printf(connected ? "Debugger connected\n" : "Debugger disconnected\n");
    // Frame pacing comes back on and the profiler goes off, so neither outlasts the session.
    if (!connected) {
        g_FramePacingOn = 1;
        Profiler_SetEnabled(false);
    }
}

void DebugSetPaused(bool paused)
{
    Profiler_SetPaused(paused);
    g_DebuggerPaused = paused ? 1 : 0;
    // Drops any step request, both on pausing and on resuming.
    DebugStep_Reset();
    if (!paused && !WindowGetFullscreen())
        BringMainWindowToFront();
}

void DebugServer_Tick()
{
    if (s_interface == nullptr)
        return;
    g_DebugLastService = Timing_Time();
    // Requests see and change clean code.
    Breakpoint_RestoreAll();
    Debug_PollServer();
    // Patched again only after the poll, so breakpoints that requests added or removed are taken
    // into account.
    Breakpoint_PatchAll();
    if (g_DebuggerWaiting && !g_DebuggerPaused)
        g_DebuggerWaiting = 0;
    if (g_DebugServer.pingActive)
        PingIP();
    if (g_DebuggerPaused)
        Debug_PickInstance();
    else
        SampleFrameRate();
    // A quit request waits until the editor has disconnected, so the connection is not cut by it.
    if (!g_DebugServer.connected && g_DebugServer.quitRequested) {
        g_pErrorConsole->Printf("Killing debug server\n");
        g_DebugServer.quitRequested = false;
        DestroyDebuggerServer();
    }
}

bool DebuggerPausedLoop()
{
    g_DebugBreakNow = 0;
    g_DebuggerPaused = 1;
    // Runs at least one round, so messages are pumped and the editor is served even if a quit was
    // already seen. Returns true for a step request, false when the game resumes or quits.
    do {
        Debug_PickInstance();
        g_DebugLastService = Timing_Time();
        ProcessMessages();
        Debug_PollServer();
        // Tested before the pause flag, so a step is reported as true even if the same poll also
        // cleared the pause.
        if (g_DebugStep.mode >= 0)
            return true;
    } while (g_DebuggerPaused && !g_QuitSeen);
    return false;
}

void Debug_OnRoomRequest()
{
    // Acts once per suspension: with the flag cleared, further room requests change nothing.
    if (s_interface != nullptr && g_BreakpointsSuspended) {
        g_BreakpointsSuspended = false;
        Breakpoint_PatchAll();
    }
}

void Debug_Send(zqSocket* connection, const uint8_t* bytes, uint32_t size)
{
    if (connection != nullptr)
        connection->Send(bytes, int32_t(size));
}
