#include "core/Console.h"

#include <cstdarg>
#include <cstdio>
#include <memory>

#include "core/CommandLine_Switches.h"
#include "core/Game_Data_Reader.h"
#include "platform/debug_output/DebugOutput.h"

namespace
{
// The trace console's storage holds either console kind, so that making it full keeps its address.
union TraceConsoleStorage
{
    constexpr TraceConsoleStorage() : dummy() {}
    constexpr ~TraceConsoleStorage() {}
    DummyConsole dummy;
    TConsole full;
};

constinit TraceConsoleStorage s_TraceConsole;
constinit TConsole s_DebugConsole(TConsole::LogDebugOutput, false);
constinit TConsole s_ErrorConsole(TConsole::LogOutput, true);
bool s_TraceConsoleFull = false;

void AppendToLogFile(const char* path, const char* text)
{
    if (path == nullptr || path[0] == '\0')
        return;
    // Opened and closed on every call so that a crash loses no line. A log file that cannot be
    // opened is skipped quietly: reporting it would come back here.
    FILE* file = std::fopen(path, "a+");
    if (file == nullptr)
        return;
    fputs(text, file);
    fclose(file);
}
} // namespace

constinit tagIConsole* g_pTraceConsole = &s_TraceConsole.dummy;
constinit tagIConsole* g_pDebugConsole = &s_DebugConsole;
constinit tagIConsole* g_pErrorConsole = &s_ErrorConsole;
bool g_OutputDebugString = false;
void (*g_pConsoleDebuggerQueue)(const char* text) = nullptr;

void Console_MakeTraceFull()
{
    if (s_TraceConsoleFull)
        return;
    std::destroy_at(&s_TraceConsole.dummy);
    g_pTraceConsole = std::construct_at(&s_TraceConsole.full, TConsole::LogDebugOutput, false);
    s_TraceConsoleFull = true;
}

bool DummyConsole::Output(const char* text)
{
    return true;
}

void DummyConsole::Printf(const char* format, ...)
{
}

bool TConsole::Output(const char* text)
{
    return true;
}

void TConsole::Printf(const char* format, ...)
{
    if (format == nullptr)
        return;
    FILE* stream = m_toErrorStream ? stderr : stdout;
    va_list args;

    // Older game data gets the text on the output stream whole, uncut and unchanged.
    if (!g_IsVersion2Data)
    {
        va_start(args, format);
        vfprintf(stream, format, args);
        va_end(args);
    }

    char text[CONSOLE_TEXT_SIZE];
    va_start(args, format);
    int length = vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    if (length < 0)
        text[0] = '\0';

    if (g_pConsoleDebuggerQueue != nullptr)
        g_pConsoleDebuggerQueue(text);
    // The debugger output is standard error on this platform: the error console is there already.
    if (g_OutputDebugString && !m_toErrorStream)
        OutputDebugStringA(text);
    AppendToLogFile(m_logSelector == LogDebugOutput ? g_pDebugOutputLogFile : g_pOutputLogFile, text);

    if (g_IsVersion2Data)
    {
        char normalised[CONSOLE_TEXT_SIZE];
        size_t normalisedLength = NormaliseLineEnds(text, normalised);
        fwrite(normalised, 1, normalisedLength, stream);
    }
    fflush(stream);
}

int FormatTextSafe(char* buffer, size_t size, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    int length = vsnprintf(buffer, size, format, args);
    va_end(args);
    if (length < 0)
    {
        if (size > 0)
            buffer[0] = '\0';
        return -1;
    }
    // The full length vsnprintf reports may exceed the buffer; callers index with the result.
    if (size == 0)
        return 0;
    if (static_cast<size_t>(length) >= size)
        return static_cast<int>(size - 1);
    return length;
}

size_t NormaliseLineEnds(const char* text, char* out)
{
    size_t written = 0;
    for (size_t i = 0; text[i] != '\0'; ++i)
    {
        char c = text[i];
        char next = text[i + 1];
        if ((c == '\r' && next == '\n') || (c == '\n' && next == '\r'))
        {
            out[written++] = '\n';
            ++i;
        }
        else
        {
            out[written++] = c;
        }
    }
    out[written] = '\0';
    return written;
}
