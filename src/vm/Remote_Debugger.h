#pragma once
// The remote debugger as the layers below the shell see it: the flags start-up decides on, the
// event log and console text its status reply empties, the step request the interpreter's debug
// loop tests, and the calls into the server, which the shell fills when it is linked in.
#include <cstddef>
#include <cstdint>

class ZqObjectBase;

// Remote debugger state that start-up decides on.
extern uint8_t g_DebuggerUseNewConnection; // the newer connection ("NewDebugger", "debugIP" or no debug mode)
extern uint8_t g_DebuggerWaiting;          // the game waits for the editor to connect
// The server speaks the old protocol (game data older than major version 2): console text is
// queued for its next status reply.
extern bool g_DebuggerOldProtocol;

// Console text for the next status reply; a text that does not fit the 32 KB queue is dropped.
void Debug_QueueText(const char* text);
// The queued text (null before anything was queued) and its length; the clear empties it.
const char* Debug_QueuedText(uint32_t* length);
size_t Debug_TextQueueCapacity();
void Debug_ClearTextQueue();

// Queues a text for the remote debugger as an event of the type (1 general, 2 game and rooms,
// 4 surfaces and textures). At most 4,096 wait for a status reply.
void Debug_LogEvent(int type, const char* format, ...) __attribute__((format(printf, 2, 3)));
uint32_t Debug_EventCount();
uint16_t Debug_EventNumber(uint32_t index);
const char* Debug_EventText(uint32_t index);
void Debug_ClearEvents();

// The step the editor asked for: the interpreter's debug loop stops at the first instruction of
// a code entry whose entry or source line differs from the start (mode 0 into, 1 over, 2 out).
class CCode;
struct DebugStepRequest
{
    int32_t mode = -1;
    const CCode* startCode = nullptr;
    int32_t startLine = -1;
    int32_t startDepth = 0;
};
extern DebugStepRequest g_DebugStep;
void DebugStep_Reset();
// The editor asks for a step from where the interpreter stands.
void DebugStep_SetStart(int32_t mode);
// Whether the step asked for ends at the frame's current instruction.
struct VMFrame;
bool DebugStep_StopsAt(const VMFrame* frame);
// Stops the debug loop at the next instruction.
extern uint8_t g_DebugBreakNow;
// Timing_Time of the last service of the server; the debug loop serves it during long code.
extern int64_t g_DebugLastService;
// A debugger is connected: code runs in the interpreter's debug loop, which sees breakpoints and
// steps.
extern bool g_DebugLoopWanted;
// The break word at the frame's last instruction: the breakpoint's condition decides, the game is
// held while the editor wants, then the instruction the word covers runs.
uint8_t* VM_BreakpointTrap(uint8_t* sp, VMFrame* frame);

// What the server does for the layers below the shell; calls that do nothing until it is linked.
struct RemoteDebuggerHooks
{
    bool (*serverExists)();
    bool (*connected)();
    // A blocking dialog holds up the main loop: the debugger's own thread serves the client.
    void (*startThread)();
    void (*stopThread)();
    // An error report: the client is handed the text and continues the game when it likes.
    void (*pauseOnError)(const char* text);
    // The service of the server: once per frame, and while the game waits for the editor.
    void (*tick)();
    // Holds the game while the editor has it paused: true when a step was asked for.
    bool (*pausedLoop)();
    // The frame acted on a room request (a restart puts the breakpoints back).
    void (*onRoomRequest)();
    // Script preparation's wait: serves the server until the editor has connected and sent its
    // breakpoints.
    void (*waitForEditor)();
    // A breakpoint's condition record: whether the game stops there.
    bool (*evaluateCondition)(const uint8_t* condition, int32_t length);
    // The instance the debugger's code runs as while no code runs, or null.
    ZqObjectBase* (*scratchInstance)();
};
extern RemoteDebuggerHooks g_RemoteDebuggerHooks;

bool DebuggerServerExists();
bool Debug_IsConnected();
void Debug_StartThread();
void Debug_StopThread();
void Debug_PauseOnError(const char* text);

// The debugger's scratch instance, a collector root while it exists; null otherwise.
ZqObjectBase* GC_DebuggerScratchInstance();
