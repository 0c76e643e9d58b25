#pragma once
// The remote debugger's server: whether start-up opens one, and what the consoles and the
// first room ask of it.
#include <cstdint>

void Debug_InitRemoteInterface();
bool CreateDebuggerServer();
void DebuggerCreateIPSocket();
// Remote debugger state that start-up decides on.
extern uint8_t g_DebuggerUseNewConnection; // the newer connection ("NewDebugger", "debugIP" or no debug mode)
extern uint8_t g_DebuggerWaiting;          // the first room waits for the editor
bool DebuggerServerExists();
// The server speaks the old protocol (game data older than major version 2): console text is
// queued for its next status reply.
extern bool g_DebuggerOldProtocol;
void Debug_QueueText(const char* text);
// Queues a text for the remote debugger as an event of the type (1 general, 2 game and rooms,
// 4 surfaces and textures).
void Debug_LogEvent(int type, const char* format, ...) __attribute__((format(printf, 2, 3)));
// The debugger's scratch instance, a collector root while it exists; null otherwise.
class ZqObjectBase;
ZqObjectBase* GC_DebuggerScratchInstance();
void DestroyDebuggerServer();
// While a blocking dialog holds up the main loop, the debugger's own thread serves a connected
// client; an error report is handed to the client, which continues the game when it likes.
bool Debug_IsConnected();
void Debug_StartThread();
void Debug_StopThread();
void Debug_PauseOnError(const char* text);
