#pragma once
// Long work below the shell (precise sleeps, long-running script loops, the first presents)
// keeps the window answering by handing pending window messages to the shell's pump. The shell
// installs its pump when it is linked in; without it there is no window and nothing to pump.

extern void (*g_pMessagePump)();

inline void PumpMessages()
{
    if (g_pMessagePump != nullptr)
        g_pMessagePump();
}
