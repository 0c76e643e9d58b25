#pragma once
// A console that keeps what is printed, for tests of built-ins that print.
#include "core/Console.h"

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

struct CaptureConsole : tagIConsole {
    bool Output(const char*) override { return true; }
    void Printf(const char* format, ...) override __attribute__((format(printf, 2, 3)))
    {
        std::vector<char> buffer(8192);
        va_list args;
        va_start(args, format);
        std::vsnprintf(buffer.data(), buffer.size(), format, args);
        va_end(args);
        writes.emplace_back(buffer.data());
        text += buffer.data();
    }
    std::string text;
    std::vector<std::string> writes;
};
