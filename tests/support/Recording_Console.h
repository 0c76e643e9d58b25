#pragma once
// A console that keeps what is written to it, installed for one test's lifetime in place of the
// diagnostics console or of the one given.
#include "core/Console.h"

#include <cstdarg>
#include <cstdio>
#include <string>

struct RecordingConsole : tagIConsole
{
    std::string text;
    tagIConsole*& slot;
    tagIConsole* previous;

    explicit RecordingConsole(tagIConsole*& which = g_pDebugConsole) : slot(which), previous(which) { slot = this; }
    ~RecordingConsole() override { slot = previous; }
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
