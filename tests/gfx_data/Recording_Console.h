#pragma once
// A diagnostics console that keeps what is written to it, installed for one test's lifetime.
#include "core/Console.h"

#include <cstdarg>
#include <cstdio>
#include <string>

struct RecordingConsole : tagIConsole
{
    std::string text;
    tagIConsole* previous;

    RecordingConsole() : previous(g_pDebugConsole) { g_pDebugConsole = this; }
    ~RecordingConsole() override { g_pDebugConsole = previous; }
    bool Output(const char* t) override
    {
        text += t;
        return true;
    }
    void Printf(const char* format, ...) override __attribute__((format(printf, 2, 3)))
    {
        char buffer[1024];
        va_list args;
        va_start(args, format);
        std::vsnprintf(buffer, sizeof buffer, format, args);
        va_end(args);
        text += buffer;
    }
};
