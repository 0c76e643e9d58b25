// The thread that serves the editor while a blocking dialog holds the main loop.
#include "shell/Debug_Server.h"

#include "core/Thread.h"
#include "vm/Profiler.h"
#include "vm/Remote_Debugger.h"

#include <atomic>

namespace {

// Polls the server from a second thread between StartDebuggerThread and StopDebuggerThread,
// raising s_serving around each poll for Debug_OnDebuggerThread to report.
constexpr uint32_t kPollMilliseconds = 16;

Thread* s_thread = nullptr;
std::atomic<bool> s_serving{false};

uint32_t Serve(Thread* thread)
{
    while (!thread->ShouldQuit()) {
        s_serving = true;
        Debug_PollServer();
        s_serving = false;
        Thread::Sleep(kPollMilliseconds);
    }
    return 0;
}

} // namespace

bool Debug_OnDebuggerThread()
{
    return s_serving;
}

void StartDebuggerThread()
{
    Profiler_SetPaused(true);
    if (s_thread != nullptr)
        return;
    g_DebugBreakNow = 0;
    s_thread = new Thread();
    // Clearing s_thread after a failed start lets a later call try again.
    if (!s_thread->Start(Serve, nullptr, "Debugger Thread", 1)) {
        delete s_thread;
        s_thread = nullptr;
    }
}

void StopDebuggerThread()
{
    Profiler_SetPaused(false);
    if (s_thread == nullptr)
        return;
    // Stopped before it is deleted, because Serve reads the thread object on every pass.
    s_thread->Stop();
    delete s_thread;
    s_thread = nullptr;
}
