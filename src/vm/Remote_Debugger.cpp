// The remote debugger's state below the shell: start-up's flags, the event log and console text
// that wait for the next status reply, the step request, and the calls into the server.
#include "vm/Remote_Debugger.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

uint8_t g_DebuggerUseNewConnection = 0;
uint8_t g_DebuggerWaiting = 0;
bool g_DebuggerOldProtocol = false;
DebugStepRequest g_DebugStep;
uint8_t g_DebugBreakNow = 0;
int64_t g_DebugLastService = 0;
bool g_DebugLoopWanted = false;

namespace {

constexpr uint32_t kMaxEvents = 4096;
constexpr size_t kTextQueueSize = 32768;

struct DebugEvent
{
    uint16_t number;
    std::string text;
};
std::vector<DebugEvent> s_events;
std::vector<char> s_textQueue;
// Offset of the terminating zero in s_textQueue, and so the length of the queued text. Each queued
// text starts on that zero.
uint32_t s_textIndex = 0;

bool NoServer() { return false; }
void Nothing() {}
void NoText(const char*) {}
// With no server to evaluate a breakpoint's condition, it counts as met.
bool Stops(const uint8_t*, int32_t) { return true; }
ZqObjectBase* NoInstance() { return nullptr; }

} // namespace

// Filled by position, so the entries must follow the order of the fields in RemoteDebuggerHooks.
// No entry is null, which is why the wrappers below call through without a test. constinit has the
// table ready before dynamic initializers run in other files.
constinit RemoteDebuggerHooks g_RemoteDebuggerHooks = {NoServer, NoServer, Nothing, Nothing, NoText,    Nothing,
                                                       NoServer, Nothing,  Nothing, Stops,   NoInstance};

ZqObjectBase* GC_DebuggerScratchInstance()
{
    return g_RemoteDebuggerHooks.scratchInstance();
}


bool DebuggerServerExists()
{
    return g_RemoteDebuggerHooks.serverExists();
}

bool Debug_IsConnected()
{
    return g_RemoteDebuggerHooks.connected();
}

void Debug_StartThread()
{
    g_RemoteDebuggerHooks.startThread();
}

void Debug_StopThread()
{
    g_RemoteDebuggerHooks.stopThread();
}

void Debug_PauseOnError(const char* text)
{
    g_RemoteDebuggerHooks.pauseOnError(text);
}

void Debug_LogEvent(int type, const char* format, ...)
{
    // Once the log is full the newest event is dropped and the older ones stay until
    // Debug_ClearEvents.
    if (s_events.size() >= kMaxEvents)
        return;
    if (s_events.capacity() == 0)
        s_events.reserve(64);
    // vsnprintf cuts a longer text at 511 bytes.
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    s_events.push_back({uint16_t(type), text});
}

uint32_t Debug_EventCount()
{
    return uint32_t(s_events.size());
}

uint16_t Debug_EventNumber(uint32_t index)
{
    // The index is not checked: it must be below Debug_EventCount().
    return s_events[index].number;
}

const char* Debug_EventText(uint32_t index)
{
    return s_events[index].text.c_str();
}

void Debug_ClearEvents()
{
    s_events.clear();
}

void Debug_QueueText(const char* text)
{
    if (text == nullptr)
        return;
    // Allocated at the first text and never shrunk, so an empty vector means that nothing was ever
    // queued.
    if (s_textQueue.empty())
        s_textQueue.assign(kTextQueueSize, 0);
    const size_t length = std::strlen(text);
    // The queue keeps room for its terminating zero and one spare byte.
    if (s_textIndex + length > kTextQueueSize - 2)
        return;
    // The extra byte copies the terminator: "ab" and then "cd" move s_textIndex to 2 and 4 and
    // leave "abcd" with one zero.
    std::memcpy(s_textQueue.data() + s_textIndex, text, length + 1);
    s_textIndex += uint32_t(length);
}

const char* Debug_QueuedText(uint32_t* length)
{
    *length = s_textIndex;
    return s_textQueue.empty() ? nullptr : s_textQueue.data();
}

size_t Debug_TextQueueCapacity()
{
    return s_textQueue.size();
}

void Debug_ClearTextQueue()
{
    s_textIndex = 0;
    if (!s_textQueue.empty())
        s_textQueue[0] = 0;
}
