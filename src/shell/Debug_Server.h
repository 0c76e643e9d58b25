#pragma once
// The remote debugger's server: one listening socket that accepts one editor, the service of
// each frame, the loop that holds the game while the editor has it paused, the thread that
// serves the editor while a blocking dialog holds the main loop, and the datagram that announces
// the game to an editor named in the options.
#include <cstdint>
#include <vector>

class zqSocket;

void Debug_InitRemoteInterface();
// Opens the server on the header's port, trying the next four when one is taken.
bool CreateDebuggerServer();
void DestroyDebuggerServer();
void DebuggerCreateIPSocket();
void DebuggerDestroyIPSocket();
void DebugServer_Tick();
// Accepts, reads and serves what the editor sent.
void Debug_PollServer();
bool DebuggerPausedLoop();
void StartDebuggerThread();
void StopDebuggerThread();
// Whether the debugger's own thread is serving the editor (a blocking dialog holds the main loop).
bool Debug_OnDebuggerThread();
void SetDebuggerConnected(bool connected);
void DebugSetPaused(bool paused);
void Debug_OnRoomRequest();

// What the commands read and change of the server's state.
struct DebugServerState
{
    int32_t port = 6502;
    bool connected = false;
    zqSocket* connection = nullptr;
    bool quitRequested = false;
    bool breakpointsReceived = false;
    int32_t pingSocket = -1;
    bool pingActive = false;
    int64_t lastPing = 0;
    int32_t pickedInstance = -1;
    bool lastButton = false;
    std::vector<float> frameRates; // per-frame rates since the last status reply
    float frameRateSum = 0.0f;     // the same for older game data
    int32_t frameRateCount = 0;
    const char* pendingError = nullptr;
};
extern DebugServerState g_DebugServer;

// Sends the first size bytes of a reply on the editor's connection.
void Debug_Send(zqSocket* connection, const uint8_t* bytes, uint32_t size);
