#pragma once

// STAND-IN: the least of the runner's consoles that the memory manager needs. The real consoles
// format into a bounded buffer and also write to the remote debugger, the debugger output and the
// log files named on the command line, with line ends made single for newer game data.

class tagIConsole
{
public:
    virtual ~tagIConsole() = default;
    virtual bool Output(const char* pText);
    virtual void Printf(const char* pFormat, ...) __attribute__((format(printf, 2, 3)));
};

extern tagIConsole* g_pDebugConsole;
extern tagIConsole* g_pErrorConsole;
