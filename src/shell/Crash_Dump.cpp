/*
 * Turns a fatal signal into console output and a text report, then ends the process. Installing
 * makes the UUID and registers RunnerExceptionFilter; on a signal that filter prints the script
 * state, has CreateMiniDump write the file through WriteReport, and exits. The handler works with
 * fixed buffers, string literals and the PlatformCrash calls, since the heap may be unusable at
 * that point. The UUID is the one piece of state carried from installation to crash.
 */
#include "shell/Crash_Dump.h"

#include "platform/crash/Platform_Crash.h"
#include "shell/CommandLine.h"
#include "data/Save_Area.h"
#include "vm/Crash_Hooks.h"

#include <signal.h>

#include <cstring>

namespace {

constexpr int STDOUT_FD = 1;

// Made when the handlers are installed: nothing in the handler may allocate.
char s_uuid[37];

const char* SignalName(int signal)
{
    switch (signal) {
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGFPE: return "SIGFPE";
    case SIGILL: return "SIGILL";
    case SIGABRT: return "SIGABRT";
    default: return "signal";
    }
}

// Appends text to a fixed buffer; false when it does not fit.
bool Append(char* buffer, size_t size, const char* text)
{
    // The end is found by strlen, so the buffer must already be zero-terminated. On failure it is
    // left unchanged.
    size_t used = strlen(buffer);
    size_t length = strlen(text);
    // The test is >= because the terminating zero needs a byte too: a 4096-byte buffer holds at
    // most 4095 characters.
    if (used + length >= size)
        return false;
    memcpy(buffer + used, text, length + 1);
    return true;
}

void WriteReport(int fd, int signal, const void* address)
{
    PlatformCrash_Write(fd, "Crash report\nSignal: ");
    PlatformCrash_WriteDecimal(fd, static_cast<uint64_t>(signal));
    PlatformCrash_Write(fd, " (");
    PlatformCrash_Write(fd, SignalName(signal));
    PlatformCrash_Write(fd, ")\nAddress: 0x");
    PlatformCrash_WriteHex(fd, reinterpret_cast<uintptr_t>(address), 1);
    PlatformCrash_Write(fd, "\nDump type: 0x");
    PlatformCrash_WriteHex(fd, g_FullMiniDump ? CRASH_DUMP_FULL : CRASH_DUMP_NORMAL, 1);
    PlatformCrash_Write(fd, "\nScript call stack:\n");
    Crash_WriteScriptCallStack(fd);
    PlatformCrash_Write(fd, "Native call stack:\n");
    PlatformCrash_WriteBacktrace(fd);
}

void CreateMiniDump(int signal, const void* address)
{
    PlatformCrash_Write(STDOUT_FD, "CreateMiniDump called...\nminidump - ");
    PlatformCrash_Write(STDOUT_FD, s_uuid);
    PlatformCrash_Write(STDOUT_FD, "\n");

    const char* folder = g_pMiniDumpDir != nullptr && g_pMiniDumpDir[0] != '\0' ? g_pMiniDumpDir : SaveArea_Cached();
    // Starts as an empty string because Append looks for its terminating zero.
    char path[4096] = "";
    size_t folderLength = strlen(folder);
    bool fits = Append(path, sizeof path, folder);
    // An empty folder gets no slash, so the report lands in the current folder; "/" plus the name
    // would point at the root instead.
    if (fits && folderLength > 0 && folder[folderLength - 1] != '/' && folder[folderLength - 1] != '\\')
        fits = Append(path, sizeof path, "/");
    fits = fits && Append(path, sizeof path, s_uuid) && Append(path, sizeof path, ".dmp");

    int error = 36; // ENAMETOOLONG, for a path that does not fit
    int fd = -1;
    if (fits) {
        PlatformCrash_MakeFolders(folder);
        fd = PlatformCrash_CreateFile(path, &error);
    }
    // For a path that did not fit, the message shows the pieces appended before the failing one,
    // with the preset error 36.
    if (fd < 0) {
        PlatformCrash_Write(STDOUT_FD, "CreateFile ");
        PlatformCrash_Write(STDOUT_FD, path);
        PlatformCrash_Write(STDOUT_FD, " failed. Error: ");
        PlatformCrash_WriteDecimal(STDOUT_FD, static_cast<uint64_t>(error));
        PlatformCrash_Write(STDOUT_FD, " \n");
        return;
    }
    WriteReport(fd, signal, address);
    PlatformCrash_Write(STDOUT_FD, "Minidump created.\nMinidump filepath is ");
    PlatformCrash_Write(STDOUT_FD, path);
    PlatformCrash_Write(STDOUT_FD, ".\n");
    PlatformCrash_Close(fd);
}

void RunnerExceptionFilter(int signal, const void* address)
{
    // The script state goes to standard output before the file is tried, so it is there even when
    // CreateMiniDump returns early without a report.
    PlatformCrash_Write(STDOUT_FD, "\nException detected during headless!\nTQL stack frame is!\n");
    Crash_WriteScriptCallStack(STDOUT_FD);
    const char* function = Crash_FailingFunctionName();
    if (function != nullptr && function[0] != '\0') {
        PlatformCrash_Write(STDOUT_FD, "Failing function is\n");
        PlatformCrash_Write(STDOUT_FD, function);
        PlatformCrash_Write(STDOUT_FD, "\n");
    }
    CreateMiniDump(signal, address);
    // Nothing is thrown out of a signal handler: the exception line is written directly.
    PlatformCrash_Write(STDOUT_FD, "Exception happened code=");
    PlatformCrash_WriteHex(STDOUT_FD, static_cast<uint64_t>(signal), 8);
    PlatformCrash_Write(STDOUT_FD, " address=0x");
    PlatformCrash_WriteHex(STDOUT_FD, reinterpret_cast<uintptr_t>(address), 1);
    PlatformCrash_Write(STDOUT_FD, "\n");
    PlatformCrash_Exit(1);
}

} // namespace

void InstallCrashHandlers()
{
    // The UUID must exist before the handler is registered, as a signal may arrive right after. It
    // takes 36 characters and a zero, which fills s_uuid exactly.
    PlatformCrash_NewUuid(s_uuid);
    PlatformCrash_Install(RunnerExceptionFilter);
}
