#include "shell/Console.h"

#include <cstdarg>
#include <cstdio>

// STAND-IN: writes every text to standard output; the real consoles route it as their switches ask.

bool tagIConsole::Output(const char* pText)
{
    return true;
}

void tagIConsole::Printf(const char* pFormat, ...)
{
    if (pFormat == nullptr)
        return;
    va_list args;
    va_start(args, pFormat);
    std::vfprintf(stdout, pFormat, args);
    va_end(args);
    std::fflush(stdout);
}

namespace
{
constinit tagIConsole s_DebugConsole;
constinit tagIConsole s_ErrorConsole;
} // namespace

tagIConsole* g_pDebugConsole = &s_DebugConsole;
tagIConsole* g_pErrorConsole = &s_ErrorConsole;
