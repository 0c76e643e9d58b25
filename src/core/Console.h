#pragma once
#include <cstddef>

// Every diagnostic text of the runner goes through one of three consoles. Callers use Printf and
// always read the global pointer afresh: "-debugoutput" turns the trace console into a full one in
// place, so its address never changes but its behaviour does.
struct tagIConsole
{
    constexpr tagIConsole() = default;
    constexpr virtual ~tagIConsole() = default;
    // Both consoles accept and drop a plain text write; all real output goes through Printf.
    virtual bool Output(const char* text) = 0;
    virtual void Printf(const char* format, ...) __attribute__((format(printf, 2, 3))) = 0;
};

// Discards everything: the start-up trace until "-debugoutput" asks for it.
struct DummyConsole : tagIConsole
{
    constexpr DummyConsole() = default;
    bool Output(const char* text) override;
    void Printf(const char* format, ...) override __attribute__((format(printf, 2, 3)));
};

// Formats once (at most CONSOLE_TEXT_SIZE - 1 bytes) and sends the text to the process's output
// stream, the remote debugger's text queue, the debugger output and the console's log file.
struct TConsole : tagIConsole
{
    // Which log file the console appends to.
    enum : unsigned char { LogOutput = 0, LogDebugOutput = 1 };

    // toErrorStream: the error console writes to standard error rather than standard output, so
    // that errors stay visible when only the error stream is watched.
    constexpr TConsole(unsigned char logSelector, bool toErrorStream)
        : m_logSelector(logSelector), m_toErrorStream(toErrorStream)
    {
    }
    bool Output(const char* text) override;
    void Printf(const char* format, ...) override __attribute__((format(printf, 2, 3)));

private:
    unsigned char m_logSelector;
    bool m_toErrorStream;
};

constexpr size_t CONSOLE_TEXT_SIZE = 4096;

extern tagIConsole* g_pTraceConsole; // start-up and loader traces
extern tagIConsole* g_pDebugConsole; // general diagnostics and built-in messages
extern tagIConsole* g_pErrorConsole; // errors, warnings, memory totals

// Console text is echoed to the debugger output: set by "-outputdebugstring" and by debug_event.
extern bool g_OutputDebugString;

// Set by the remote debugger while its server speaks the old protocol, which takes console text
// with its next status reply; null otherwise.
extern void (*g_pConsoleDebuggerQueue)(const char* text);

// Makes the start-up trace console a full console that writes like the diagnostics console.
// Done by "-debugoutput"; the console stays full for the rest of the process.
void Console_MakeTraceFull();

// Bounded formatting: the text is cut to size - 1 bytes and always terminated (when size > 0).
// Returns the number of bytes stored (never more than size - 1), or -1 when formatting failed.
int FormatTextSafe(char* buffer, size_t size, const char* format, ...) __attribute__((format(printf, 3, 4)));

// Makes "\r\n" and "\n\r" pairs single "\n"; lone "\r" and "\n" stay. out holds at least
// strlen(text) + 1 bytes. Returns the length written.
size_t NormaliseLineEnds(const char* text, char* out);
